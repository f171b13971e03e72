#include "engine/Join.h"

#include "engine/FileStream.h"
#include "engine/Names.h"
#include "engine/Directory.h"
#include "engine/PartialFile.h"
#include "engine/PieceSet.h"
#include "engine/Replacement.h"
#include "engine/Target.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <numeric>
#include <optional>
#include <set>
#include <random>
#include <string_view>
#include <sys/stat.h>
#include <sys/xattr.h>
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

// Replacing or streaming into an entry would lose it before its turn. Where names are found
// whatever their case, another case of an entry's name is that entry, though a file system in
// user space may give it another inode.
void RefuseEntry(const struct stat& target, const std::string& targetPath, const std::vector<std::string>& entries)
{
    for (const std::string& path : entries) {
        struct stat entry {};
        if (stat(path.c_str(), &entry) == 0 && (SameFile(entry, target) || Fallvariante(path, targetPath)))
            throw EFCreateError(targetPath, TUrsache::ZielIstEintrag);
    }
}

// Holds an existing file of the target's name, so that nobody else has it open, it can be
// written, and it is none of the entries. The links to it have been followed; one made at the
// name since is replaced, not followed.
std::unique_ptr<TFileStream> HoldExistingTarget(const std::string& targetPath,
                                              const std::vector<std::string>& entries)
{
    struct stat target {};
    if (lstat(targetPath.c_str(), &target) != 0 || S_ISLNK(target.st_mode))
        return nullptr;
    if (S_ISDIR(target.st_mode))
        throw EFCreateError(targetPath, EISDIR);
    RefuseEntry(target, targetPath, entries);
    return std::make_unique<TFileStream>(targetPath, TFileMode::Create);
}

// The hidden names of joins into one target, each with a number of its own: a join that holds
// the target recognises what an earlier one left when it was killed.
class TJoinNames {
public:
    explicit TJoinNames(const std::string& targetPath) : temporaries_(targetPath, 10) {}

    std::string Temporary() const
    {
        std::random_device random;
        return temporaries_.Path(std::to_string(random()));
    }
    std::vector<std::string> Left(const TDirectory& directory) const
    {
        return temporaries_.Left(directory, [](std::string_view mark) {
            return mark.find_first_not_of("0123456789") == std::string_view::npos;
        });
    }

private:
    TTemporaryNames temporaries_;
};

// Owners, modes and attributes that the file system does not keep, or that are not the
// program's to give.
bool NotKept(int error)
{
    return error == EPERM || error == ENOTSUP || error == ENOSYS;
}

void CopyExtendedAttributes(int from, int to, const std::string& targetPath)
{
    std::vector<char> names(1024);
    ssize_t length;
    while ((length = flistxattr(from, names.data(), names.size())) < 0 && errno == ERANGE)
        names.resize(names.size() * 4);
    if (length < 0) {
        if (NotKept(errno))
            return;
        throw EFCreateError(targetPath, errno);
    }
    std::vector<char> value(4096);
    for (const char* name = names.data(); name < names.data() + length; name += std::strlen(name) + 1) {
        ssize_t size;
        while ((size = fgetxattr(from, name, value.data(), value.size())) < 0 && errno == ERANGE)
            value.resize(value.size() * 4);
        if ((size < 0 || fsetxattr(to, name, value.data(), static_cast<std::size_t>(size), 0) != 0) && !NotKept(errno))
            throw EFCreateError(targetPath, errno);
    }
}

// The joined file keeps the owner, group, mode (set-user-ID and set-group-ID too, which a
// change of owner clears, so the mode comes after it) and the extended attributes and ACLs of
// the file it replaces, as far as the file system keeps them and the program may give them.
void TakeAttributes(const TFileStream& from, TFileStream& to, const std::string& targetPath)
{
    struct stat info {};
    if (fstat(from.Handle(), &info) != 0)
        throw EFCreateError(targetPath, errno);
    if (fchown(to.Handle(), info.st_uid, info.st_gid) != 0 && !NotKept(errno))
        throw EFCreateError(targetPath, errno);
    if (fchmod(to.Handle(), info.st_mode & 07777) != 0 && !NotKept(errno))
        throw EFCreateError(targetPath, errno);
    CopyExtendedAttributes(from.Handle(), to.Handle(), targetPath);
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

// While the join reads, no split puts a set in place in the entries' directories. A directory
// that cannot be opened gets no lock; its entries then fail to open with their own names.
std::vector<std::unique_ptr<TDirectory>> ReadLocks(const std::vector<std::string>& entries, const TWorkMeter& meter)
{
    std::set<std::string> directories;
    for (const std::string& entry : entries)
        directories.insert(Verzeichnis(entry));
    std::vector<std::unique_ptr<TDirectory>> locks;
    for (const std::string& directory : directories) {
        try {
            locks.push_back(std::make_unique<TDirectory>(directory));
        } catch (const EFOpenError&) {
            continue;
        }
        locks.back()->Lock(TDirectory::Shared, [&] { meter.Check(); });
    }
    return locks;
}

// Sends the joined bytes to the disk while the join goes on, and waits for them once they lie
// a window behind: little waits in memory unwritten, and the sync at the end has little left
// to do. Measured on ext4, a window of 16 to 256 MiB joined as fast as no waiting at all; a
// window of one entry kept the disk waiting.
class TWriteBehind {
public:
    explicit TWriteBehind(TFileStream& target) : target_(target) {}
    void WrittenUpTo(std::int64_t end)
    {
        target_.StartWriting(started_, end - started_);
        started_ = end;
        if (const std::int64_t behind = end - Window; behind > written_) {
            target_.AwaitWritten(written_, behind - written_);
            written_ = behind;
        }
    }

private:
    static constexpr std::int64_t Window = std::int64_t{32} << 20;

    TFileStream& target_;
    std::int64_t written_ = 0;
    std::int64_t started_ = 0;
};

// Puts the complete target in place of its name; from here on, the join is done.
void PutInPlace(TPartialFile& target, const std::string& targetPath, const TDirectory& directory,
                const TWorkMeter& meter)
{
    target.Stream().Sync();
    target.Complete();
    meter.Check(); // a stop while the data went to the disk
    TReplacement replacement(directory);
    replacement.Put(target.HiddenPath(), targetPath, targetPath);
    replacement.Commit();
    target.Release();
}

// Writes the entries into the file at `targetPath`, which takes their bytes only once all of
// them are on the disk. `source` is the first entry, open.
void JoinIntoFile(const std::string& targetPath, std::unique_ptr<TFileStream> source,
                  const std::vector<std::string>& entries, const std::vector<std::int64_t>& reckoned,
                  TWorkMeter& meter)
{
    const std::unique_ptr<TFileStream> existing = HoldExistingTarget(targetPath, entries);
    // The join writes beside the target and puts the result in its place only when complete,
    // so that a failure half-way neither leaves a short target nor destroys the file it
    // replaces. Its failures name the target: the user knows no other file.
    const TJoinNames names(targetPath);
    TPartialFile target(names.Temporary(), targetPath, TPartialFile::UnnamedWherePossible);
    try {
        const TDirectory directory(Verzeichnis(targetPath));
        if (existing) {
            // A join killed while it swapped the target left the old one, hidden.
            std::vector<std::string> left = names.Left(directory);
            std::erase(left, target.HiddenPath());
            RemoveFiles(left, 1);
            TakeAttributes(*existing, target.Stream(), targetPath);
        }
        std::vector<char> buffer(Blockgroesse);
        TWriteBehind writeBehind(target.Stream());
        for (std::size_t n = 0;; ++n) {
            CopyWhole(*source, target.Stream(), buffer, meter, reckoned[n]);
            writeBehind.WrittenUpTo(target.Stream().Position());
            if (n + 1 >= entries.size())
                break;
            source.reset(); // one entry open at a time
            source = std::make_unique<TFileStream>(entries[n + 1], TFileMode::OpenRead);
        }
        source.reset();
        PutInPlace(target, targetPath, directory, meter);
    } catch (...) {
        target.Discard(); // a removal that fails is what the user must hear of
        throw;
    }
}

// Writes the entries in order into `target`, which takes each byte as it comes and keeps what
// it has taken when the join fails. `source` is the first entry, open.
void StreamInto(TFileStream& target, std::unique_ptr<TFileStream> source, const std::vector<std::string>& entries,
                const std::vector<std::int64_t>& reckoned, TWorkMeter& meter)
{
    struct stat info {};
    if (fstat(target.Handle(), &info) != 0)
        throw EFCreateError(target.Path(), errno);
    RefuseEntry(info, target.Path(), entries); // standard output may be an entry's file
    std::vector<char> buffer(Blockgroesse);
    for (std::size_t n = 0; n < entries.size(); ++n) {
        if (n > 0) {
            source.reset(); // one entry open at a time
            source = std::make_unique<TFileStream>(entries[n], TFileMode::OpenRead);
        }
        CopyWhole(*source, target, buffer, meter, reckoned[n]);
    }
    if (S_ISREG(info.st_mode))
        target.Sync(); // standard output into a file: that file is on the disk too
    target.Close();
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
    const std::vector<std::int64_t> reckoned = ReckonedSizes(entries);
    TWorkMeter meter(progress, std::accumulate(reckoned.begin(), reckoned.end(), std::int64_t{0}));
    const auto locks = ReadLocks(entries, meter);
    auto source = std::make_unique<TFileStream>(entries.front(), TFileMode::OpenRead);
    TZiel ziel = Zielwahl(targetPath, [&] { meter.Check(); });
    if (ziel.strom)
        StreamInto(*ziel.strom, std::move(source), entries, reckoned, meter);
    else
        JoinIntoFile(ziel.datei, std::move(source), entries, reckoned, meter);
}

} // namespace brixelon
