// Measures Brixelon's split and join against GNU split, cat and cp on the same source.
// Run through ./scripts/bench; see Usage() for the options.

#include "engine/FileStream.h"
#include "engine/Join.h"
#include "engine/Split.h"
#include "engine/SplitThreads.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <atomic>
#include <sys/mman.h>
#include <map>
#include <sched.h>
#include <set>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::int64_t MiB = 1024 * 1024;
// GNU split with -a 3 stops at piece 999.
constexpr int MaxMib = static_cast<int>(1000 * brixelon::PieceSize / MiB);
// The start-up is short and jittery: many runs.
constexpr int StartupPairs = 1000;
// As a shell loop over a directory of small files would run the command.
constexpr int SmallFiles = 1000;
constexpr int SmallFileSize = 1024;

[[noreturn]] void Fail(const std::string& what)
{
    throw std::runtime_error(what);
}

struct Options {
    int mib = 1024;
    int runs = 7;
    std::string dir = "/dev/shm";
    int threads = brixelon::ThreadsByMachine;
    std::string only; // "split", "join", "startup" or "small": that figure alone
    int stopGib = 0;  // the stop of a split of so many GiB, instead of the pairs
};

void Usage()
{
    std::printf("usage: brixelon_bench [--mib N] [--runs R] [--dir DIR] [--threads T]\n"
                "                      [--only split|join|startup|small] [--stop GIB]\n"
                "  --mib N   source size in MiB, 1..%d (default 1024)\n"
                "  --runs R  timed runs of each operation (default 7)\n"
                "  --dir DIR where the scratch directory goes (default /dev/shm, tmpfs;\n"
                "            e.g. /var/tmp for a disk)\n"
                "  --threads T  threads of the split, 1 writing the pieces one after the\n"
                "            other; runs the engine in this process instead of the program\n"
                "            (default: the program, with as many as it chooses)\n"
                "  --only O  the pairs of brixelon's split or join alone; or the start-up\n"
                "            (%d runs of --version in pairs), or %d splits of %d-byte files\n"
                "            in a loop (R runs)\n"
                "  --stop G  how long brixelon takes to end once a split of a G GiB file\n"
                "            has run for a while and receives SIGTERM (R times), instead\n"
                "            of the pairs\n",
                MaxMib, StartupPairs, SmallFiles, SmallFileSize);
}

int Number(const char* text, int min, int max, const char* option)
{
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || value < min || value > max)
        Fail(std::string(option) + " wants a number from " + std::to_string(min) + " to " +
             std::to_string(max) + ", not '" + text + "'");
    return static_cast<int>(value);
}

Options Parse(int argc, char** argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "-h" || arg == "--help") {
            Usage();
            std::exit(0);
        }
        if (i + 1 >= argc)
            Fail("unknown option or missing value: " + arg);
        if (arg == "--mib")
            options.mib = Number(argv[++i], 1, MaxMib, "--mib");
        else if (arg == "--runs")
            options.runs = Number(argv[++i], 1, 1000, "--runs");
        else if (arg == "--dir")
            options.dir = argv[++i];
        else if (arg == "--only" && std::set<std::string>{"split", "join", "startup", "small"}.contains(argv[i + 1]))
            options.only = argv[++i];
        else if (arg == "--threads")
            options.threads = Number(argv[++i], 1, 256, "--threads");
        else if (arg == "--stop")
            options.stopGib = Number(argv[++i], 1, 1024, "--stop");
        else
            Fail("unknown option: " + arg);
    }
    return options;
}

std::string FileSystemName(const std::string& path)
{
    struct statfs info {};
    if (statfs(path.c_str(), &info) != 0)
        return "?";
    switch (static_cast<unsigned long>(info.f_type)) {
    case 0x01021994: return "tmpfs";
    case 0xEF53: return "ext2/3/4";
    case 0x58465342: return "xfs";
    case 0x9123683E: return "btrfs";
    case 0x794C7630: return "overlayfs";
    default: {
        char hex[32];
        std::snprintf(hex, sizeof hex, "fs 0x%lx", static_cast<unsigned long>(info.f_type));
        return hex;
    }
    }
}

// Removed again however the benchmark ends, so that a failure leaves no gigabytes behind.
struct ScratchDir {
    fs::path path;
    explicit ScratchDir(const std::string& base)
    {
        std::string pattern = (fs::path(base) / "brixelon-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            Fail("cannot create a directory in " + base + ": " + std::strerror(errno));
        path = pattern;
    }
    ~ScratchDir()
    {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

// splitmix64 with a fixed seed: incompressible is all the data has to be, and it makes a
// gigabyte in about a second.
void WriteRandomFile(const fs::path& path, std::int64_t size)
{
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        Fail("cannot create " + path.string());
    std::uint64_t state = 0x9E3779B97F4A7C15u;
    std::vector<std::uint64_t> block(8192); // small, so the peak RSS stays the engine's
    for (std::int64_t left = size; left > 0;) {
        for (auto& word : block) { // splitmix64
            std::uint64_t z = (state += 0x9E3779B97F4A7C15u);
            z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
            z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
            word = z ^ (z >> 31);
        }
        const auto count = static_cast<std::size_t>(
            std::min<std::int64_t>(left, static_cast<std::int64_t>(block.size() * 8)));
        if (write(fd, block.data(), count) != static_cast<ssize_t>(count))
            Fail("cannot write " + path.string());
        left -= static_cast<std::int64_t>(count);
    }
    if (close(fd) != 0)
        Fail("cannot write " + path.string());
}

fs::path WriteEmpty(const fs::path& path)
{
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || close(fd) != 0)
        Fail("cannot create " + path.string());
    return path;
}

// The pieces in `dir` named `stem` + digits, in name order (which is number order below 1000).
std::vector<std::string> Pieces(const fs::path& dir, const std::string& stem)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (name.size() > stem.size() && name.starts_with(stem) &&
            name.find_first_not_of("0123456789", stem.size()) == std::string::npos)
            names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

void RemovePieces(const fs::path& dir, const std::string& stem)
{
    for (const std::string& name : Pieces(dir, stem))
        fs::remove(dir / name);
}

double Seconds(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The largest peak RSS of each command run, by its program's name, from wait4: RUSAGE_CHILDREN
// would also count what ran in this process before an exec (the build in scripts/bench).
// Linux counts in a spawned child the memory it shares with this process until its exec, so it
// is never below ours.
std::map<std::string, long> childPeakRssKiB;

// Wall time of the command alone: from the spawn to its exit, stdout going to `out` if given.
double TimeCommand(const std::vector<std::string>& args, const fs::path& out = {})
{
    std::vector<char*> argv;
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!out.empty())
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);

    const auto start = Clock::now();
    pid_t pid = 0;
    const int error = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0)
        Fail("cannot start " + args[0] + ": " + std::strerror(error));
    int status = 0;
    struct rusage usage {};
    while (wait4(pid, &status, 0, &usage) < 0)
        if (errno != EINTR)
            Fail("wait4: " + std::string(std::strerror(errno)));
    const double seconds = Seconds(start);
    long& peak = childPeakRssKiB[fs::path(args[0]).filename().string()];
    peak = std::max(peak, usage.ru_maxrss);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        Fail(args[0] + " failed (status " + std::to_string(status) + ")");
    return seconds;
}

template <typename F>
double Time(F&& f)
{
    const auto start = Clock::now();
    f();
    return Seconds(start);
}

void ExpectSameBytes(const fs::path& a, const fs::path& b)
{
    if (!fs::exists(a) || !fs::exists(b))
        Fail("missing: " + (fs::exists(a) ? b : a).string());
    if (fs::file_size(a) != fs::file_size(b))
        Fail(a.string() + " holds " + std::to_string(fs::file_size(a)) + " bytes, " + b.string() +
             " " + std::to_string(fs::file_size(b)));
    const int fa = open(a.c_str(), O_RDONLY | O_CLOEXEC);
    const int fb = open(b.c_str(), O_RDONLY | O_CLOEXEC);
    if (fa < 0 || fb < 0)
        Fail("cannot open " + (fa < 0 ? a : b).string());
    // Small, as this process's peak RSS is the floor of every later child's figure.
    std::vector<char> ba(1 << 16), bb(1 << 16);
    for (std::int64_t offset = 0;;) {
        const ssize_t na = read(fa, ba.data(), ba.size());
        const ssize_t nb = read(fb, bb.data(), bb.size());
        if (na < 0 || nb < 0 || na != nb)
            Fail("cannot read " + a.string() + " and " + b.string() + " alike");
        if (na == 0)
            break;
        if (std::memcmp(ba.data(), bb.data(), static_cast<std::size_t>(na)) != 0)
            Fail(a.string() + " and " + b.string() + " differ within bytes " +
                 std::to_string(offset) + ".." + std::to_string(offset + na));
        offset += na;
    }
    close(fa);
    close(fb);
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

long PeakRssKiB()
{
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss; // KiB on Linux
}

int AllowedCores()
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    return sched_getaffinity(0, sizeof allowed, &allowed) == 0 ? CPU_COUNT(&allowed) : 0;
}

// The fastest plain way to write the same pieces, with the same durability as brixelon's split
// (each piece's bytes on the disk, then one sync of the file system from 8 pieces on, else one
// for each piece), but nothing else: no temporary names, no renames, no checks, no progress.
// Three ways to copy, chosen by measurement for the file system at hand.
enum class LimitCopy { KernelCopy, WriteFromMapping, ReadAndWrite };
constexpr LimitCopy LimitCopies[] = {LimitCopy::KernelCopy, LimitCopy::WriteFromMapping, LimitCopy::ReadAndWrite};

const char* Name(LimitCopy copy)
{
    switch (copy) {
    case LimitCopy::KernelCopy: return "copy_file_range";
    case LimitCopy::WriteFromMapping: return "write() from a mapping of the piece";
    case LimitCopy::ReadAndWrite: return "pread() and write() of 64 KiB";
    }
    return "";
}

// Writes `length` bytes from `offset` of `fd` to `out`; false on a failure.
bool CopyPiece(int fd, int out, std::int64_t offset, std::int64_t length, LimitCopy copy)
{
    constexpr std::int64_t Buffer = 64 << 10;
    thread_local std::vector<char> buffer(Buffer);
    const std::int64_t page = offset & ~std::int64_t{4095};
    void* mapped = nullptr;
    if (copy == LimitCopy::WriteFromMapping && length > 0) {
        mapped = mmap(nullptr, static_cast<std::size_t>(length + offset - page), PROT_READ, MAP_SHARED, fd, page);
        if (mapped == MAP_FAILED)
            return false;
    }
    loff_t at = offset;
    std::int64_t left = length;
    while (left > 0) {
        ssize_t done = 0;
        if (copy == LimitCopy::KernelCopy) {
            done = copy_file_range(fd, &at, out, nullptr, static_cast<std::size_t>(left), 0);
        } else if (mapped) {
            done = write(out, static_cast<const char*>(mapped) + (at - page), static_cast<std::size_t>(left));
            at += done > 0 ? done : 0;
        } else {
            const ssize_t got = pread(fd, buffer.data(), static_cast<std::size_t>(std::min(left, Buffer)), at);
            done = got > 0 && write(out, buffer.data(), static_cast<std::size_t>(got)) == got ? got : -1;
            at += done > 0 ? done : 0;
        }
        if (done <= 0)
            break;
        left -= done;
    }
    if (mapped)
        munmap(mapped, static_cast<std::size_t>(length + offset - page));
    return left == 0;
}

void LimitSplit(const fs::path& source, const fs::path& dir, const std::string& stem, int threads, LimitCopy copy)
{
    const int fd = open(source.c_str(), O_RDONLY | O_CLOEXEC);
    const off_t size = fd < 0 ? -1 : lseek(fd, 0, SEEK_END);
    if (size < 0)
        Fail("cannot open " + source.string());
    const std::int64_t piece = brixelon::PieceSize;
    const int count = size == 0 ? 1 : static_cast<int>((size + piece - 1) / piece);
    const bool syncEach = count < brixelon::ParallelFromPieces;
    std::atomic<int> next{0};
    std::atomic<bool> failed{false};
    const auto work = [&] {
        for (int n; (n = next++) < count;) {
            char name[32];
            std::snprintf(name, sizeof name, "%03d", n);
            const int out = open((dir / (stem + name)).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            const std::int64_t offset = n * piece;
            const std::int64_t length = std::min<std::int64_t>(piece, size - offset);
            constexpr unsigned all = SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER;
            if (out < 0 || !CopyPiece(fd, out, offset, length, copy) ||
                (length > 0 && sync_file_range(out, 0, length, all) != 0) || (syncEach && fdatasync(out) != 0) ||
                close(out) != 0)
                failed = true;
        }
    };
    std::vector<std::thread> workers;
    for (int i = 0; i < threads; ++i)
        workers.emplace_back(work);
    for (std::thread& worker : workers)
        worker.join();
    const int dirFd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (failed || dirFd < 0 || (!syncEach && syncfs(dirFd) != 0) || fsync(dirFd) != 0 || close(fd) != 0 || close(dirFd) != 0)
        Fail("the plain split in " + dir.string() + " failed");
}

// Wall time of `work` run in a process of its own, as a program of its own would run it: its
// threads and buffers leave this process's memory, and so the peaks read of later programs, as
// they were.
double TimeInChild(const std::function<void()>& work)
{
    const auto start = Clock::now();
    const pid_t pid = fork();
    if (pid < 0)
        Fail("fork: " + std::string(std::strerror(errno)));
    if (pid == 0) {
        try {
            work();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "brixelon_bench: FAILED: %s\n", e.what());
            _exit(1);
        }
        _exit(0);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            Fail("waitpid: " + std::string(std::strerror(errno)));
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        Fail("the plain split failed");
    return Seconds(start);
}

// The fastest way to copy on this file system, by a few runs of each.
LimitCopy FastestLimitCopy(const fs::path& source, const fs::path& dir, const std::string& stem, int threads)
{
    std::map<LimitCopy, std::vector<double>> times;
    for (int round = 0; round < 3; ++round)
        for (const LimitCopy copy : LimitCopies) {
            RemovePieces(dir, stem);
            sync();
            times[copy].push_back(TimeInChild([&] { LimitSplit(source, dir, stem, threads, copy); }));
        }
    RemovePieces(dir, stem);
    LimitCopy fastest = LimitCopy::KernelCopy;
    std::printf("the limit's ways to copy (medians of 3):");
    for (const LimitCopy copy : LimitCopies) {
        std::printf(" %s %.3f s;", Name(copy), Median(times[copy]));
        if (Median(times[copy]) < Median(times[fastest]))
            fastest = copy;
    }
    std::printf("\nthe limit copies by %s\n\n", Name(fastest));
    return fastest;
}

// One side of a comparison: what makes room for its output, and what is timed.
struct Operation {
    std::string name;
    std::function<void()> clear;
    std::function<double()> timed;
    bool settled = true; // written back before each run; nothing to write back for the start-up
};

std::function<double()> InProcess(std::function<void()> work)
{
    return [work = std::move(work)] { return Time(work); };
}

std::function<double()> Command(std::vector<std::string> args, fs::path out = {})
{
    return [args = std::move(args), out = std::move(out)] { return TimeCommand(args, out); };
}

double TimedRun(const Operation& operation)
{
    // Everything written back before the timing starts, so one run's writeback is not charged
    // to the next.
    operation.clear();
    if (operation.settled)
        sync();
    return operation.timed();
}

struct PairTimes {
    std::vector<double> a, b, ratio;
};

// Runs a and b in turns, a first in even rounds and b first in odd ones, so that neither
// always meets the state the other leaves; round 0 is not counted: it also pays for the first
// touch of the memory the outputs land in, which in a fresh VM costs several times a later one.
PairTimes Alternate(const Operation& a, const Operation& b, int runs)
{
    PairTimes times;
    for (int round = 0; round <= runs; ++round) {
        const bool aFirst = round % 2 == 0;
        const double first = TimedRun(aFirst ? a : b);
        const double second = TimedRun(aFirst ? b : a);
        if (round == 0)
            continue;
        times.a.push_back(aFirst ? first : second);
        times.b.push_back(aFirst ? second : first);
        times.ratio.push_back(times.a.back() / times.b.back());
    }
    return times;
}

// "brixelon / PEER" and the median of the per-pair ratios, after the lines of a pair's two sides.
void PrintRatio(const Operation& a, const Operation& b, const PairTimes& t, int width)
{
    std::printf("  %-*s %10.2f   (median of per-pair ratios; min %.2f, max %.2f)\n\n", width,
                (a.name.substr(0, a.name.find(' ')) + " / " + b.name).c_str(), Median(t.ratio),
                *std::min_element(t.ratio.begin(), t.ratio.end()),
                *std::max_element(t.ratio.begin(), t.ratio.end()));
}

void PrintPair(const Operation& a, const Operation& b, const PairTimes& t, int mib)
{
    auto line = [mib](const std::string& name, const std::vector<double>& s) {
        std::printf("  %-16s %10.3f %10.0f %10.3f %10.3f\n", name.c_str(), Median(s), mib / Median(s),
                    *std::min_element(s.begin(), s.end()), *std::max_element(s.begin(), s.end()));
    };
    line(a.name, t.a);
    line(b.name, t.b);
    PrintRatio(a, b, t, 16);
}

int Run(const Options& options)
{
    const std::int64_t size = options.mib * MiB;
    const ScratchDir scratch(options.dir);
    const fs::path mine = scratch.path / "brixelon";
    const fs::path gnu = scratch.path / "gnu";
    fs::create_directory(mine);
    fs::create_directory(gnu);
    const fs::path source = mine / "data.bin";
    const fs::path joined = mine / "joined.bin";
    const fs::path catted = scratch.path / "cat.bin";
    const fs::path copied = scratch.path / "copy.bin";
    const std::string stem = "data.";

    // Source, three sets of pieces and three whole outputs.
    const fs::space_info space = fs::space(scratch.path);
    if (space.available < static_cast<std::uintmax_t>(size) * 7 + 64 * MiB)
        Fail(scratch.path.string() + " has " + std::to_string(space.available / MiB) +
             " MiB free, the benchmark needs about " + std::to_string(7 * options.mib) + " MiB");

    // The whole program, as a user runs it, unless a thread count is forced in the engine.
    const bool whole = options.threads == brixelon::ThreadsByMachine;
    const int pieceCount = static_cast<int>((size + brixelon::PieceSize - 1) / brixelon::PieceSize);
    const int threads = std::min(pieceCount, options.threads == brixelon::ThreadsByMachine
                                                 ? brixelon::SplitThreads(pieceCount)
                                                 : options.threads);
    WriteRandomFile(source, size);
    sync();
    const bool kernelCopy =
        brixelon::TFileStream(source.string(), brixelon::TFileMode::OpenRead).FasterCopyWay() == brixelon::TCopyWay::Kernel;
    std::printf("source %d MiB (%d pieces), %d runs (+1 warm-up), in %s (%s), brixelon %s\n"
                "cores: %u in the machine, %d this process may use; split threads: %d, copying by %s\n\n",
                options.mib, pieceCount, options.runs, scratch.path.c_str(), FileSystemName(scratch.path).c_str(),
                whole ? "as a whole process" : "in this process", std::thread::hardware_concurrency(), AllowedCores(),
                threads, kernelCopy ? "copy_file_range" : "pread() and write() of 64 KiB");
    std::fflush(stdout);
    const long rssBefore = PeakRssKiB();

    const Operation split{"brixelon split", [&] { RemovePieces(mine, stem); },
                          whole ? Command({BRIXELON_PROGRAM, "split", source.string()})
                                : InProcess([&] { brixelon::Aufteilen(source.string(), {}, options.threads); })};
    const Operation gnuSplit{"GNU split", [&] { RemovePieces(gnu, stem); },
                             Command({"split", "-b", std::to_string(brixelon::PieceSize), "-d", "-a", "3",
                                      source.string(), (gnu / stem).string()})};
    std::vector<std::string> pieces;
    const Operation join{"brixelon join", [&] { fs::remove(joined); pieces = Pieces(mine, stem); },
                         whole ? Command({BRIXELON_PROGRAM, "join", "-o", joined.string(), (mine / "data.000").string()})
                               : InProcess([&] {
                                     brixelon::Zusammenfuegen((mine / pieces.front()).string(), pieces, "joined.bin");
                                 })};
    std::vector<std::string> catArgs = {"cat"};
    const Operation cat{"cat", [&] {
                            fs::remove(catted);
                            catArgs.resize(1);
                            for (const std::string& name : Pieces(mine, stem))
                                catArgs.push_back((mine / name).string());
                        },
                        [&] { return TimeCommand(catArgs, catted); }};
    const Operation cp{"cp", [&] { fs::remove(copied); }, Command({"cp", source.string(), copied.string()})};
    // brixelon puts its results on the disk before it says done: these peers do the same.
    std::vector<std::string> syncPieces = {"sync"};
    for (int k = 0; k < pieceCount; ++k) {
        char name[16];
        std::snprintf(name, sizeof name, "%03d", k);
        syncPieces.push_back((gnu / (stem + name)).string());
    }
    const Operation gnuSplitSynced{"split + sync", gnuSplit.clear, [&] { return gnuSplit.timed() + TimeCommand(syncPieces); }};
    const Operation catSynced{"cat + sync", cat.clear, [&] { return cat.timed() + TimeCommand({"sync", catted.string()}); }};

    const fs::path plain = scratch.path / "limit";
    fs::create_directory(plain);
    const bool splits = options.only != "join";
    const LimitCopy limitCopy = splits ? FastestLimitCopy(source, plain, stem, threads) : LimitCopy::KernelCopy;
    const Operation limit{"limit",
                          [&] { RemovePieces(plain, stem); },
                          [&] { return TimeInChild([&] { LimitSplit(source, plain, stem, threads, limitCopy); }); }};

    std::printf("  %-16s %10s %10s %10s %10s\n", "operation", "median s", "MiB/s", "min s", "max s");
    const std::pair<const Operation*, const Operation*> pairs[] = {
        {&split, &limit}, {&split, &gnuSplit}, {&split, &gnuSplitSynced}, {&split, &cp},
        {&join, &cat},    {&join, &catSynced}, {&join, &cp}};
    const bool joins = options.only != "split";
    if (options.only == "join") // the pieces to join, and GNU's to check them against
        for (const Operation* operation : {&split, &gnuSplit})
            TimedRun(*operation);
    for (const auto& [a, b] : pairs)
        if (a->name == "brixelon " + options.only || options.only.empty())
            PrintPair(*a, *b, Alternate(*a, *b, options.runs), options.mib);
    const long rssAfter = PeakRssKiB();

    // Checked on the last run's outputs, after the peak RSS is read, so the compare buffers
    // do not show in it.
    pieces = Pieces(mine, stem);
    const std::vector<std::string> gnuPieces = Pieces(gnu, stem);
    if (pieces != gnuPieces)
        Fail("brixelon made " + std::to_string(pieces.size()) + " pieces, GNU split " +
             std::to_string(gnuPieces.size()) + " (or names differ)");
    for (const std::string& name : pieces)
        ExpectSameBytes(mine / name, gnu / name);
    if (joins) {
        ExpectSameBytes(joined, source);
        ExpectSameBytes(catted, source);
    }
    std::printf("checked: %zu pieces equal GNU split's byte for byte%s\n", pieces.size(),
                joins ? "; join and cat equal the source" : "");

    std::printf("\npeak RSS, this process (RUSAGE_SELF, KiB)\n"
                "  before the brixelon runs       %8ld\n"
                "  after all splits and joins     %8ld\n"
                "peak RSS of each program run (wait4, KiB)\n",
                rssBefore, rssAfter);
    for (const auto& [program, peak] : childPeakRssKiB)
        std::printf("  %-30s %8ld\n", program.c_str(), peak);
    return 0;
}

// The files in `dir` and below it: the pieces, wherever they wait.
std::size_t FilesBelow(const fs::path& dir)
{
    std::size_t files = 0;
    std::error_code ignored; // files come and go while they are counted
    for (auto entry = fs::recursive_directory_iterator(dir, ignored); entry != fs::recursive_directory_iterator();
         entry.increment(ignored))
        files += entry->is_regular_file(ignored);
    return files;
}

// How long the program takes to end once a split of a large file receives SIGTERM after it
// has written for a while: what the user waits for after "Abbrechen" or Ctrl+C.
int RunStop(const Options& options)
{
    const ScratchDir scratch(options.dir);
    const fs::path source = scratch.path / "gross.bin";
    // Sparse: reading it costs nothing, so the pieces are written as fast as the disk takes them.
    if (truncate(WriteEmpty(source).c_str(), std::int64_t{options.stopGib} << 30) != 0)
        Fail("cannot size " + source.string());
    std::printf("stop of a split of %d GiB in %s (%s), after 3 s of work; %d runs\n", options.stopGib,
                scratch.path.c_str(), FileSystemName(scratch.path).c_str(), options.runs);
    std::vector<double> stops;
    std::vector<std::size_t> written;
    for (int run = 0; run < options.runs; ++run) {
        sync();
        std::vector<char*> argv{const_cast<char*>(BRIXELON_PROGRAM), const_cast<char*>("split"),
                                const_cast<char*>(source.c_str()), nullptr};
        pid_t pid = 0;
        if (posix_spawn(&pid, BRIXELON_PROGRAM, nullptr, nullptr, argv.data(), environ) != 0)
            Fail("cannot start " BRIXELON_PROGRAM);
        std::this_thread::sleep_for(std::chrono::seconds(3));
        written.push_back(FilesBelow(scratch.path) - 1);
        const auto start = Clock::now();
        kill(pid, SIGTERM);
        int status = 0;
        while (waitpid(pid, &status, 0) < 0)
            if (errno != EINTR)
                Fail("waitpid");
        stops.push_back(Seconds(start));
        if (!WIFSIGNALED(status) || WTERMSIG(status) != SIGTERM)
            Fail("the split did not end by SIGTERM (status " + std::to_string(status) + ")");
        const std::size_t left = FilesBelow(scratch.path) - 1 +
                                 static_cast<std::size_t>(std::distance(fs::directory_iterator(scratch.path), fs::directory_iterator())) - 1;
        if (left != 0)
            Fail("the stopped split left " + std::to_string(left) + " files");
    }
    std::printf("  pieces written when stopped: median %zu\n", written[written.size() / 2]);
    std::printf("  time to end: median %.3f s, min %.3f s, max %.3f s\n", Median(stops),
                *std::min_element(stops.begin(), stops.end()), *std::max_element(stops.begin(), stops.end()));
    return 0;
}

// A pair of short operations in milliseconds; `what` is what each run does.
void PrintMilliseconds(const char* what, const Operation& a, const Operation& b, const PairTimes& t)
{
    constexpr int width = 24;
    std::printf("  %-*s %10s %10s %10s   (%s)\n", width, "operation", "median ms", "min ms", "max ms", what);
    for (const auto& [name, s] : {std::pair{a.name, t.a}, std::pair{b.name, t.b}})
        std::printf("  %-*s %10.3f %10.3f %10.3f\n", width, name.c_str(), 1000 * Median(s),
                    1000 * *std::min_element(s.begin(), s.end()), 1000 * *std::max_element(s.begin(), s.end()));
    PrintRatio(a, b, t, width);
}

// The peak RSS of the programs run since the last call, and a fresh count for what follows.
void PrintChildPeaks()
{
    std::printf("peak RSS of each program run (wait4, KiB; not below this process's own as it starts them,\n"
                "  at most %ld)\n",
                PeakRssKiB());
    for (const auto& [program, peak] : childPeakRssKiB)
        std::printf("  %-30s %8ld\n", program.c_str(), peak);
    std::printf("\n");
    childPeakRssKiB.clear();
}

void PrintCores()
{
    std::printf("cores: %u in the machine, %d this process may use\n\n", std::thread::hardware_concurrency(),
                AllowedCores());
}

// What every command pays before it does anything: the program's start and end, against
// GNU split's, which is a small C program.
void RunStartup()
{
    std::printf("start-up: %d runs of each in alternating pairs (+1 warm-up), output to /dev/null\n",
                StartupPairs);
    PrintCores();
    const Operation mine{"brixelon --version", [] {}, Command({BRIXELON_PROGRAM, "--version"}, "/dev/null"), false};
    const Operation gnu{"split --version", [] {}, Command({"split", "--version"}, "/dev/null"), false};
    PrintMilliseconds("one run", mine, gnu, Alternate(mine, gnu, StartupPairs));
    PrintChildPeaks();
}

// A loop of a shell over many small files, one process for each: the start, the
// directory's work and the syncing of every split, with next to nothing to copy. brixelon
// puts each piece on the disk before it exits; GNU split followed by sync of its piece does
// the same.
void RunSmall(const Options& options)
{
    const ScratchDir scratch(options.dir);
    const fs::path mine = scratch.path / "brixelon";
    const fs::path gnu = scratch.path / "gnu";
    fs::create_directory(mine);
    fs::create_directory(gnu);
    std::printf("%d splits of %d-byte files in a loop, %d runs (+1 warm-up), in %s (%s)\n", SmallFiles,
                SmallFileSize, options.runs, scratch.path.c_str(), FileSystemName(scratch.path).c_str());
    PrintCores();
    // Named without a dot, so that both programs name the piece NAME.000.
    std::vector<std::string> names;
    for (int n = 0; n < SmallFiles; ++n) {
        char name[16];
        std::snprintf(name, sizeof name, "klein%04d", n);
        names.emplace_back(name);
        WriteRandomFile(mine / name, SmallFileSize);
        WriteRandomFile(gnu / name, SmallFileSize);
    }
    const auto removePieces = [&](const fs::path& dir) {
        return [&names, dir] {
            for (const std::string& name : names)
                fs::remove(dir / (name + ".000"));
        };
    };
    const auto loop = [&](const fs::path& dir, bool synced,
                          std::function<std::vector<std::string>(const std::string&)> command) {
        return InProcess([&names, dir, synced, command] {
            for (const std::string& name : names) {
                const std::string file = (dir / name).string();
                TimeCommand(command(file));
                if (synced)
                    TimeCommand({"sync", file + ".000"});
            }
        });
    };
    const auto brixelonSplit = [](const std::string& file) {
        return std::vector<std::string>{BRIXELON_PROGRAM, "split", file};
    };
    const auto gnuSplit = [](const std::string& file) {
        return std::vector<std::string>{"split", "-b", std::to_string(brixelon::PieceSize), "-d", "-a", "3", file,
                                        file + "."};
    };
    const Operation split{"brixelon split loop", removePieces(mine), loop(mine, false, brixelonSplit)};
    const Operation gnuPlain{"GNU split loop", removePieces(gnu), loop(gnu, false, gnuSplit)};
    const Operation gnuSynced{"split + sync loop", removePieces(gnu), loop(gnu, true, gnuSplit)};
    const std::string what = "all " + std::to_string(SmallFiles) + " files";
    PrintMilliseconds(what.c_str(), split, gnuPlain, Alternate(split, gnuPlain, options.runs));
    PrintMilliseconds(what.c_str(), split, gnuSynced, Alternate(split, gnuSynced, options.runs));
    PrintChildPeaks();
    for (const std::string& name : names)
        ExpectSameBytes(mine / (name + ".000"), gnu / (name + ".000"));
    std::printf("checked: %d pieces equal GNU split's byte for byte\n\n", SmallFiles);
}

} // namespace

int main(int argc, char** argv)
{
    try {
        const Options options = Parse(argc, argv);
        if (options.stopGib > 0)
            return RunStop(options);
        const bool all = options.only.empty();
        if (all || options.only == "startup")
            RunStartup();
        if (all || options.only == "small")
            RunSmall(options);
        return all || options.only == "split" || options.only == "join" ? Run(options) : 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "brixelon_bench: FAILED: %s\n", e.what());
        return 1;
    }
}
