// How finished files take their names: whole or not at all, even across a kill or a power cut.
//
// A split writes its pieces into a work directory of its own beside them, ".NAME.split.tmp",
// mode 0700, locked (flock) by the run for as long as it lives. A new piece there is named by
// its number alone, "003". Then:
//   1. The pieces are put on the disk: each by fdatasync, or all at once by one syncfs where
//      the file system is known to honour it.
//   2. Under the exclusive lock of the pieces' directory, which joins and checks take shared,
//      the split finishes any interrupted commit of the same stem (below) and looks at what
//      stands at the piece names. Up to here a stop or a failure removes the work directory's
//      contents, and the old set stands as it was.
//   3. The marker: "commit.new" holds the source's name, the pieces' stem and their count,
//      whether a new checksum list "SHA256SUMS" lies beside the pieces, and the numbers of the
//      old set's higher pieces that go with it; it is synced and renamed to "commit"; the work
//      directory and the pieces' directory are synced. This is the commit: from here on the
//      new set is the one that will stand, and the split no longer stops.
//   4. The old set's higher pieces are moved into the work directory ("007.old"); then the
//      list and, from the highest number down to 000, each piece: what stands at its name is
//      moved into the work directory ("SHA256SUMS.old", "003.old"), then the new file takes
//      the name.
//   5. The pieces' directory is synced: the new set stands whole on the disk.
//   6. The marker goes, then the old pieces, then the work directory.
// Each step of 4 is told by the names alone: a new file still in the work directory has not
// taken its name yet, an old one there has been moved aside. So whoever finds a marker can
// repeat 4 to 6 from wherever a kill stopped them and end with the new set whole: the next
// split of that source, or of another source of the same stem, and a join or check of the
// stem, each under the directory's exclusive lock and only in a work directory of its own user
// that no live run holds. A run that cannot finish it reports the set as unfinished instead of
// reading it. A failure within 4 (a rename refused) undoes 4 in reverse and removes the marker,
// so that the old set stands again; where even that fails, the marker stays for the next run.
//
// A join writes its target as a file without a name (O_TMPFILE) or under a hidden name beside
// it, syncs it, and then links it straight to a free target name, or swaps it with the file at
// the name, which stays under the hidden name until the directory is synced and then goes. A
// kill leaves at most that hidden name, which the next join into the target removes.
//
// Where the pieces' directory cannot be read (a drop box of mode 0333), its names are put on
// the disk by a syncfs through a descriptor of the work's own.

#include "engine/Commit.h"

#include "engine/Checksums.h"
#include "engine/Names.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace brixelon {

namespace {

constexpr const char* MarkerName = "commit";
constexpr const char* MarkerDraft = "commit.new";
constexpr std::string_view MarkerHeader = "brixelon split commit 1";
constexpr std::string_view WorkSuffix = ".split.tmp";
// The longest marker read; a real one holds two names and a number.
constexpr std::size_t MarkerMost = 4 * 4096;

std::string OldPieceName(int number)
{
    return WorkPieceName(number) + ".old";
}

bool NoFlags(int error)
{
    return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP;
}

// What a file system that keeps no owners or modes answers when asked to change them.
bool NotKept(int error)
{
    return error == EPERM || error == ENOTSUP || error == ENOSYS;
}

// Whether anything stands at `name` in the directory open as `directory`.
bool Exists(int directory, const std::string& name, const std::string& shown)
{
    struct stat info {};
    if (fstatat(directory, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0)
        return true;
    if (errno != ENOENT)
        throw EFCreateError(shown, errno);
    return false;
}

// Moves `from` to `to`, where nothing may stand. FAT and FUSE know no flags for a rename: there
// the name is looked at first, which the directory's lock makes as good.
void MoveToFree(int fromDirectory, const std::string& from, int toDirectory, const std::string& to,
                const std::string& shown)
{
    if (renameat2(fromDirectory, from.c_str(), toDirectory, to.c_str(), RENAME_NOREPLACE) == 0)
        return;
    if (!NoFlags(errno))
        throw EFCreateError(shown, errno);
    if (Exists(toDirectory, to, shown))
        throw EFCreateError(shown, EEXIST);
    if (renameat(fromDirectory, from.c_str(), toDirectory, to.c_str()) != 0)
        throw EFCreateError(shown, errno);
}

std::string Hex(std::string_view text)
{
    std::string hex;
    char pair[3];
    for (const char c : text) {
        std::snprintf(pair, sizeof pair, "%02x", static_cast<unsigned char>(c));
        hex += pair;
    }
    return hex;
}

std::optional<std::string> FromHex(std::string_view hex)
{
    if (hex.size() % 2 != 0)
        return std::nullopt;
    std::string text;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        unsigned value = 0;
        for (const char c : hex.substr(i, 2)) {
            const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
            if (digit < 0)
                return std::nullopt;
            value = value * 16 + static_cast<unsigned>(digit);
        }
        text += static_cast<char>(value);
    }
    return text;
}

} // namespace

// Names are written in hexadecimal: whatever bytes they hold, the marker stays lines of text.
std::string MarkerText(const TSetRecord& record)
{
    // Appended one after the other: GCC 12 warns wrongly of a chain of + on strings.
    std::string text(MarkerHeader);
    text.append("\nsource ").append(Hex(record.source));
    text.append("\nstem ").append(Hex(record.stem));
    text.append("\ncount ").append(std::to_string(record.count));
    text.append("\nsums ").append(record.sums ? "1" : "0");
    text.append("\nremoved");
    for (const int number : record.removed)
        text.append(" ").append(std::to_string(number));
    text.append("\nend\n");
    return text;
}

namespace {

std::optional<int> Number(std::string_view digits)
{
    int number = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() || number < 0)
        return std::nullopt;
    return number;
}

std::optional<TSetRecord> ParsedMarker(std::string_view text)
{
    const auto line = [&](std::string_view key) -> std::optional<std::string_view> {
        const std::size_t end = text.find('\n');
        if (!text.starts_with(key) || end == std::string_view::npos ||
            (end > key.size() && text[key.size()] != ' '))
            return std::nullopt;
        const std::string_view value = text.substr(std::min(key.size() + 1, end), end - std::min(key.size() + 1, end));
        text.remove_prefix(end + 1);
        return value;
    };
    if (!text.starts_with(std::string(MarkerHeader) + "\n"))
        return std::nullopt;
    text.remove_prefix(MarkerHeader.size() + 1);
    const auto source = line("source");
    const auto stem = line("stem");
    const auto count = line("count");
    const auto sums = line("sums");
    const auto removed = line("removed");
    if (!source || !stem || !count || !sums || !removed || text != "end\n")
        return std::nullopt;
    TSetRecord record{};
    const auto sourceText = FromHex(*source);
    const auto stemText = FromHex(*stem);
    const auto counted = Number(*count);
    if (!sourceText || !stemText || stemText->empty() || stemText->find('/') != std::string::npos || !counted ||
        *counted < 1 || (*sums != "0" && *sums != "1"))
        return std::nullopt;
    record.source = *sourceText;
    record.stem = *stemText;
    record.count = *counted;
    record.sums = *sums == "1";
    for (std::string_view rest = *removed; !rest.empty();) {
        const std::size_t space = std::min(rest.find(' '), rest.size());
        const auto number = Number(rest.substr(0, space));
        if (!number || *number < record.count)
            return std::nullopt;
        record.removed.push_back(*number);
        rest.remove_prefix(std::min(space + 1, rest.size()));
    }
    return record;
}

// The marker in the work directory open as `work`; none where there is none, or where what
// stands there is no whole marker (it is written under another name until it is).
std::optional<TSetRecord> ReadMarker(int work, const std::string& shown)
{
    const int fd = openat(work, MarkerName, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            return std::nullopt;
        throw EFOpenError(shown, errno);
    }
    std::string text;
    try {
        text = ReadUpTo(fd, MarkerMost, shown);
    } catch (const EReadError&) {
        close(fd);
        throw;
    }
    close(fd);
    return ParsedMarker(text);
}

// Puts the names of `directory` on the disk; where it cannot be read, through the work's own
// descriptor `own` on the same file system.
void SyncNames(const TDirectory& directory, int own, const std::string& shown)
{
    if (directory.Readable())
        directory.Sync();
    else if (syncfs(own) != 0)
        throw EWriteError(shown, errno);
}

// One name of the set's directory that the commit changes: what stands there goes into the
// work directory as `aside`, and the new file `fresh` from the work directory takes the name;
// with no `fresh`, the name is only cleared.
struct TMove {
    std::string name;
    std::string aside;
    std::string fresh;
};

// Every move of a commit, in their order: the removed pieces, the checksum list, and the new
// pieces from the highest number down.
std::vector<TMove> Moves(const TSetRecord& record)
{
    std::vector<TMove> moves;
    for (auto number = record.removed.rbegin(); number != record.removed.rend(); ++number)
        moves.push_back({PieceName(record.stem, *number), OldPieceName(*number), {}});
    if (record.sums)
        moves.push_back({ChecksumListName, std::string(ChecksumListName) + ".old", ChecksumListName});
    for (int number = record.count - 1; number >= 0; --number)
        moves.push_back({PieceName(record.stem, number), OldPieceName(number), WorkPieceName(number)});
    return moves;
}

struct TMoved {
    const TMove* move;
    bool aside;  // what stood at the name is in the work directory
    bool placed; // the new file has the name
};

// Step 4 of the commit, from wherever it was left: each move is told by the names alone, as
// done when its new file has left the work directory, or, with none, when its old one is there.
// Told of each move in `journal`, where given.
void Advance(const TDirectory& directory, const TWorkDirectory& work, const std::vector<TMove>& moves,
             std::vector<TMoved>* journal)
{
    for (const TMove& move : moves) {
        const std::string shown = directory.Path() + move.name;
        if (move.fresh.empty() ? Exists(work.Handle(), move.aside, shown) : !Exists(work.Handle(), move.fresh, shown))
            continue;
        TMoved step{&move, false, false};
        if (Exists(directory.Handle(), move.name, shown)) {
            MoveToFree(directory.Handle(), move.name, work.Handle(), move.aside, shown);
            step.aside = true;
        }
        if (journal)
            journal->push_back(step);
        if (!move.fresh.empty()) {
            MoveToFree(work.Handle(), move.fresh, directory.Handle(), move.name, shown);
            if (journal)
                journal->back().placed = true;
        }
    }
}

// Undoes the moves of `journal`, last first; whether all of them are undone.
bool Undo(const TDirectory& directory, const TWorkDirectory& work, const std::vector<TMoved>& journal) noexcept
{
    try {
        for (auto step = journal.rbegin(); step != journal.rend(); ++step) {
            const TMove& move = *step->move;
            const std::string shown = directory.Path() + move.name;
            if (step->placed)
                MoveToFree(directory.Handle(), move.name, work.Handle(), move.fresh, shown);
            if (step->aside)
                MoveToFree(work.Handle(), move.aside, directory.Handle(), move.name, shown);
        }
        return true;
    } catch (const EStreamError&) {
        return false;
    }
}

void Mark(const TDirectory& directory, const TWorkDirectory& work, const TSetRecord& record)
{
    const std::string shown = directory.Path() + work.Name();
    {
        const std::unique_ptr<TFileStream> draft = work.Create(MarkerDraft, shown, 0600);
        const std::string text = MarkerText(record);
        draft->Write(text.data(), static_cast<std::int64_t>(text.size()));
        draft->Sync();
        draft->Close();
    }
    if (renameat(work.Handle(), MarkerDraft, work.Handle(), MarkerName) != 0)
        throw EFCreateError(shown, errno);
    work.Sync();
    SyncNames(directory, work.Handle(), shown);
}

void Unmark(const TWorkDirectory& work, const std::string& shown)
{
    if (unlinkat(work.Handle(), MarkerName, 0) != 0 && errno != ENOENT)
        throw EDeleteError(shown, errno);
}

// Steps 5 and 6: the new set on the disk, then the marker and what was replaced gone.
void Conclude(const TDirectory& directory, TWorkDirectory& work, int threads)
{
    const std::string shown = directory.Path() + work.Name();
    SyncNames(directory, work.Handle(), shown);
    Unmark(work, shown);
    work.Clear(threads);
}

std::vector<std::string> NamesAt(int fd, const std::string& shown)
{
    const int own = fcntl(fd, F_DUPFD_CLOEXEC, 0); // closedir closes what it reads
    if (own < 0)
        throw EFOpenError(shown, errno);
    DIR* listing = fdopendir(own);
    if (!listing) {
        const int error = errno;
        close(own);
        throw EFOpenError(shown, error);
    }
    rewinddir(listing);
    std::vector<std::string> names;
    for (;;) {
        errno = 0;
        const dirent* entry = readdir(listing);
        if (!entry)
            break;
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..")
            names.emplace_back(name);
    }
    const int error = errno;
    closedir(listing);
    if (error != 0)
        throw EReadError(shown, error);
    return names;
}

bool Same(std::string_view a, std::string_view b, bool ignoreCase)
{
    return ignoreCase ? SameIgnoringAsciiCase(a, b) : a == b;
}

// The source that a work directory's name stands for, where nothing more can be read of it.
std::string SourceOfWorkName(const std::string& directory, std::string_view name)
{
    name.remove_prefix(1);
    name.remove_suffix(WorkSuffix.size());
    return directory + std::string(name);
}

// Whether the directory open as `fd` is the caller's alone: its own, and closed to everyone
// else. One of its own that others may enter is closed first; where the file system keeps no
// modes (FAT), that changes nothing, and the mount alone decides who may enter.
bool PrivateToCaller(int fd)
{
    struct stat info {};
    if (fstat(fd, &info) != 0 || info.st_uid != geteuid())
        return false;
    if ((info.st_mode & 077) == 0)
        return true;
    const mode_t before = info.st_mode;
    const bool changed = fchmod(fd, 0700) == 0 && fstat(fd, &info) == 0;
    return (changed && (info.st_mode & 077) == 0) || (!changed && NotKept(errno)) || (changed && info.st_mode == before);
}

bool MayNotBeWritten(int error)
{
    return error == EACCES || error == EPERM || error == EROFS;
}

// The work directories in `directory` that hold a marked commit of the set of `stem`: those
// that this run may finish, and the sources of those that it may not even look into.
struct TInterrupted {
    std::vector<std::string> marked;
    std::vector<std::string> unfinished;
};

TInterrupted Interrupted(const TDirectory& directory, std::string_view stem, bool ignoreCase,
                         const std::string& except)
{
    TInterrupted found;
    for (const std::string& name : directory.Names()) {
        if (!name.starts_with('.') || !name.ends_with(WorkSuffix) || name.size() <= WorkSuffix.size() + 1 ||
            name == except)
            continue;
        const int fd = openat(directory.Handle(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            // Not to be looked into: it may hold a commit of this very set.
            if (errno == EACCES && Same(std::string_view(name).substr(1, stem.size()), stem, ignoreCase))
                found.unfinished.push_back(SourceOfWorkName(directory.Path(), name));
            continue;
        }
        std::optional<TSetRecord> record;
        try {
            record = ReadMarker(fd, directory.Path() + name);
        } catch (const EStreamError&) {
            close(fd);
            throw;
        }
        close(fd);
        if (record && Same(record->stem, stem, ignoreCase))
            found.marked.push_back(name);
    }
    return found;
}

} // namespace

std::string WorkDirectoryName(const std::string& source)
{
    const std::string path = TTemporaryNames(source, 5).Path("split");
    return path.substr(path.rfind('/') + 1);
}

std::string WorkPieceName(int number)
{
    char name[16];
    std::snprintf(name, sizeof name, "%03d", number);
    return name;
}

TWorkDirectory::TWorkDirectory(const TDirectory& directory, const std::string& name, const std::string& shownPiece,
                               TOpening opening)
    : directory_(directory), name_(name)
{
    const bool made = opening == Made && mkdirat(directory.Handle(), name.c_str(), 0700) == 0;
    if (opening == Made && !made && errno != EEXIST)
        throw EFCreateError(shownPiece, errno);
    fd_ = openat(directory.Handle(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd_ < 0) {
        const int error = errno;
        struct stat info {};
        const bool link = fstatat(directory.Handle(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode);
        if (link || error == ELOOP)
            throw EFCreateError(shownPiece, TCause::ForeignWorkDirectory, name);
        throw EFCreateError(shownPiece, error);
    }
    // One made just now is the caller's whatever the file system says of owners (FAT).
    if (!made && !PrivateToCaller(fd_)) {
        close(fd_);
        throw EFCreateError(shownPiece, TCause::ForeignWorkDirectory, name);
    }
    // Another run of the same source into this directory; a file system without locks is
    // worked in without.
    if (flock(fd_, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
        close(fd_);
        throw EFCreateError(shownPiece, TCause::InUse);
    }
}

TWorkDirectory::~TWorkDirectory()
{
    if (fd_ >= 0)
        close(fd_);
}

std::unique_ptr<TFileStream> TWorkDirectory::Create(const std::string& name, const std::string& shownPath,
                                                    mode_t permissions) const
{
    return TFileStream::CreateAt(fd_, name, shownPath, permissions);
}

void TWorkDirectory::Sync() const
{
    if (fsync(fd_) != 0 && errno != EINVAL && errno != ENOSYS)
        throw EWriteError(directory_.Path() + name_, errno);
}

void TWorkDirectory::SyncFileSystem() const
{
    if (syncfs(fd_) != 0)
        throw EWriteError(directory_.Path() + name_, errno);
}

void TWorkDirectory::Clear(int threads) const
{
    RemoveFilesAt(fd_, NamesAt(fd_, directory_.Path() + name_), directory_.Path() + name_ + "/", threads);
}

void TWorkDirectory::Remove()
{
    if (unlinkat(directory_.Handle(), name_.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT)
        throw EDeleteError(directory_.Path() + name_, errno);
    close(fd_);
    fd_ = -1;
}

void CommitSet(const TDirectory& directory, TWorkDirectory& work, const TSetRecord& record, int threads)
{
    Mark(directory, work, record);
    const std::vector<TMove> moves = Moves(record);
    std::vector<TMoved> journal;
    try {
        Advance(directory, work, moves, &journal);
    } catch (...) {
        if (Undo(directory, work, journal))
            Unmark(work, directory.Path() + work.Name());
        throw;
    }
    Conclude(directory, work, threads);
}

bool FinishInterruptedCommit(const TDirectory& directory, TWorkDirectory& work, int threads)
{
    const std::string shown = directory.Path() + work.Name();
    const std::optional<TSetRecord> record = ReadMarker(work.Handle(), shown);
    if (!record)
        return false;
    Advance(directory, work, Moves(*record), nullptr);
    Conclude(directory, work, threads);
    return true;
}

bool TWorkDirectory::Marked() const
{
    struct stat info {};
    return fstatat(fd_, MarkerName, &info, AT_SYMLINK_NOFOLLOW) == 0;
}

std::vector<std::string> FinishInterruptedSplits(TDirectory& directory, std::string_view stem, bool ignoreCase,
                                                 bool locked, const std::function<void()>& waiting,
                                                 const std::string& except)
{
    if (!directory.Readable())
        return {};
    // Looked for first without the lock: nearly always there is nothing to finish, and nothing
    // to wait for. What is found is looked at again under the lock, when no commit runs.
    TInterrupted found = Interrupted(directory, stem, ignoreCase, except);
    if (found.marked.empty() && found.unfinished.empty())
        return {};
    if (!locked)
        directory.Lock(TDirectory::Exclusive, waiting);
    const auto unlock = [&] {
        if (!locked)
            directory.Unlock();
    };
    try {
        found = Interrupted(directory, stem, ignoreCase, except);
        for (const std::string& name : found.marked) {
            try {
                TWorkDirectory work(directory, name, directory.Path() + name, TWorkDirectory::Existing);
                if (FinishInterruptedCommit(directory, work, 1))
                    work.Remove();
            } catch (const EStreamError& error) {
                if (error.Errno() == ENOENT) // finished meanwhile
                    continue;
                if (!MayNotBeWritten(error.Errno()) && error.Cause() != TCause::InUse &&
                    error.Cause() != TCause::ForeignWorkDirectory)
                    throw;
                found.unfinished.push_back(SourceOfWorkName(directory.Path(), name));
            }
        }
    } catch (...) {
        unlock();
        throw;
    }
    unlock();
    return found.unfinished;
}

void CommitFile(TPartialFile& file, const std::string& targetPath, const TDirectory& directory)
{
    file.Stream().Sync();
    if (!file.TakeFreeName(targetPath)) {
        file.Name();
        // Swapped, so that what stood at the name stays until the new name is on the disk.
        bool swapped = renameat2(AT_FDCWD, file.HiddenPath().c_str(), AT_FDCWD, targetPath.c_str(), RENAME_EXCHANGE) == 0;
        if (!swapped && errno == ENOENT) // gone meanwhile
            MoveToFree(AT_FDCWD, file.HiddenPath(), AT_FDCWD, targetPath, targetPath);
        else if (!swapped && (!NoFlags(errno) || std::rename(file.HiddenPath().c_str(), targetPath.c_str()) != 0))
            throw EFCreateError(targetPath, errno);
        try {
            SyncNames(directory, file.Stream().Handle(), targetPath);
        } catch (const EStreamError&) {
            if (swapped) // the old file back at its name, the new one hidden again, to be removed
                renameat2(AT_FDCWD, file.HiddenPath().c_str(), AT_FDCWD, targetPath.c_str(), RENAME_EXCHANGE);
            else
                file.Release();
            throw;
        }
        file.Release();
        file.Stream().Close();
        if (swapped && unlink(file.HiddenPath().c_str()) != 0 && errno != ENOENT)
            throw EDeleteError(file.HiddenPath(), errno);
        return;
    }
    file.Release();
    SyncNames(directory, file.Stream().Handle(), targetPath);
    file.Stream().Close();
}

} // namespace brixelon
