#include "engine/Join.h"

#include "engine/FileStream.h"
#include "engine/PartialFile.h"
#include "engine/Split.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <optional>
#include <random>
#include <string_view>
#include <sys/stat.h>

namespace brixelon {

namespace {

// The piece number of `name` when it is `stem` followed by digits only.
std::optional<std::string_view> PieceNumber(std::string_view name, std::string_view stem)
{
    if (!name.starts_with(stem) || name.size() == stem.size())
        return std::nullopt;
    const std::string_view digits = name.substr(stem.size());
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    return digits.substr(std::min(digits.find_first_not_of('0'), digits.size()));
}

// Sorted by name, piece 1000 comes right after piece 100: one set's pieces are taken by their
// number instead. Any other selection keeps the order it was given in.
std::vector<std::string> InJoinOrder(const std::vector<std::string>& names)
{
    if (names.empty())
        return names;
    const std::size_t dot = names.front().rfind('.');
    if (dot == std::string::npos)
        return names;
    const std::string_view stem = std::string_view(names.front()).substr(0, dot + 1);

    std::vector<std::pair<std::string_view, const std::string*>> numbered;
    for (const std::string& name : names) {
        const auto number = PieceNumber(name, stem);
        if (!number)
            return names;
        numbered.emplace_back(*number, &name);
    }
    std::stable_sort(numbered.begin(), numbered.end(), [](const auto& a, const auto& b) {
        return a.first.size() != b.first.size() ? a.first.size() < b.first.size() : a.first < b.first;
    });
    std::vector<std::string> ordered;
    for (const auto& entry : numbered)
        ordered.push_back(*entry.second);
    return ordered;
}

bool SameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Holds an existing file of the target's name, so that nobody else has it open, it can be
// written, and it is none of the entries: replacing an entry would lose it before its turn.
std::unique_ptr<TFileStream> HoldExistingTarget(const std::string& targetPath, const std::string& path,
                                              const std::vector<std::string>& names)
{
    struct stat target {};
    if (stat(targetPath.c_str(), &target) != 0)
        return nullptr;
    if (S_ISDIR(target.st_mode))
        throw EFCreateError(targetPath);
    auto held = std::make_unique<TFileStream>(targetPath, TFileMode::Create);
    for (int n = 0; n < static_cast<int>(names.size()); ++n) {
        struct stat entry {};
        if (stat(Quellenschlange(path, n, names).c_str(), &entry) == 0 && SameFile(entry, target))
            throw EFCreateError(targetPath);
    }
    return held;
}

std::string TemporaryNameFor(const std::string& targetPath)
{
    const std::string directory = Verzeichnis(targetPath);
    const std::string name = targetPath.substr(directory.size());
    std::random_device random;
    return directory + "." + name + "." + std::to_string(random()) + ".tmp";
}

// The join writes beside the target and puts the result in its place only when complete, so
// that a failure half-way neither leaves a short target nor destroys the file it replaces.
// Its failures name the target: the user knows no other file.
TPartialFile CreateTemporaryFor(const std::string& targetPath)
{
    if (targetPath.ends_with('/'))
        throw EFCreateError(targetPath);
    return TPartialFile(TemporaryNameFor(targetPath), TFileMode::CreateNew, targetPath);
}

void CopyWhole(TFileStream& source, TFileStream& target, std::vector<char>& buffer)
{
    source.CopyTo(target, std::numeric_limits<std::int64_t>::max(), buffer.data(),
                  static_cast<std::int64_t>(buffer.size()));
}

} // namespace

std::string Verzeichnis(const std::string& path)
{
    return path.substr(0, path.rfind('/') + 1); // npos + 1 == 0: no directory part
}

std::string Quellenschlange(const std::string& path, int n, const std::vector<std::string>& names)
{
    const bool selected = n >= 0 && n < static_cast<int>(names.size());
    return Verzeichnis(path) + (selected ? names[static_cast<std::size_t>(n)] : std::string());
}

void Zusammenfuegen(const std::string& path, const std::vector<std::string>& names,
                    const std::string& targetName)
{
    const std::vector<std::string> entries = InJoinOrder(names);
    auto source = std::make_unique<TFileStream>(Quellenschlange(path, 0, entries), TFileMode::OpenRead);

    const std::string targetPath = Verzeichnis(path) + targetName;
    const std::unique_ptr<TFileStream> existing = HoldExistingTarget(targetPath, path, entries);
    TPartialFile target = CreateTemporaryFor(targetPath);
    if (existing) {
        struct stat info {};
        if (fstat(existing->Handle(), &info) == 0)
            fchmod(target.Stream().Handle(), info.st_mode & 07777);
    }

    std::vector<char> buffer(Blockgroesse);
    for (int n = 1;; ++n) {
        CopyWhole(*source, target.Stream(), buffer);
        if (n >= static_cast<int>(entries.size()))
            break;
        source.reset(); // one entry open at a time
        source = std::make_unique<TFileStream>(Quellenschlange(path, n, entries), TFileMode::OpenRead);
    }
    source.reset();
    target.CompleteAs(targetPath);
}

} // namespace brixelon
