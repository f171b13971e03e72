#include "engine/Join.h"

#include "engine/FileStream.h"
#include "engine/Names.h"
#include "engine/PartialFile.h"
#include "engine/PieceSet.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <functional>
#include <memory>
#include <numeric>
#include <optional>
#include <random>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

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

bool SameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Holds an existing file of the target's name, so that nobody else has it open, it can be
// written, and it is none of the entries: replacing an entry would lose it before its turn.
// Where names are found whatever their case, another case of an entry's name is that entry,
// though a file system in user space may give it another inode. A symbolic link there is
// not followed: the joined file takes the link's place.
std::unique_ptr<TFileStream> HoldExistingTarget(const std::string& targetPath,
                                              const std::vector<std::string>& entries)
{
    struct stat target {};
    if (lstat(targetPath.c_str(), &target) != 0 || S_ISLNK(target.st_mode))
        return nullptr;
    if (S_ISDIR(target.st_mode))
        throw EFCreateError(targetPath, EISDIR);
    for (const std::string& path : entries) {
        struct stat entry {};
        if (stat(path.c_str(), &entry) == 0 && (SameFile(entry, target) || Fallvariante(path, targetPath)))
            throw EFCreateError(targetPath, TUrsache::ZielIstEintrag);
    }
    return std::make_unique<TFileStream>(targetPath, TFileMode::Create);
}

// Hidden beside the target, and within the file system's limit for a name however long the
// target's own name is.
std::string TemporaryNameFor(const std::string& targetPath)
{
    const std::string directory = Verzeichnis(targetPath);
    const std::string name = targetPath.substr(directory.size());
    const long limit = pathconf(directory.empty() ? "." : directory.c_str(), _PC_NAME_MAX);
    const std::size_t nameMax = limit > 0 ? static_cast<std::size_t>(limit) : NAME_MAX;
    std::random_device random;
    std::string suffix = ".";
    suffix += std::to_string(random());
    suffix += ".tmp";
    const std::size_t room = nameMax > suffix.size() + 1 ? nameMax - suffix.size() - 1 : 0;
    std::string temporary = directory;
    temporary += '.';
    temporary.append(name, 0, room);
    temporary += suffix;
    return temporary;
}

// The joined file keeps the mode of the file it replaces, and its owner and group where the
// program may give them.
void TakeAttributes(const TFileStream& from, TFileStream& to, const std::string& targetPath)
{
    struct stat info {};
    if (fstat(from.Handle(), &info) != 0 || fchmod(to.Handle(), info.st_mode & 07777) != 0)
        throw EFCreateError(targetPath, errno);
    const uid_t user = geteuid();
    if (user != 0 && info.st_uid != user)
        return;
    const gid_t group = user == 0 || info.st_gid == getegid() ? info.st_gid : static_cast<gid_t>(-1);
    if (fchown(to.Handle(), info.st_uid, group) != 0)
        throw EFCreateError(targetPath, errno);
}

// A target path must name a file: an empty name would leave the directory.
void RefuseDirectoryPath(const std::string& targetPath)
{
    if (targetPath.empty() || targetPath.ends_with('/'))
        throw EFCreateError(targetPath, EISDIR);
}

// An entry is copied as it is when it is opened: one that grows meanwhile cannot keep the
// join from ending, and one cut short is an error, not a short target.
void CopyWhole(TFileStream& source, TFileStream& target, std::vector<char>& buffer, TWorkMeter& meter,
               std::int64_t reckoned)
{
    const std::int64_t size = source.Size();
    meter.Correct(size - reckoned);
    if (source.CopyTo(target, size, buffer.data(), static_cast<std::int64_t>(buffer.size()), std::ref(meter)) < size)
        throw EReadError(source.Path(), TUrsache::Veraendert);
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

std::vector<std::string> Reihenfolge(const std::vector<std::string>& names)
{
    if (names.empty())
        return names;
    const auto stem = Stem(names.front());
    if (!stem)
        return names;

    std::vector<std::pair<std::string_view, const std::string*>> numbered;
    for (const std::string& name : names) {
        const auto number = PieceNumber(name, *stem);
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

void Zusammenfuegen(const std::string& path, const std::vector<std::string>& names,
                    const std::string& targetName)
{
    Zusammenfuegen(path, names, targetName, Progress());
}

void Zusammenfuegen(const std::string& path, const std::vector<std::string>& names,
                    const std::string& targetName, const Progress& progress)
{
    const std::vector<std::string> ordered = Reihenfolge(names);
    // With nothing selected, the directory itself stands as the one entry, and fails to open.
    std::vector<std::string> entries;
    for (int n = 0; n < std::max(1, static_cast<int>(ordered.size())); ++n)
        entries.push_back(Quellenschlange(path, n, ordered));
    Verbinden(entries, Verzeichnis(path) + targetName, progress);
}

void Verbinden(const std::vector<std::string>& entries, const std::string& targetPath,
               const Progress& progress)
{
    if (entries.empty())
        throw EFOpenError(Verzeichnis(targetPath), EINVAL);
    auto source = std::make_unique<TFileStream>(entries.front(), TFileMode::OpenRead);
    const std::unique_ptr<TFileStream> existing = HoldExistingTarget(targetPath, entries);
    // The join writes beside the target and puts the result in its place only when complete,
    // so that a failure half-way neither leaves a short target nor destroys the file it
    // replaces. Its failures name the target: the user knows no other file.
    RefuseDirectoryPath(targetPath);
    TPartialFile target(TemporaryNameFor(targetPath), TFileMode::CreateNew, targetPath);
    if (existing)
        TakeAttributes(*existing, target.Stream(), targetPath);

    const std::vector<std::int64_t> reckoned = ReckonedSizes(entries);
    TWorkMeter meter(progress, std::accumulate(reckoned.begin(), reckoned.end(), std::int64_t{0}));
    std::vector<char> buffer(Blockgroesse);
    for (std::size_t n = 0;; ++n) {
        CopyWhole(*source, target.Stream(), buffer, meter, reckoned[n]);
        if (n + 1 >= entries.size())
            break;
        source.reset(); // one entry open at a time
        source = std::make_unique<TFileStream>(entries[n + 1], TFileMode::OpenRead);
    }
    source.reset();
    target.CompleteAs(targetPath);
}

} // namespace brixelon
