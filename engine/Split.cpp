#include "engine/Split.h"

#include "engine/Directory.h"
#include "engine/FileStream.h"
#include "engine/Checksums.h"
#include "engine/Commit.h"
#include "engine/Names.h"
#include "engine/SplitThreads.h"
#include "engine/Texts.h"
#include "engine/Steps.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <cctype>
#include <string_view>
#include <unordered_set>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace brixelon {

namespace {

// An empty source still gets its one empty piece; a source that fills its last piece
// exactly gets no empty piece after it. More than the numbers can count are refused before
// anything is made.
int PieceCount(std::int64_t size, std::int64_t pieceSize, const std::string& firstPiece)
{
    const std::int64_t count = size == 0 ? 1 : (size - 1) / pieceSize + 1;
    if (count > MostPieces)
        throw EFCreateError(firstPiece, EFBIG);
    return static_cast<int>(count);
}

// The names of one split: its source, the directory of its pieces (the source's, or one of
// the user's choice), their stem there, and its work directory's name.
class TSplitNames {
public:
    TSplitNames(const std::string& path, const std::string& directory)
        : path_(path), directory_(directory.empty() ? Verzeichnis(path) : WithSlash(directory)),
          stem_(StemOf(path.substr(Verzeichnis(path).size()))),
          work_(WorkDirectoryName(directory_ + path.substr(Verzeichnis(path).size())))
    {
    }

    const std::string& Source() const noexcept { return path_; }
    const std::string& Directory() const noexcept { return directory_; }
    const std::string& Stem() const noexcept { return stem_; }
    const std::string& WorkDirectory() const noexcept { return work_; }
    // The piece's name in the directory, and its path as the user knows it.
    std::string PieceName(int number) const { return brixelon::PieceName(stem_, number); }
    std::string Piece(int number) const { return directory_ + PieceName(number); }

private:
    static std::string WithSlash(const std::string& directory)
    {
        return directory.ends_with('/') ? directory : directory + '/';
    }
    static std::string StemOf(const std::string& name)
    {
        const auto stem = brixelon::Stem(name);
        return stem ? std::string(*stem) : name + '.';
    }

    std::string path_;
    std::string directory_;
    std::string stem_;
    std::string work_;
};

// A file that stands at the name of a piece is replaced by it only if the split could have
// written it over: it is no directory and no device, is not held by another program, and may
// be written. The source itself at a piece name is refused: it would be lost, or the split
// would fail there after it had replaced the pieces before.
void CheckStanding(const struct stat& source, const TSplitNames& names, const TDirectory& directory, int number,
                   const struct stat& standing)
{
    const std::string piece = names.Piece(number);
    if (piece == names.Source() || (standing.st_dev == source.st_dev && standing.st_ino == source.st_ino))
        throw EFCreateError(piece, TCause::SourceIsPiece);
    if (S_ISLNK(standing.st_mode))
        return; // the link goes, what it points to stays as it is
    if (S_ISDIR(standing.st_mode))
        throw EFCreateError(piece, EISDIR);
    if (!S_ISREG(standing.st_mode))
        throw EFCreateError(piece, TCause::NotAFile);
    const int fd = openat(directory.Handle(), names.PieceName(number).c_str(),
                          O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        throw EFCreateError(piece, errno);
    const bool free = flock(fd, LOCK_EX | LOCK_NB) == 0;
    const int error = errno;
    close(fd);
    if (!free && error == EWOULDBLOCK)
        throw EFCreateError(piece, TCause::InUse);
    if (!free)
        throw EFCreateError(piece, error);
}

struct stat SourceStatus(const TFileStream& source, const TSplitNames& names)
{
    struct stat own {};
    if (fstat(source.Handle(), &own) != 0)
        throw EReadError(names.Source(), errno);
    return own;
}

// A name as a file system that ignores case compares it, for ASCII at least.
std::string Folded(std::string name)
{
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    return name;
}

// Looks at what stands at the piece names: one look at each for a few pieces; for many, only at
// those among the names in the directory, in any case, which for a new set is none.
void CheckPieceNames(const TFileStream& source, const TSplitNames& names, int count, const TDirectory& directory)
{
    const bool listing = count >= ParallelFromPieces && directory.Readable();
    std::unordered_set<std::string> taken;
    if (listing)
        for (const std::string& name : directory.Names())
            taken.insert(Folded(name));
    const struct stat own = SourceStatus(source, names);
    for (int number = 0; number < count; ++number) {
        const std::string name = names.PieceName(number);
        if (listing && !taken.contains(Folded(name)))
            continue;
        struct stat standing {};
        if (fstatat(directory.Handle(), name.c_str(), &standing, AT_SYMLINK_NOFOLLOW) == 0)
            CheckStanding(own, names, directory, number, standing);
        else if (errno != ENOENT)
            throw EFCreateError(names.Piece(number), errno);
    }
}

// One split: the source, its size as taken at the open, the number of its pieces, their names
// and where they are written.
struct TSplit {
    const TFileStream& source;
    const TSplitNames& names;
    const TWorkDirectory& work;
    std::int64_t size;
    std::int64_t pieceSize;
    int count;
    TCopyWay way;
    mode_t permissions; // the source's: a private file's pieces are private too
    bool syncedEach;
    std::vector<TDigest>* digests; // of each piece, as it is written; null: none wanted
};

// Once their bytes are on the disk, what the file system keeps of the pieces follows for all of
// them at once, by one sync of the file system: measured on ext4 with 1 GiB from 12 threads,
// 1.1 to 1.2 times as fast as a sync of each piece. A few pieces are synced each, which costs
// little and waits for nobody else's unwritten files; so is every piece where a sync of the
// file system is not known to reach the disk (FUSE, network file systems).
bool SyncedEach(int count, const TWorkDirectory& work)
{
    return count < ParallelFromPieces || !OnKnownLocalFileSystem(work.Handle());
}

// Where the split reads and writes itself: measured on ext4, 64 KiB as fast as 256 KiB and 1 MiB,
// for a fraction of the memory.
constexpr std::int64_t CopyBuffer = 64 << 10;

// Copies `length` bytes from `offset` of the source into `piece`, and gives their digest: the
// bytes are hashed as they pass, read once.
TDigest CopyHashed(const TSplit& split, std::int64_t offset, std::int64_t length, TFileStream& piece,
                   std::vector<char>& buffer, const TSteps::TStep& step)
{
    TSha256 hash;
    for (std::int64_t done = 0; done < length;) {
        const std::int64_t got =
            split.source.ReadAt(buffer.data(), std::min<std::int64_t>(CopyBuffer, length - done), offset + done);
        if (got == 0)
            throw EReadError(split.names.Source(), TCause::Changed); // cut short since it was opened
        hash.Update(buffer.data(), static_cast<std::size_t>(got));
        piece.Write(buffer.data(), got);
        done += got;
        step.Check();
    }
    return hash.Digest();
}

// Writes piece `number` complete into the work directory, its bytes on the disk before they
// count as done.
void WritePiece(const TSplit& split, int number, TSteps::TStep& step)
{
    const std::int64_t offset = number * split.pieceSize;
    const std::int64_t length = std::min(split.pieceSize, split.size - offset);
    const std::unique_ptr<TFileStream> piece =
        split.work.Create(WorkPieceName(number), split.names.Piece(number), split.permissions);
    thread_local std::vector<char> buffer(CopyBuffer);
    if (split.digests)
        (*split.digests)[static_cast<std::size_t>(number)] = CopyHashed(split, offset, length, *piece, buffer, step);
    else if (split.source.CopyRangeTo(*piece, offset, length, buffer.data(), CopyBuffer,
                                      [&](std::int64_t) { step.Check(); }, split.way) < length)
        throw EReadError(split.names.Source(), TCause::Changed); // cut short since it was opened
    piece->AwaitWritten(0, length);
    if (split.syncedEach)
        piece->Sync();
    piece->Close();
    step.Done(length);
}

// The pieces of the stem with numbers above the new set's that stand in the directory.
std::vector<int> HigherPieces(const TDirectory& directory, const TSplit& split, bool ignoreCase)
{
    std::vector<int> higher;
    if (directory.Readable()) {
        for (const std::string& name : directory.Names())
            if (const auto number = PieceNumber(name, split.names.Stem(), ignoreCase); number && *number >= split.count)
                higher.push_back(*number);
    } else { // not to be listed: looked for one after the other, up to the first missing
        struct stat standing {};
        for (int number = split.count;
             fstatat(directory.Handle(), split.names.PieceName(number).c_str(), &standing, AT_SYMLINK_NOFOLLOW) == 0;
             ++number)
            higher.push_back(number);
    }
    std::sort(higher.begin(), higher.end());
    higher.erase(std::unique(higher.begin(), higher.end()), higher.end());
    return higher;
}

// The checksum list of the directory as it stands, or an empty one.
TChecksumList StandingList(const TDirectory& directory)
{
    auto list = ReadChecksumList(directory.Handle(), ChecksumListName, directory.Path() + ChecksumListName);
    return list ? std::move(*list) : TChecksumList();
}

// The new list beside the pieces, in the work directory: the standing one with the lines of
// this set replaced, synced with the pieces.
void WriteList(TChecksumList list, const TSplit& split, bool ignoreCase)
{
    std::vector<TChecksumEntry> lines;
    for (int number = 0; number < split.count; ++number)
        lines.push_back({split.names.PieceName(number), (*split.digests)[static_cast<std::size_t>(number)], false});
    list.ReplaceSet(split.names.Stem(), lines, ignoreCase);
    const std::string text = list.Serialized();
    const std::unique_ptr<TFileStream> file =
        split.work.Create(ChecksumListName, split.names.Directory() + ChecksumListName, split.permissions);
    file->Write(text.data(), static_cast<std::int64_t>(text.size()));
    file->Sync();
    file->Close();
}

// Under the directory's exclusive lock: what another split of the same stem left marked is
// finished first, and what stands at the piece names is looked at again, since a name may have
// been taken meanwhile. The old set's higher pieces that the standing list names go with it;
// the others stay, told in `outcome`. Up to here a stop still counts.
TSetRecord PrepareCommit(TDirectory& directory, const TFileStream& source, const TSplit& split, TWorkMeter& meter,
                         TSplitOutcome& outcome)
{
    directory.Lock(TDirectory::Exclusive, [&] { meter.Waiting(split.names.Directory()); });
    const bool ignoreCase = directory.IgnoresCase(split.work.Name());
    FinishInterruptedSplits(directory, split.names.Stem(), ignoreCase, true, {}, split.names.WorkDirectory());
    const struct stat own = SourceStatus(source, split.names);
    for (int number = split.count - 1; number >= 0; --number) {
        struct stat standing {};
        if (fstatat(directory.Handle(), split.names.PieceName(number).c_str(), &standing, AT_SYMLINK_NOFOLLOW) == 0)
            CheckStanding(own, split.names, directory, number, standing);
        else if (errno != ENOENT)
            throw EFCreateError(split.names.Piece(number), errno);
    }
    TSetRecord record{split.names.Source(), split.names.Stem(), split.count, split.digests != nullptr, {}};
    const std::vector<int> higher = HigherPieces(directory, split, ignoreCase);
    TChecksumList list = split.digests ? StandingList(directory) : TChecksumList();
    for (const int number : higher) {
        if (!list.Expected(split.names.PieceName(number), ignoreCase).empty())
            record.removed.push_back(number);
        else
            outcome.beside.push_back(split.names.Piece(number));
    }
    if (split.digests)
        WriteList(std::move(list), split, ignoreCase);
    meter.Check();
    return record;
}

// A work directory that a killed run of this split left: marked, it is finished first; else
// what it holds is of no use.
void TakeOver(TDirectory& directory, TWorkDirectory& work, TWorkMeter& meter, int threads)
{
    if (work.Marked()) {
        directory.Lock(TDirectory::Exclusive, [&] { meter.Waiting(directory.Path()); });
        FinishInterruptedCommit(directory, work, threads);
        directory.Unlock();
    }
    work.Clear(threads);
}

// The directory that a split was told to put its pieces in, which must be one.
void CheckChosenDirectory(const std::string& directory)
{
    struct stat info {};
    if (stat(directory.c_str(), &info) != 0)
        throw EStreamError(DirectoryNotOpened, directory, errno);
    if (!S_ISDIR(info.st_mode))
        throw EStreamError(DirectoryNotOpened, directory, ENOTDIR);
}

} // namespace

void Aufteilen(const std::string& path)
{
    Aufteilen(path, Progress());
}

void Aufteilen(const std::string& path, const Progress& progress)
{
    Aufteilen(path, progress, TSplitOptions());
}

void Aufteilen(const std::string& path, const Progress& progress, int threads)
{
    Aufteilen(path, progress, TSplitOptions{.threads = threads});
}

int SplitThreads(int count, bool hashing)
{
    return count < ParallelFromPieces ? 1 : std::min(hashing ? MostHashingThreads : MostSplitThreads, Cores());
}

TSplitOutcome Aufteilen(const std::string& path, const Progress& progress, const TSplitOptions& options)
{
    if (!options.directory.empty())
        CheckChosenDirectory(options.directory);
    TFileStream source(path, TFileMode::OpenRead);
    // Taken once: a source that grows meanwhile is split as it was when it was opened.
    const std::int64_t size = source.Size();
    const TSplitNames names(path, options.directory);
    const int count = PieceCount(size, options.pieceSize, names.Piece(0));
    TDirectory directory(names.Directory());
    CheckPieceNames(source, names, count, directory);
    int threads = options.threads == ThreadsByMachine ? SplitThreads(count, options.sums) : options.threads;
    // Each thread holds one piece open; two to spare, for the work directory and its marker.
    threads = std::clamp(std::min(threads, FreeDescriptors() - 2), 1, count);
    TWorkMeter meter(progress, size);
    TWorkDirectory work(directory, names.WorkDirectory(), names.Piece(0));
    TakeOver(directory, work, meter, threads);

    std::vector<TDigest> digests(options.sums ? static_cast<std::size_t>(count) : 0);
    const TSplit split{source, names, work, size, options.pieceSize, count, source.FasterCopyWay(),
                       SourceStatus(source, names).st_mode & 0777, SyncedEach(count, work),
                       options.sums ? &digests : nullptr};
    TSteps steps(count, [&](int number, TSteps::TStep& step) { WritePiece(split, number, step); });
    TSplitOutcome outcome;
    try {
        steps.Run(threads, meter);
        if (!split.syncedEach)
            work.SyncFileSystem();
        meter.Check(); // a stop while the pieces went to the disk
        CommitSet(directory, work, PrepareCommit(directory, source, split, meter, outcome), threads);
    } catch (...) {
        if (!work.Marked()) {
            work.Clear(threads);
            work.Remove();
        }
        throw;
    }
    work.Remove();
    return outcome;
}

} // namespace brixelon
