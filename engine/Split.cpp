#include "engine/Split.h"

#include "engine/Directory.h"
#include "engine/FileStream.h"
#include "engine/Join.h"
#include "engine/PartialFile.h"
#include "engine/Replacement.h"
#include "engine/SplitThreads.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <dirent.h>
#include <exception>
#include <fcntl.h>
#include <mutex>
#include <random>
#include <sched.h>
#include <string_view>
#include <system_error>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace brixelon {

namespace {

// An empty source still gets its one empty piece; a source that fills its last piece
// exactly gets no empty piece after it.
int PieceCount(std::int64_t size)
{
    return size == 0 ? 1 : static_cast<int>((size + VollesTeil - 1) / VollesTeil);
}

bool Only(std::string_view text, std::string_view characters)
{
    return !text.empty() && text.find_first_not_of(characters) == std::string_view::npos;
}

// The names of one split: its pieces, and the hidden temporaries they are written under
// until all are complete. A temporary's name carries the source's name, the piece number and
// a mark of this run: the next split of the same source recognises what a killed run left, and
// no two runs ever write one name.
class TSplitNames {
public:
    explicit TSplitNames(const std::string& path)
        : path_(path), directory_(Verzeichnis(path)), temporaries_(path, 10 + 1 + RunLength), run_(RunMark())
    {
    }

    const std::string& Source() const noexcept { return path_; }
    const std::string& Directory() const noexcept { return directory_; }
    std::string Piece(int number) const { return Erweiterung(path_, number); }
    std::string Temporary(int number) const
    {
        char mark[32];
        std::snprintf(mark, sizeof mark, "%03d.%s", number, run_.c_str());
        return temporaries_.Path(mark);
    }
    // What splits of this source left when they were killed.
    std::vector<std::string> Left(const TDirectory& directory) const
    {
        return temporaries_.Left(directory, [](std::string_view mark) {
            const std::size_t dot = mark.find('.');
            return dot != std::string_view::npos && dot >= 3 && Only(mark.substr(0, dot), "0123456789") &&
                   mark.size() - dot - 1 == RunLength && Only(mark.substr(dot + 1), "0123456789abcdef");
        });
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
    TTemporaryNames temporaries_;
    std::string run_;
};

// A file that stands at the name of a piece is replaced by it only if the split could have
// written it over: it is no directory and no device, is not held by another program, and may
// be written. The source itself at a piece name is refused: it would be lost, or the split
// would fail there after it had replaced the pieces before.
void CheckPieceName(const struct stat& source, const std::string& sourcePath, const std::string& piece)
{
    struct stat standing {};
    if (lstat(piece.c_str(), &standing) != 0) {
        if (errno != ENOENT)
            throw EFCreateError(piece, errno);
        return;
    }
    if (piece == sourcePath || (standing.st_dev == source.st_dev && standing.st_ino == source.st_ino))
        throw EFCreateError(piece, TUrsache::QuelleIstTeil);
    if (S_ISLNK(standing.st_mode))
        return; // the link goes, what it points to stays as it is
    if (S_ISDIR(standing.st_mode))
        throw EFCreateError(piece, EISDIR);
    if (!S_ISREG(standing.st_mode))
        throw EFCreateError(piece, TUrsache::KeineDatei);
    const int fd = open(piece.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        throw EFCreateError(piece, errno);
    const bool free = flock(fd, LOCK_EX | LOCK_NB) == 0;
    const int error = errno;
    close(fd);
    if (!free && error == EWOULDBLOCK)
        throw EFCreateError(piece, TUrsache::Belegt);
    if (!free)
        throw EFCreateError(piece, error);
}

void CheckPieceNames(const TFileStream& source, const TSplitNames& names, int count)
{
    struct stat own {};
    if (fstat(source.Handle(), &own) != 0)
        throw EReadError(names.Source(), errno);
    for (int number = 0; number < count; ++number)
        CheckPieceName(own, names.Source(), names.Piece(number));
}

// What a split of this source left when it was killed; nothing of it can still be running,
// since the source is held for this one alone.
void RemoveLeftovers(const TDirectory& directory, const TSplitNames& names, int threads)
{
    RemoveFiles(names.Left(directory), threads);
}

// One split: the source, its size as taken at the open, the number of its pieces, and its names.
struct TSplit {
    const TFileStream& source;
    const TSplitNames& names;
    std::int64_t size;
    int count;

    // What the file system keeps of the pieces goes to the disk for all of them at once, by one
    // sync of the file system: on ext4 from 12 threads as fast as no sync of that at all, and
    // 1.2 to 1.35 times as fast as a sync of each piece. A few pieces are synced each, which
    // costs little, and waits for nobody else's unwritten files.
    bool SyncedEach() const { return count < ParallelFromPieces; }
};

// Threads that each take the next piece not yet taken and write it under its temporary name,
// complete, its bytes on the disk. The calling thread tells the Progress of the bytes that are on the
// disk, so that it is never called from two threads. After a failure or a stop no further
// piece is begun, and every temporary of the run is removed again.
class TPieceWriters {
public:
    explicit TPieceWriters(const TSplit& split) : split_(split) {}

    void Run(int threads, TWorkMeter& meter)
    {
        std::vector<std::thread> workers;
        try {
            Start(threads, workers);
            Report(meter);
        } catch (...) {
            stopped_ = true;
            for (std::thread& worker : workers)
                worker.join();
            RemoveTemporaries(threads);
            throw;
        }
        for (std::thread& worker : workers)
            worker.join();
        if (failure_) {
            RemoveTemporaries(threads);
            std::rethrow_exception(failure_);
        }
    }

    // Every temporary that this run may have made, from up to `threads` threads.
    void RemoveTemporaries(int threads) const
    {
        std::vector<std::string> temporaries;
        for (int number = 0; number < std::min(next_.load(), split_.count); ++number)
            temporaries.push_back(split_.names.Temporary(number));
        RemoveFiles(temporaries, threads);
    }

private:
    // A piece given up because the run is ending.
    struct TNotWanted {};

    bool Wanted() const { return !stopped_ && !failed_; }

    // As many as the system gives, one at least: fewer only take longer.
    void Start(int threads, std::vector<std::thread>& workers)
    {
        for (int i = 0; i < threads; ++i) {
            try {
                const std::lock_guard lock(mutex_);
                workers.emplace_back([this] { Work(); });
                ++running_;
            } catch (const std::system_error&) {
                if (workers.empty())
                    throw;
                return;
            }
        }
    }

    void Work()
    {
        std::vector<char> buffer(Blockgroesse);
        for (int number; Wanted() && (number = next_++) < split_.count;) {
            try {
                Done(WritePiece(number, buffer));
            } catch (const TNotWanted&) {
                break;
            } catch (...) {
                Failed(number, std::current_exception());
                break;
            }
        }
        const std::lock_guard lock(mutex_);
        --running_;
        changed_.notify_one();
    }

    // Writes piece `number` complete and on the disk under its temporary name; gives its size.
    std::int64_t WritePiece(int number, std::vector<char>& buffer) const
    {
        const std::int64_t offset = number * VollesTeil;
        const std::int64_t length = std::min(VollesTeil, split_.size - offset);
        TPartialFile piece(split_.names.Temporary(number), split_.names.Piece(number));
        const auto stillWanted = [this](std::int64_t) {
            if (!Wanted())
                throw TNotWanted();
        };
        if (split_.source.CopyRangeTo(piece.Stream(), offset, length, buffer.data(), Blockgroesse, stillWanted) < length)
            throw EReadError(split_.names.Source(), TUrsache::Veraendert); // cut short since it was opened
        // The bytes on the disk before they count as done.
        piece.Stream().AwaitWritten(0, length);
        if (split_.SyncedEach())
            piece.Stream().Sync();
        piece.Complete();
        piece.Release(); // the run removes it, or puts it in place
        return length;
    }

    void Done(std::int64_t bytes)
    {
        const std::lock_guard lock(mutex_);
        done_ += bytes;
        changed_.notify_one();
    }

    // The lowest number that failed names the failure: the one piece after the other meets first.
    void Failed(int number, std::exception_ptr failure)
    {
        const std::lock_guard lock(mutex_);
        if (!failure_ || number < failedNumber_) {
            failedNumber_ = number;
            failure_ = std::move(failure);
        }
        failed_ = true;
    }

    // Tells the meter of the bytes done until every thread has ended; the meter raises
    // EAbgebrochen when its Progress asks to stop.
    void Report(TWorkMeter& meter)
    {
        std::int64_t told = 0;
        std::unique_lock lock(mutex_);
        for (;;) {
            changed_.wait(lock, [&] { return done_ != told || running_ == 0; });
            if (done_ == told)
                return;
            const std::int64_t done = done_;
            lock.unlock();
            meter(done - told);
            told = done;
            lock.lock();
        }
    }

    const TSplit& split_;
    std::atomic<int> next_{0};
    std::atomic<bool> stopped_{false};
    std::atomic<bool> failed_{false};
    std::mutex mutex_;
    std::condition_variable changed_;
    std::int64_t done_ = 0;       // bytes on the disk, by all threads, under mutex_
    int running_ = 0;             // threads still at work, under mutex_
    int failedNumber_ = 0;        // under mutex_
    std::exception_ptr failure_; // under mutex_
};

// Puts the complete temporaries in the places of their pieces, from the highest number down
// to 000, so that a set whose 000 is new is new as a whole. No split or join of this directory
// comes in between; a stop while waiting for them still counts.
void PutInPlace(TDirectory& directory, const TFileStream& source, const TSplit& split, TWorkMeter& meter,
                int threads)
{
    directory.Lock(TDirectory::Exclusive, [&] { meter.Check(); });
    CheckPieceNames(source, split.names, split.count); // a name taken meanwhile
    TReplacement replacement(directory);
    for (int number = split.count - 1; number >= 0; --number)
        replacement.Put(split.names.Temporary(number), split.names.Piece(number), split.names.Piece(number));
    replacement.Commit(threads);
}

// The cores this process may run on, which may be fewer than the machine's.
int Cores()
{
    const int machine = static_cast<int>(std::thread::hardware_concurrency());
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    const int own = sched_getaffinity(0, sizeof allowed, &allowed) == 0 ? CPU_COUNT(&allowed) : machine;
    return std::max(1, machine > 0 ? std::min(machine, own) : own);
}

// How many more files this process may open now; many where that cannot be told.
int FreeDescriptors()
{
    rlimit limit {};
    DIR* open = opendir("/proc/self/fd");
    if (!open || getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
        if (open)
            closedir(open);
        return MostSplitThreads + 1;
    }
    int used = -1; // the listing's own
    while (const dirent* entry = readdir(open))
        used += entry->d_name[0] != '.';
    closedir(open);
    return static_cast<int>(std::min<rlim_t>(limit.rlim_cur, MostSplitThreads + 1 + used)) - used;
}

} // namespace

std::string Erweiterung(const std::string& path, int number)
{
    const auto stem = Stem(path);
    const std::string prefix = stem ? std::string(*stem) : path + '.';
    char digits[16];
    std::snprintf(digits, sizeof digits, "%03d", number);
    return prefix + digits;
}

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
    CheckPieceNames(source, names, count);
    TDirectory directory(names.Directory());
    if (threads == ThreadsByMachine)
        threads = SplitThreads(count);
    // Each thread holds one piece open; one to spare, for the directory's lock.
    threads = std::clamp(std::min(threads, FreeDescriptors() - 1), 1, count);
    RemoveLeftovers(directory, names, threads);

    const TSplit split{source, names, size, count};
    TWorkMeter meter(progress, size);
    TPieceWriters writers(split);
    writers.Run(threads, meter);
    try {
        if (!split.SyncedEach())
            directory.SyncFileSystem();
        PutInPlace(directory, source, split, meter, threads);
    } catch (...) {
        writers.RemoveTemporaries(threads);
        throw;
    }
}

} // namespace brixelon
