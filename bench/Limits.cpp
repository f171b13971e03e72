#include "bench/Limits.h"

#include "bench/Files.h"
#include "engine/Names.h"
#include "engine/SplitThreads.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <exception>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <optional>
#include <sys/mman.h>
#include <sys/sendfile.h>
#include <thread>
#include <unistd.h>

namespace bench {

namespace {

constexpr std::int64_t Page = 4096;

// Runs `work` in `threads` threads at once; the first failure is raised once all have ended.
void RunThreads(int threads, const std::function<void()>& work)
{
    std::mutex guard;
    std::exception_ptr failure;
    std::vector<std::thread> workers;
    for (int i = 0; i < threads; ++i)
        workers.emplace_back([&] {
            try {
                work();
            } catch (...) {
                const std::lock_guard lock(guard);
                if (!failure)
                    failure = std::current_exception();
            }
        });
    for (std::thread& worker : workers)
        worker.join();
    if (failure)
        std::rethrow_exception(failure);
}

// The pages of `fd` that hold its bytes [offset, offset + length), mapped for as long as it lives.
class Window {
public:
    Window(int fd, std::int64_t offset, std::int64_t length, int protection, const fs::path& path)
        : skip_(offset % Page), length_(static_cast<std::size_t>(length + skip_))
    {
        at_ = mmap(nullptr, length_, protection, MAP_SHARED, fd, offset - skip_);
        if (at_ == MAP_FAILED)
            FailOn("cannot map", path);
    }
    ~Window() { munmap(at_, length_); }
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;
    char* Bytes() const { return static_cast<char*>(at_) + skip_; }

private:
    std::int64_t skip_;
    std::size_t length_;
    void* at_ = nullptr;
};

// Calls `step(done)`, which copies from the `done`th byte on and returns how many it copied,
// until `length` bytes are copied; 0 before them means the file ended early.
void CopyAll(std::int64_t length, const fs::path& path, const std::function<ssize_t(std::int64_t)>& step)
{
    for (std::int64_t done = 0; done < length;) {
        const ssize_t copied = step(done);
        if (copied < 0 && errno == EINTR)
            continue;
        if (copied < 0)
            FailOn("cannot copy", path);
        if (copied == 0)
            Fail(path.string() + " ended early");
        done += copied;
    }
}

void WriteAll(int fd, const char* bytes, std::int64_t length, std::int64_t offset, const fs::path& path)
{
    CopyAll(length, path, [&](std::int64_t done) {
        const auto count = static_cast<std::size_t>(length - done);
        return offset < 0 ? write(fd, bytes + done, count) : pwrite(fd, bytes + done, count, offset + done);
    });
}

// Copies `length` bytes from `offset` of `source` to the start of the piece `out`.
void CopyOut(int source, int out, std::int64_t offset, std::int64_t length, SplitCopy copy, const fs::path& piece)
{
    if (length == 0)
        return;
    switch (copy) {
    case SplitCopy::ReadAndWrite: {
        constexpr std::int64_t Buffer = 64 << 10;
        thread_local std::vector<char> buffer(Buffer);
        CopyAll(length, piece, [&](std::int64_t done) {
            const ssize_t got = pread(source, buffer.data(), static_cast<std::size_t>(std::min(Buffer, length - done)), offset + done);
            if (got > 0)
                WriteAll(out, buffer.data(), got, -1, piece);
            return got;
        });
        return;
    }
    case SplitCopy::KernelCopy:
        CopyAll(length, piece, [&](std::int64_t done) {
            loff_t at = offset + done;
            return copy_file_range(source, &at, out, nullptr, static_cast<std::size_t>(length - done), 0);
        });
        return;
    case SplitCopy::SendFile:
        CopyAll(length, piece, [&](std::int64_t done) {
            off_t at = offset + done;
            return sendfile(out, source, &at, static_cast<std::size_t>(length - done));
        });
        return;
    case SplitCopy::WriteFromMapping: {
        const Window from(source, offset, length, PROT_READ, piece);
        WriteAll(out, from.Bytes(), length, -1, piece);
        return;
    }
    case SplitCopy::ReadIntoMapping: {
        if (fallocate(out, 0, 0, length) != 0)
            FailOn("cannot allocate", piece);
        const Window into(out, 0, length, PROT_READ | PROT_WRITE, piece);
        CopyAll(length, piece, [&](std::int64_t done) {
            return pread(source, into.Bytes() + done, static_cast<std::size_t>(length - done), offset + done);
        });
        return;
    }
    }
}

// Copies all `length` bytes of the piece `in` to `offset` in the target `out`, whose bytes from
// there on are mapped at `into` for a way that copies into a mapping.
void CopyIn(int in, int out, char* into, std::int64_t offset, std::int64_t length, JoinWay::Copy copy,
            const fs::path& piece)
{
    switch (copy) {
    case JoinWay::Copy::ReadAndWrite: {
        // Measured on ext4 with 1 GiB from 4 threads: 0.29 s, against 0.32 s for 128 KiB; on
        // tmpfs alike.
        constexpr std::int64_t Buffer = 1 << 20;
        thread_local std::vector<char> buffer(Buffer);
        CopyAll(length, piece, [&](std::int64_t done) {
            const ssize_t got = pread(in, buffer.data(), static_cast<std::size_t>(std::min(Buffer, length - done)), done);
            if (got > 0)
                WriteAll(out, buffer.data(), got, offset + done, piece);
            return got;
        });
        return;
    }
    case JoinWay::Copy::ReadIntoMapping:
        CopyAll(length, piece, [&](std::int64_t done) {
            return read(in, into + done, static_cast<std::size_t>(length - done));
        });
        return;
    case JoinWay::Copy::KernelCopy:
        CopyAll(length, piece, [&](std::int64_t done) {
            loff_t at = offset + done;
            return copy_file_range(in, nullptr, out, &at, static_cast<std::size_t>(length - done), 0);
        });
        return;
    }
}

// Where each piece goes in the joined file.
struct JoinPlan {
    const std::vector<fs::path>& pieces;
    std::vector<std::int64_t> sizes, offsets;
    std::int64_t total = 0;

    explicit JoinPlan(const std::vector<fs::path>& all) : pieces(all)
    {
        for (const fs::path& piece : pieces) {
            offsets.push_back(total);
            sizes.push_back(static_cast<std::int64_t>(fs::file_size(piece)));
            total += sizes.back();
        }
    }
};

// A mapping costs its set-up and, at its end, the flush of the other threads' views of it:
// measured with 1 GiB from 12 threads on tmpfs, a mapping for each piece took 0.18 s to copy,
// one for 24 pieces (about 32 MiB) 0.10 s.
constexpr std::size_t PiecesPerWindow = 24;

// Copies pieces [first, end) into `out`, and starts writing them to the disk: left all to the
// sync at the end, writing 1 GiB there took 0.3 s on ext4 after the copy instead of beside it.
void CopyUnit(const JoinPlan& plan, std::size_t first, std::size_t end, int out, JoinWay::Copy copy,
              const fs::path& target)
{
    const std::int64_t start = plan.offsets[first];
    const std::int64_t length = plan.offsets[end - 1] + plan.sizes[end - 1] - start;
    if (length == 0)
        return;
    std::optional<Window> window;
    if (copy == JoinWay::Copy::ReadIntoMapping)
        window.emplace(out, start, length, PROT_READ | PROT_WRITE, target);
    for (std::size_t n = first; n < end; ++n) {
        const Fd in(open(plan.pieces[n].c_str(), O_RDONLY | O_CLOEXEC), plan.pieces[n]);
        CopyIn(in, out, window ? window->Bytes() + (plan.offsets[n] - start) : nullptr, plan.offsets[n], plan.sizes[n],
               copy, plan.pieces[n]);
    }
    window.reset(); // its dirty pages are the file's from here on
    if (sync_file_range(out, start, length, SYNC_FILE_RANGE_WRITE) != 0)
        FailOn("cannot write", target);
}

void SyncDirectory(const fs::path& dir)
{
    const Fd fd(open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC), dir);
    if (fsync(fd) != 0)
        FailOn("cannot sync", dir);
}

} // namespace

std::string Name(SplitCopy copy)
{
    switch (copy) {
    case SplitCopy::ReadAndWrite: return "pread()+write() 64 KiB";
    case SplitCopy::KernelCopy: return "copy_file_range";
    case SplitCopy::SendFile: return "sendfile";
    case SplitCopy::WriteFromMapping: return "write() from a mapping";
    case SplitCopy::ReadIntoMapping: return "pread() into a mapping";
    }
    return "";
}

void LimitSplit(const fs::path& source, const fs::path& dir, const std::string& stem, int threads, SplitCopy copy)
{
    const Fd in(open(source.c_str(), O_RDONLY | O_CLOEXEC), source);
    const auto size = static_cast<std::int64_t>(fs::file_size(source));
    const std::int64_t piece = brixelon::PieceSize;
    const int count = size == 0 ? 1 : static_cast<int>((size + piece - 1) / piece);
    const bool syncEach = count < brixelon::ParallelFromPieces;
    std::atomic<int> next{0};
    RunThreads(std::min(threads, count), [&] {
        for (int n; (n = next++) < count;) {
            char digits[16];
            std::snprintf(digits, sizeof digits, "%03d", n);
            const fs::path path = dir / (stem + digits);
            const Fd out(open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644), path);
            const std::int64_t offset = n * piece;
            const std::int64_t length = std::min(piece, size - offset);
            CopyOut(in, out, offset, length, copy, path);
            constexpr unsigned all = SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER;
            if ((length > 0 && sync_file_range(out, 0, length, all) != 0) || (syncEach && fdatasync(out) != 0))
                FailOn("cannot sync", path);
        }
    });
    const Fd dirFd(open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC), dir);
    if ((!syncEach && syncfs(dirFd) != 0) || fsync(dirFd) != 0)
        FailOn("cannot sync", dir);
}

std::vector<JoinWay> JoinWays()
{
    std::vector<JoinWay> ways;
    for (const JoinWay::Copy copy : {JoinWay::Copy::ReadAndWrite, JoinWay::Copy::ReadIntoMapping, JoinWay::Copy::KernelCopy})
        for (const int threads : {1, 4, 8, 12})
            ways.push_back({copy, threads});
    return ways;
}

std::string Name(JoinWay way)
{
    const char* copy = way.copy == JoinWay::Copy::ReadAndWrite      ? "pread()+pwrite() 1 MiB"
                       : way.copy == JoinWay::Copy::ReadIntoMapping ? "read() into a mapping"
                                                                    : "copy_file_range";
    return std::string(copy) + ", " + std::to_string(way.threads) + (way.threads == 1 ? " thread" : " threads");
}

void LimitJoin(const std::vector<fs::path>& pieces, const fs::path& target, JoinWay way)
{
    const JoinPlan plan(pieces);
    const fs::path dir = target.parent_path();
    const Fd out(open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0644), dir);
    if (plan.total > 0 && fallocate(out, 0, 0, plan.total) != 0)
        FailOn("cannot allocate", target);
    const std::size_t perUnit = way.copy == JoinWay::Copy::ReadIntoMapping ? PiecesPerWindow : 1;
    const std::size_t units = (pieces.size() + perUnit - 1) / perUnit;
    std::atomic<std::size_t> next{0};
    RunThreads(static_cast<int>(std::min(static_cast<std::size_t>(way.threads), units)), [&] {
        for (std::size_t unit; (unit = next++) < units;)
            CopyUnit(plan, unit * perUnit, std::min(pieces.size(), (unit + 1) * perUnit), out, way.copy, target);
    });
    if (fdatasync(out) != 0)
        FailOn("cannot sync", target);
    std::string name = ".";
    name += target.filename().string();
    const fs::path hidden = dir / (name + ".limit");
    const std::string self = "/proc/self/fd/" + std::to_string(static_cast<int>(out));
    if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, hidden.c_str(), AT_SYMLINK_FOLLOW) != 0)
        FailOn("cannot link", hidden);
    if (rename(hidden.c_str(), target.c_str()) != 0)
        FailOn("cannot rename", hidden);
    SyncDirectory(dir);
}

} // namespace bench
