#include "engine/Join.h"

#include "engine/FileStream.h"
#include "engine/Names.h"
#include "engine/Commit.h"
#include "engine/Directory.h"
#include "engine/PartialFile.h"
#include "engine/PieceSet.h"
#include "engine/Steps.h"
#include "engine/Target.h"
#include "engine/Texts.h"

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
        if (stat(path.c_str(), &entry) == 0 && (SameFile(entry, target) || IsCaseVariant(path, targetPath)))
            throw EFCreateError(targetPath, TCause::TargetIsEntry);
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
        return temporaries_.Left(directory.Names(), [](std::string_view mark) {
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

// What a join copies: its entries in order, the size each is planned to have, for a checked
// set each piece as the check saw it, and the digests that the checksum list gives for each.
struct TJoinPlan {
    std::vector<std::string> entries;
    std::vector<std::int64_t> sizes;
    std::vector<TFileIdentity> checked;          // empty, or one for each entry
    std::vector<std::vector<TDigest>> expected; // empty, or the digests for each entry, if any

    const TFileIdentity* Checked(std::size_t at) const { return checked.empty() ? nullptr : &checked[at]; }
    const std::vector<TDigest>* Expected(std::size_t at) const
    {
        return expected.empty() || expected[at].empty() ? nullptr : &expected[at];
    }
};

// The entries whose bytes differed from their digests, found by the copying threads.
class TDamaged {
public:
    explicit TDamaged(std::size_t entries) : found_(entries, 0) {}
    void Found(std::size_t at) { found_[at] = 1; } // each entry by one thread alone
    // After the copy: what the rule says of the damaged pieces.
    void Apply(const TJoinPlan& plan, const TChecksumRule& rule) const
    {
        std::vector<std::string> damaged;
        for (std::size_t at = 0; at < found_.size(); ++at)
            if (found_[at])
                damaged.push_back(plan.entries[at]);
        if (damaged.empty())
            return;
        if (rule.use == TChecksumRule::Verify)
            throw EDamaged(std::move(damaged));
        for (const std::string& piece : damaged)
            if (rule.warned)
                rule.warned(piece);
    }

private:
    std::vector<char> found_; // not vector<bool>: written from several threads
};

// Whether some file stands among `entries` more than once, under one name or two.
bool AnyTwice(const std::vector<std::string>& entries)
{
    std::set<std::pair<dev_t, ino_t>> seen;
    for (const std::string& path : entries) {
        struct stat info {};
        if (stat(path.c_str(), &info) == 0 && !seen.emplace(info.st_dev, info.st_ino).second)
            return true;
    }
    return false;
}

// Small enough to stop soon and to keep the memory small, large enough that the calls cost
// nothing beside the copying.
constexpr std::int64_t JoinStep = std::int64_t{1} << 20;

// Entries copied one after the other by one thread, into one stretch of the target, whose
// writeback starts once it is copied: left all to the sync at the end, writing 1 GiB took 0.3 s
// on ext4 after the copy instead of beside it.
struct TUnit {
    std::size_t first;
    std::size_t end;
};
constexpr std::size_t MostEntriesPerUnit = 24;
constexpr std::int64_t MostBytesPerUnit = std::int64_t{32} << 20;

std::vector<TUnit> Units(const std::vector<std::int64_t>& sizes)
{
    std::vector<TUnit> units;
    std::int64_t bytes = 0;
    for (std::size_t at = 0; at < sizes.size(); ++at) {
        if (units.empty() || units.back().end - units.back().first == MostEntriesPerUnit || bytes >= MostBytesPerUnit) {
            units.push_back({at, at});
            bytes = 0;
        }
        ++units.back().end;
        bytes += sizes[at];
    }
    return units;
}

// The threads that copy the units of one join. Writers into a file that grows take turns:
// measured with 1 GiB of pieces, 4 threads joined 1.1 times as fast as one on tmpfs and 1.4
// times on ext4, and more no faster. Into a target allocated whole they no longer do, and
// every core counts: measured with 1 GiB, 8 to 12 threads of pread and pwrite joined fastest on
// tmpfs and ext4 alike, faster than reading into a mapping of the target or copy_file_range,
// from one thread or many. An entry is held for the thread that copies it alone, so a file given
// twice is copied one entry after the other.
int JoinThreads(const std::vector<std::string>& entries, std::size_t units, const TFileStream& target, bool allocated)
{
    constexpr int MostGrowingThreads = 4;
    constexpr int MostThreads = 12;
    const int count = static_cast<int>(units);
    // Elsewhere in order: FAT fills a gap before a write past the end with zeros, and a FAT
    // driver in user space refuses such a write with EPERM.
    if (count < 2 || AnyTwice(entries) || !target.OnKnownLocalFileSystem())
        return 1;
    // Each thread holds one entry open; one to spare, for a directory's lock.
    return std::clamp(std::min({count, allocated ? MostThreads : MostGrowingThreads, Cores(), FreeDescriptors() - 1}), 1,
                      count);
}

// Opens the entry `at` of the plan, as the check saw it and of the size planned.
TFileStream OpenEntry(const TJoinPlan& plan, std::size_t at)
{
    const std::string& path = plan.entries[at];
    TFileStream entry(path, TFileMode::OpenRead);
    if (const TFileIdentity* checked = plan.Checked(at); checked && IdentityOf(entry.Handle(), path) != *checked)
        throw EChangedSinceCheck(path);
    if (entry.Size() != plan.sizes[at])
        throw EReadError(path, TCause::Changed);
    return entry;
}

// Copies the entry `at` to `offset` in the target, or, for an offset of -1, at the target's
// position, as into a stream. An entry that holds another size when it is opened, or fewer bytes when it is read,
// has changed since the join was planned; bytes added to it while it is read are not copied.
// The bytes are hashed as they pass, where the list gives digests for the entry. Read and
// written rather than copied by the kernel: measured, copy_file_range into one file from
// several threads took turns, so that 4 threads joined 1.2 times (tmpfs) to 1.25 times (ext4)
// as slowly.
void CopyEntry(const TJoinPlan& plan, std::size_t at, std::int64_t offset, TFileStream& target, TSteps::TStep& step,
               TDamaged& damaged)
{
    const std::string& path = plan.entries[at];
    const std::int64_t size = plan.sizes[at];
    TFileStream entry = OpenEntry(plan, at);
    const std::vector<TDigest>* expected = plan.Expected(at);
    std::optional<TSha256> hash;
    if (expected)
        hash.emplace();
    thread_local std::vector<char> buffer(JoinStep);
    for (std::int64_t done = 0; done < size;) {
        const std::int64_t got = entry.Read(buffer.data(), std::min(JoinStep, size - done));
        if (got == 0)
            throw EReadError(path, TCause::Changed);
        if (hash)
            hash->Update(buffer.data(), static_cast<std::size_t>(got));
        if (offset < 0)
            target.Write(buffer.data(), got);
        else
            target.WriteAt(buffer.data(), got, offset + done);
        done += got;
        step.Done(got);
    }
    if (hash && !MatchesEvery(hash->Digest(), *expected))
        damaged.Found(at);
}

// Copies the entries of `unit` into the target at their offsets, and has them on their way to
// the disk.
void CopyUnit(const TJoinPlan& plan, const TUnit& unit, const std::vector<std::int64_t>& offsets, TFileStream& target,
              TSteps::TStep& step, TDamaged& damaged)
{
    for (std::size_t at = unit.first; at < unit.end; ++at)
        CopyEntry(plan, at, offsets[at], target, step, damaged);
    const std::int64_t start = offsets[unit.first];
    target.StartWriting(start, offsets[unit.end - 1] + plan.sizes[unit.end - 1] - start);
}

// While the join reads, no split puts a set in place in the entries' directories. A directory
// that cannot be opened gets no lock; its entries then fail to open with their own names.
std::vector<std::unique_ptr<TDirectory>> ReadLocks(const std::vector<std::string>& entries, const Progress& progress)
{
    const TWorkMeter meter(progress, 0); // nothing done yet, and nothing planned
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
        locks.back()->Lock(TDirectory::Shared, [&] { meter.Waiting(directory); });
    }
    return locks;
}

// Writes the entries into the file at `targetPath`, which takes their bytes only once all of
// them are on the disk. Each entry has its place in the target from its planned size, and is
// copied there from a thread of its own, opened only then: thousands of pieces never are open
// at once.
void JoinIntoFile(const std::string& targetPath, const TJoinPlan& plan, const TChecksumRule& sums, TWorkMeter& meter)
{
    const std::vector<std::string>& entries = plan.entries;
    const std::vector<std::int64_t>& planned = plan.sizes;
    const std::unique_ptr<TFileStream> existing = HoldExistingTarget(targetPath, entries);
    // The join writes beside the target and puts the result in its place only when complete,
    // so that a failure half-way neither leaves a short target nor destroys the file it
    // replaces. Its failures name the target: the user knows no other file.
    const TJoinNames names(targetPath);
    TPartialFile target(names.Temporary(), targetPath, TPartialFile::UnnamedWherePossible);
    try {
        const TDirectory directory(Verzeichnis(targetPath));
        // A join killed before it was done left its hidden copy, or the old target hidden.
        std::vector<std::string> left = names.Left(directory);
        std::erase(left, target.HiddenPath());
        RemoveFiles(left, 1);
        if (existing)
            TakeAttributes(*existing, target.Stream(), targetPath);
        std::vector<std::int64_t> offsets(entries.size());
        std::exclusive_scan(planned.begin(), planned.end(), offsets.begin(), std::int64_t{0});
        const std::int64_t total = std::accumulate(planned.begin(), planned.end(), std::int64_t{0});
        // Allocated whole first: a disk too small fails at once, and the writers no longer take
        // turns while the file grows.
        const bool allocated = target.Stream().Allocate(total);
        const std::vector<TUnit> units = Units(planned);
        TDamaged damaged(entries.size());
        TSteps steps(static_cast<int>(units.size()), [&](int n, TSteps::TStep& step) {
            CopyUnit(plan, units[static_cast<std::size_t>(n)], offsets, target.Stream(), step, damaged);
        });
        steps.Run(JoinThreads(entries, units.size(), target.Stream(), allocated), meter);
        damaged.Apply(plan, sums);
        meter.Check();
        CommitFile(target, targetPath, directory);
    } catch (...) {
        target.Discard(); // a removal that fails is what the user must hear of
        throw;
    }
}

// Writes the entries in order into `target`, one after the other, which takes each byte as
// it comes and keeps what it has taken when the join fails.
void StreamInto(TFileStream& target, const TJoinPlan& plan, const TChecksumRule& sums, TWorkMeter& meter)
{
    const std::vector<std::string>& entries = plan.entries;
    struct stat info {};
    if (fstat(target.Handle(), &info) != 0)
        throw EFCreateError(target.Path(), errno);
    RefuseEntry(info, target.Path(), entries); // standard output may be an entry's file
    TDamaged damaged(entries.size());
    TSteps steps(static_cast<int>(entries.size()), [&](int n, TSteps::TStep& step) {
        CopyEntry(plan, static_cast<std::size_t>(n), -1, target, step, damaged);
    });
    steps.Run(1, meter);
    damaged.Apply(plan, sums);
    if (S_ISREG(info.st_mode))
        target.Sync(); // standard output into a file: that file is on the disk too
    target.Close();
}

// The paths of the selected `names` in the directory of `path`, in the order of the join. With
// nothing selected, the directory itself stands as the one entry, and fails to open.
std::vector<std::string> Entries(const std::string& path, const std::vector<std::string>& names)
{
    const std::vector<std::string> ordered = NumberOrder(names);
    std::vector<std::string> entries;
    for (int n = 0; n < std::max(1, static_cast<int>(ordered.size())); ++n)
        entries.push_back(Quellenschlange(path, n, ordered));
    return entries;
}

} // namespace

std::string Quellenschlange(const std::string& path, int n, const std::vector<std::string>& names)
{
    const bool selected = n >= 0 && n < static_cast<int>(names.size());
    return Verzeichnis(path) + (selected ? names[static_cast<std::size_t>(n)] : std::string());
}

std::vector<std::string> NumberOrder(const std::vector<std::string>& names)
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
    JoinFiles(Entries(path, names), Verzeichnis(path) + targetName, progress);
}

void Zusammenfuegen(const std::string& path, const std::vector<std::string>& names,
                    const std::string& targetName, const Progress& progress, const TSetCheck& approved,
                    const TChecksumRule& sums)
{
    JoinFiles(Entries(path, names), Verzeichnis(path) + targetName, progress, [&](const TSetCheck& checked) {
        if (checked.parts.size() != approved.parts.size() || checked.findings != approved.findings)
            throw EChangedSinceCheck(checked.parts.empty() ? Verzeichnis(path) : checked.parts.front().path);
        for (std::size_t i = 0; i < checked.parts.size(); ++i)
            if (checked.parts[i] != approved.parts[i] || checked.identities[i] != approved.identities[i])
                throw EChangedSinceCheck(checked.parts[i].path);
        return true;
    }, sums);
}

EDamaged::EDamaged(std::vector<std::string> pieces)
    : std::runtime_error(DamagedText(pieces.front())), pieces_(std::move(pieces))
{
}

void JoinFiles(const std::vector<std::string>& entries, const std::string& targetPath,
               const Progress& progress, const Approval& approval, const TChecksumRule& sums)
{
    if (entries.empty())
        throw EFOpenError(Verzeichnis(targetPath), EINVAL);
    const TWorkMeter waiting(progress, 0); // nothing done yet, and nothing planned
    const std::vector<std::string> unfinished =
        FinishInterruptedSplitsOf(entries, [&] { waiting.Waiting(Verzeichnis(entries.front())); });
    const auto locks = ReadLocks(entries, progress);
    TJoinPlan plan{entries, {}, {}, {}};
    if (approval) {
        const TSetCheck checked = CheckSetUnderLock(entries, unfinished);
        if (!approval(checked))
            return;
        if (checked.isSet) {
            plan.entries.clear();
            for (const TPart& part : checked.parts) {
                plan.entries.push_back(part.path);
                plan.sizes.push_back(part.size);
            }
            plan.checked = checked.identities;
        }
    }
    if (plan.sizes.empty())
        plan.sizes = ReckonedSizes(plan.entries);
    if (sums.use != TChecksumRule::Ignore)
        plan.expected = ListedDigests(plan.entries);
    TWorkMeter meter(progress, std::accumulate(plan.sizes.begin(), plan.sizes.end(), std::int64_t{0}));
    // The first entry fails before anything is made, or waited for: a fifo's reader, say.
    { const TFileStream first(plan.entries.front(), TFileMode::OpenRead); }
    TTarget target = ChooseTarget(targetPath, [&] { meter.Check(); });
    if (target.stream)
        StreamInto(*target.stream, plan, sums, meter);
    else
        JoinIntoFile(target.file, plan, sums, meter);
}

} // namespace brixelon
