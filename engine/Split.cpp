#include "engine/Split.h"

#include "engine/FileStream.h"
#include "engine/PartialFile.h"
#include "engine/SplitThreads.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <functional>
#include <mutex>
#include <sched.h>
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

// Looks at every name this split will write, before it writes any. A source named like one of
// its own pieces would be written over, or the split would fail there after it had replaced
// the pieces before: it is refused. Tells whether any of the names is taken at all, by a file
// to be written over, a directory or a link.
bool PieceNamesTaken(const TFileStream& source, const std::string& path, int count)
{
    struct stat own {};
    if (fstat(source.Handle(), &own) != 0)
        throw EReadError(path, errno);
    bool taken = false;
    for (int number = 0; number < count; ++number) {
        const std::string piece = Erweiterung(path, number);
        struct stat other {};
        const bool exists = lstat(piece.c_str(), &other) == 0;
        if (piece == path || (exists && other.st_dev == own.st_dev && other.st_ino == own.st_ino))
            throw EFCreateError(piece, TUrsache::QuelleIstTeil);
        taken = taken || exists || errno != ENOENT;
    }
    return taken;
}

// One split: the source, its size as taken at the open, and the number of its pieces.
struct TSplit {
    const TFileStream& source;
    const std::string& path;
    std::int64_t size;
    int count;
};

// Creates piece `number`, fills it from its own place in the source and completes it; a
// piece that fails is removed.
void WritePiece(const TSplit& split, int number, TFileMode mode, std::vector<char>& buffer,
                const TFileStream::StepDone& stepDone)
{
    const std::int64_t offset = number * VollesTeil;
    const std::int64_t length = std::min(VollesTeil, split.size - offset);
    TPartialFile piece(Erweiterung(split.path, number), mode);
    if (split.source.CopyRangeTo(piece.Stream(), offset, length, buffer.data(), Blockgroesse, stepDone) < length)
        throw EReadError(split.path, TUrsache::Veraendert); // cut short since it was opened
    piece.Complete();
}

// The pieces this split has completed, so that those a stop or a failure leaves behind can be
// removed again: a partial set must not be joined by mistake. Each number is added by one
// thread only.
class TWrittenPieces {
public:
    TWrittenPieces(const std::string& path, int count) : path_(path), written_(static_cast<std::size_t>(count)) {}
    void Add(int number) { written_[static_cast<std::size_t>(number)] = true; }
    void RemoveFrom(int first)
    {
        for (std::size_t number = static_cast<std::size_t>(first); number < written_.size(); ++number) {
            if (written_[number])
                unlink(Erweiterung(path_, static_cast<int>(number)).c_str());
            written_[number] = false;
        }
    }

private:
    const std::string& path_;
    std::vector<char> written_;
};

void WriteInOrder(const TSplit& split, TWorkMeter& meter, TWrittenPieces& written)
{
    std::vector<char> buffer(Blockgroesse);
    for (int number = 0; number < split.count; ++number) {
        WritePiece(split, number, TFileMode::Create, buffer, std::ref(meter));
        written.Add(number);
    }
}

// Threads that each take the next piece not yet taken, so that pieces are begun in number
// order. After a failure only the pieces below the failed one are still wanted: what is left
// is then a state that writing one piece after the other could have left. The calling thread
// tells the Progress, so that it is never called from two threads.
class TPieceWriters {
public:
    TPieceWriters(const TSplit& split, TWrittenPieces& written) : split_(split), written_(written) {}

    void Run(int threads, TWorkMeter& meter)
    {
        std::vector<std::thread> workers;
        try {
            running_ = threads;
            for (int i = 0; i < threads; ++i)
                workers.emplace_back([this] { Work(); });
            Report(meter);
        } catch (...) {
            stopped_ = true;
            for (std::thread& worker : workers)
                worker.join();
            written_.RemoveFrom(0);
            throw;
        }
        for (std::thread& worker : workers)
            worker.join();
        if (failure_) {
            written_.RemoveFrom(failed_ + 1);
            std::rethrow_exception(failure_);
        }
    }

private:
    // A piece given up because it is no longer wanted.
    struct TNotWanted {};

    bool Wanted(int number) const { return !stopped_ && number < failed_; }

    void Work()
    {
        std::vector<char> buffer(Blockgroesse);
        for (int number; (number = next_++) < split_.count && Wanted(number);) {
            try {
                // Every name was free when the split began; one taken since is not written over.
                WritePiece(split_, number, TFileMode::CreateNew, buffer, [&](std::int64_t bytes) {
                    if (!Wanted(number))
                        throw TNotWanted();
                    Done(bytes);
                });
                written_.Add(number);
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

    void Done(std::int64_t bytes)
    {
        const std::lock_guard lock(mutex_);
        done_ += bytes;
        changed_.notify_one();
    }

    void Failed(int number, std::exception_ptr failure)
    {
        const std::lock_guard lock(mutex_);
        if (number < failed_) {
            failed_ = number;
            failure_ = std::move(failure);
        }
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
    TWrittenPieces& written_;
    std::atomic<int> next_{0};
    std::atomic<bool> stopped_{false};
    std::atomic<int> failed_{split_.count}; // the lowest number that failed; count while none has
    std::mutex mutex_;
    std::condition_variable changed_;
    std::int64_t done_ = 0;       // bytes copied by all threads, under mutex_
    int running_ = 0;             // under mutex_
    std::exception_ptr failure_; // of piece failed_, under mutex_
};

// The cores this process may run on, which may be fewer than the machine's.
int Cores()
{
    const int machine = static_cast<int>(std::thread::hardware_concurrency());
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    const int own = sched_getaffinity(0, sizeof allowed, &allowed) == 0 ? CPU_COUNT(&allowed) : machine;
    return std::max(1, machine > 0 ? std::min(machine, own) : own);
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
    const bool namesTaken = PieceNamesTaken(source, path, count);
    if (threads == ThreadsByMachine)
        threads = SplitThreads(count);
    threads = std::min(threads, count);

    const TSplit split{source, path, size, count};
    TWorkMeter meter(progress, size);
    TWrittenPieces written(path, count);
    try {
        // An existing file at a piece name is written over in its turn and not before, so that
        // a failure before it leaves it as it was.
        if (threads > 1 && !namesTaken)
            TPieceWriters(split, written).Run(threads, meter);
        else
            WriteInOrder(split, meter, written);
    } catch (const EAbgebrochen&) {
        written.RemoveFrom(0);
        throw;
    }
}

} // namespace brixelon
