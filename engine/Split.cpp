#include "engine/Split.h"

#include "engine/Directory.h"
#include "engine/FileStream.h"
#include "engine/Commit.h"
#include "engine/Names.h"
#include "engine/SplitThreads.h"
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
// exactly gets no empty piece after it.
int PieceCount(std::int64_t size)
{
    return size == 0 ? 1 : static_cast<int>((size + PieceSize - 1) / PieceSize);
}

// The names of one split: its source, the directory of its pieces, their stem there, and its
// work directory's name.
class TSplitNames {
public:
    explicit TSplitNames(const std::string& path)
        : path_(path), directory_(Verzeichnis(path)), stem_(StemOf(path.substr(directory_.size()))),
          work_(WorkDirectoryName(path))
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
    int count;
    TCopyWay way;
    mode_t permissions; // the source's: a private file's pieces are private too
    bool syncedEach;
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

// Writes piece `number` complete into the work directory, its bytes on the disk before they
// count as done.
void WritePiece(const TSplit& split, int number, TSteps::TStep& step)
{
    const std::int64_t offset = number * PieceSize;
    const std::int64_t length = std::min(PieceSize, split.size - offset);
    const std::unique_ptr<TFileStream> piece =
        split.work.Create(WorkPieceName(number), split.names.Piece(number), split.permissions);
    thread_local std::vector<char> buffer(CopyBuffer);
    if (split.source.CopyRangeTo(*piece, offset, length, buffer.data(), CopyBuffer,
                                 [&](std::int64_t) { step.Check(); }, split.way) < length)
        throw EReadError(split.names.Source(), TCause::Changed); // cut short since it was opened
    piece->AwaitWritten(0, length);
    if (split.syncedEach)
        piece->Sync();
    piece->Close();
    step.Done(length);
}

// Under the directory's exclusive lock: what another split of the same stem left marked is
// finished first, and what stands at the piece names is looked at again, since a name may have
// been taken meanwhile. Up to here a stop still counts.
void PrepareCommit(TDirectory& directory, const TFileStream& source, const TSplit& split, TWorkMeter& meter)
{
    directory.Lock(TDirectory::Exclusive, [&] { meter.Waiting(split.names.Directory()); });
    FinishInterruptedSplits(directory, split.names.Stem(), false, true, {}, split.names.WorkDirectory());
    const struct stat own = SourceStatus(source, split.names);
    for (int number = split.count - 1; number >= 0; --number) {
        struct stat standing {};
        if (fstatat(directory.Handle(), split.names.PieceName(number).c_str(), &standing, AT_SYMLINK_NOFOLLOW) == 0)
            CheckStanding(own, split.names, directory, number, standing);
        else if (errno != ENOENT)
            throw EFCreateError(split.names.Piece(number), errno);
    }
    meter.Check();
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

} // namespace

void Aufteilen(const std::string& path)
{
    Aufteilen(path, Progress());
}

void Aufteilen(const std::string& path, const Progress& progress)
{
    Aufteilen(path, progress, ThreadsByMachine);
}

int SplitThreads(int count)
{
    return count < ParallelFromPieces ? 1 : std::min(MostSplitThreads, Cores());
}

void Aufteilen(const std::string& path, const Progress& progress, int threads)
{
    TFileStream source(path, TFileMode::OpenRead);
    // Taken once: a source that grows meanwhile is split as it was when it was opened.
    const std::int64_t size = source.Size();
    const int count = PieceCount(size);
    const TSplitNames names(path);
    TDirectory directory(names.Directory());
    CheckPieceNames(source, names, count, directory);
    if (threads == ThreadsByMachine)
        threads = SplitThreads(count);
    // Each thread holds one piece open; two to spare, for the work directory and its marker.
    threads = std::clamp(std::min(threads, FreeDescriptors() - 2), 1, count);
    TWorkMeter meter(progress, size);
    TWorkDirectory work(directory, names.WorkDirectory(), names.Piece(0));
    TakeOver(directory, work, meter, threads);

    const TSplit split{source, names, work, size, count, source.FasterCopyWay(),
                       SourceStatus(source, names).st_mode & 0777, SyncedEach(count, work)};
    TSteps steps(count, [&](int number, TSteps::TStep& step) { WritePiece(split, number, step); });
    try {
        steps.Run(threads, meter);
        if (!split.syncedEach)
            work.SyncFileSystem();
        meter.Check(); // a stop while the pieces went to the disk
        PrepareCommit(directory, source, split, meter);
        CommitSet(directory, work, {names.Source(), names.Stem(), count}, threads);
    } catch (...) {
        if (!work.Marked()) {
            work.Clear(threads);
            work.Remove();
        }
        throw;
    }
    work.Remove();
}

} // namespace brixelon
