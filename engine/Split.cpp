#include "engine/Split.h"

#include "engine/Directory.h"
#include "engine/FileStream.h"
#include "engine/PartialFile.h"
#include "engine/Replacement.h"
#include "engine/SplitThreads.h"
#include "engine/Steps.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <random>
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

bool Only(std::string_view text, std::string_view characters)
{
    return !text.empty() && text.find_first_not_of(characters) == std::string_view::npos;
}

// The names of one split: its pieces, and the temporaries they are written under until all
// are complete, in a hidden directory beside them. That directory's name carries the source's,
// so that the next split of the same source finds with one look what a killed run left; each
// temporary's name carries the piece number and a mark of its run, so that no two runs ever
// write one name.
class TSplitNames {
public:
    explicit TSplitNames(const std::string& path)
        : path_(path), directory_(Verzeichnis(path)), work_(TTemporaryNames(path, 5).Path("split") + '/'),
          run_(RunMark())
    {
    }

    const std::string& Source() const noexcept { return path_; }
    const std::string& Directory() const noexcept { return directory_; }
    const std::string& WorkDirectory() const noexcept { return work_; }
    std::string Piece(int number) const { return Erweiterung(path_, number); }
    std::string Temporary(int number) const
    {
        char name[32];
        std::snprintf(name, sizeof name, "%03d.%s", number, run_.c_str());
        return work_ + name;
    }
    // Whether `name`, in the work directory, is the temporary of a piece of any run.
    static bool IsTemporary(std::string_view name)
    {
        const std::size_t dot = name.find('.');
        return dot != std::string_view::npos && dot >= 3 && Only(name.substr(0, dot), "0123456789") &&
               name.size() - dot - 1 == RunLength && Only(name.substr(dot + 1), "0123456789abcdef");
    }

private:
    static constexpr std::size_t RunLength = 8;

    static std::string RunMark()
    {
        std::random_device random;
        char mark[RunLength + 1];
        std::snprintf(mark, sizeof mark, "%08x", static_cast<unsigned>(random()));
        return mark;
    }

    std::string path_;
    std::string directory_;
    std::string work_; // ending in "/"
    std::string run_;
};

// The hidden directory that holds a split's pieces until all are complete, made for the run
// and removed after it. What a killed split of the same source left in it is removed first;
// nothing of that split can still be running, since the source is held for this one alone.
class TWorkDirectory {
public:
    TWorkDirectory(const TSplitNames& names, int threads) : path_(names.WorkDirectory())
    {
        struct stat standing {};
        if (lstat(path_.c_str(), &standing) == 0 && S_ISDIR(standing.st_mode)) {
            std::vector<std::string> left;
            for (const std::string& name : TDirectory(path_).Names())
                if (TSplitNames::IsTemporary(name))
                    left.push_back(path_ + name);
            RemoveFiles(left, threads);
        } else if (mkdir(path_.c_str(), 0700) != 0) {
            throw EFCreateError(names.Piece(0), errno); // the pieces cannot be made here
        }
    }
    ~TWorkDirectory()
    {
        try {
            Remove();
        } catch (const EDeleteError&) {
            // Reported where the split ends normally; a failure then has been reported already.
        }
    }
    TWorkDirectory(const TWorkDirectory&) = delete;
    TWorkDirectory& operator=(const TWorkDirectory&) = delete;

    // Removes it, unless something that is not the split's own stands in it.
    void Remove()
    {
        if (!path_.empty() && rmdir(path_.c_str()) != 0 && errno != ENOENT && errno != ENOTEMPTY && errno != EEXIST)
            throw EDeleteError(path_.substr(0, path_.size() - 1), errno);
        path_.clear();
    }

private:
    std::string path_;
};

// A file that stands at the name of a piece is replaced by it only if the split could have
// written it over: it is no directory and no device, is not held by another program, and may
// be written. The source itself at a piece name is refused: it would be lost, or the split
// would fail there after it had replaced the pieces before.
void CheckStanding(const struct stat& source, const std::string& sourcePath, const std::string& piece,
                   const struct stat& standing)
{
    if (piece == sourcePath || (standing.st_dev == source.st_dev && standing.st_ino == source.st_ino))
        throw EFCreateError(piece, TCause::SourceIsPiece);
    if (S_ISLNK(standing.st_mode))
        return; // the link goes, what it points to stays as it is
    if (S_ISDIR(standing.st_mode))
        throw EFCreateError(piece, EISDIR);
    if (!S_ISREG(standing.st_mode))
        throw EFCreateError(piece, TCause::NotAFile);
    const int fd = open(piece.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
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
        const std::string piece = names.Piece(number);
        if (listing && !taken.contains(Folded(piece.substr(names.Directory().size()))))
            continue;
        struct stat standing {};
        if (lstat(piece.c_str(), &standing) == 0)
            CheckStanding(own, names.Source(), piece, standing);
        else if (errno != ENOENT)
            throw EFCreateError(piece, errno);
    }
}

// One split: the source, its size as taken at the open, the number of its pieces, and its names.
struct TSplit {
    const TFileStream& source;
    const TSplitNames& names;
    std::int64_t size;
    int count;
    TCopyWay way;

    // Once their bytes are on the disk, what the file system keeps of the pieces follows for all
    // of them at once, by one sync of the file system: measured on ext4 with 1 GiB from 12
    // threads, 1.1 to 1.2 times as fast as a sync of each piece. A few pieces are synced each,
    // which costs little and waits for nobody else's unwritten files.
    bool SyncedEach() const { return count < ParallelFromPieces; }
};

// Where the split reads and writes itself: measured on ext4, 64 KiB as fast as 256 KiB and 1 MiB,
// for a fraction of the memory.
constexpr std::int64_t CopyBuffer = 64 << 10;

// Writes piece `number` complete under its temporary name, its bytes on the disk before they
// count as done.
void WritePiece(const TSplit& split, int number, TSteps::TStep& step)
{
    const std::int64_t offset = number * PieceSize;
    const std::int64_t length = std::min(PieceSize, split.size - offset);
    TPartialFile piece(split.names.Temporary(number), split.names.Piece(number));
    thread_local std::vector<char> buffer(CopyBuffer);
    if (split.source.CopyRangeTo(piece.Stream(), offset, length, buffer.data(), CopyBuffer,
                                 [&](std::int64_t) { step.Check(); }, split.way) < length)
        throw EReadError(split.names.Source(), TCause::Changed); // cut short since it was opened
    piece.Stream().AwaitWritten(0, length);
    if (split.SyncedEach())
        piece.Stream().Sync();
    piece.Complete();
    piece.Release(); // the run removes it, or puts it in place
    step.Done(length);
}

// Every temporary that a run of `steps` may have made, from up to `threads` threads.
void RemoveTemporaries(const TSplit& split, const TSteps& steps, int threads)
{
    std::vector<std::string> temporaries;
    for (int number = 0; number < steps.Begun(); ++number)
        temporaries.push_back(split.names.Temporary(number));
    RemoveFiles(temporaries, threads);
}

// Puts the complete temporaries in the places of their pieces, from the highest number down
// to 000, so that a set whose 000 is new is new as a whole. No split or join of this directory
// comes in between; a stop while waiting for them still counts.
void PutInPlace(TDirectory& directory, const TFileStream& source, const TSplit& split, TWorkMeter& meter,
                int threads)
{
    directory.Lock(TDirectory::Exclusive, [&] { meter.Check(); });
    const struct stat own = SourceStatus(source, split.names);
    TReplacement replacement(directory);
    for (int number = split.count - 1; number >= 0; --number) {
        const std::string piece = split.names.Piece(number);
        // Looked at again: a name may have been taken meanwhile.
        replacement.Put(split.names.Temporary(number), piece, piece, [&](const struct stat& standing) {
            CheckStanding(own, split.names.Source(), piece, standing);
        });
    }
    replacement.Commit(threads);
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
    // Each thread holds one piece open; one to spare, for the directory's lock.
    threads = std::clamp(std::min(threads, FreeDescriptors() - 1), 1, count);
    TWorkDirectory work(names, threads);

    const TSplit split{source, names, size, count, source.FasterCopyWay()};
    TWorkMeter meter(progress, size);
    TSteps steps(count, [&](int number, TSteps::TStep& step) { WritePiece(split, number, step); });
    try {
        steps.Run(threads, meter);
        if (!split.SyncedEach())
            directory.SyncFileSystem();
        PutInPlace(directory, source, split, meter, threads);
    } catch (...) {
        RemoveTemporaries(split, steps, threads);
        throw;
    }
    work.Remove();
}

} // namespace brixelon
