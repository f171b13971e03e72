// Measures Brixelon's split and join against GNU split, cat and cp on the same source, and
// against the fastest plain programs with the same durability (bench/Limits.h), on tmpfs and on
// a disk. Run through ./scripts/bench; see Usage() for the options.

#include "bench/Files.h"
#include "bench/Limits.h"
#include "bench/Measure.h"
#include "engine/FileStream.h"
#include "engine/Join.h"
#include "engine/Split.h"
#include "engine/SplitThreads.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <mntent.h>
#include <sched.h>
#include <set>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using namespace bench;
using Clock = std::chrono::steady_clock;

constexpr int MaxMib = 1 << 20;
// The start-up is short and jittery: many runs.
constexpr int StartupPairs = 1000;
// As a shell loop over a directory of small files would run the command.
constexpr int SmallFiles = 1000;
constexpr int SmallFileSize = 1024;

struct Options {
    int mib = 1024;
    int runs = 7;
    int choiceRuns = 3;
    std::vector<std::string> dirs; // none given: tmpfs and a disk
    int threads = brixelon::ThreadsByMachine;
    std::string only; // "split", "join", "startup" or "small": that figure alone
    int stopGib = 0;  // the stop of a split of so many GiB, instead of the pairs
};

const std::vector<std::string> DefaultDirs = {"/dev/shm", "/var/tmp"};

void Usage()
{
    std::printf("usage: brixelon_bench [--mib N] [--runs R] [--choice C] [--dir DIR]... [--threads T]\n"
                "                      [--only split|join|startup|small] [--stop GIB]\n"
                "  --mib N     source size in MiB, 1..%d (default 1024)\n"
                "  --runs R    timed pairs of each comparison (default 7)\n"
                "  --choice C  rounds in which each way of a limit runs once, to choose the\n"
                "              fastest on the file system at hand (default 3)\n"
                "  --dir DIR   where a scratch directory goes; given once or more, these\n"
                "              instead of /dev/shm (tmpfs) and /var/tmp (a disk)\n"
                "  --threads T threads of the split, 1 writing the pieces one after the\n"
                "              other; runs the engine in this process instead of the program\n"
                "              (default: the program, with as many as it chooses)\n"
                "  --only O    brixelon's split or join alone, with its limit and peers; or the\n"
                "              start-up (%d runs of --version in pairs), or %d splits of\n"
                "              %d-byte files in a loop (R runs)\n"
                "  --stop G    how long brixelon takes to end once a split of a G GiB file\n"
                "              has run for a while and receives SIGTERM (R times), instead\n"
                "              of the pairs\n",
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
        else if (arg == "--choice")
            options.choiceRuns = Number(argv[++i], 1, 1000, "--choice");
        else if (arg == "--dir")
            options.dirs.push_back(argv[++i]);
        else if (arg == "--only" && std::set<std::string>{"split", "join", "startup", "small"}.contains(argv[i + 1]))
            options.only = argv[++i];
        else if (arg == "--threads")
            options.threads = Number(argv[++i], 1, 256, "--threads");
        else if (arg == "--stop")
            options.stopGib = Number(argv[++i], 1, 1024, "--stop");
        else
            Fail("unknown option: " + arg);
    }
    if (options.dirs.empty())
        options.dirs = DefaultDirs;
    return options;
}

// The type of the file system that holds `path`, from the mount table: its last mount of the
// same device, with "discard" if it is mounted so, which slows down what frees blocks.
std::string FileSystemName(const fs::path& path)
{
    struct stat target {};
    FILE* mounts = setmntent("/proc/self/mounts", "r");
    if (stat(path.c_str(), &target) != 0 || !mounts)
        return "?";
    std::string name = "?";
    while (const mntent* mount = getmntent(mounts)) {
        struct stat point {};
        if (stat(mount->mnt_dir, &point) == 0 && point.st_dev == target.st_dev)
            name = std::string(mount->mnt_type) + (hasmntopt(mount, "discard") ? " (discard)" : "");
    }
    endmntent(mounts);
    return name;
}

// Removed again however the benchmark ends, so that a failure leaves no gigabytes behind.
struct ScratchDir {
    fs::path path;
    std::string fileSystem;
    explicit ScratchDir(const std::string& base)
    {
        std::string pattern = (fs::path(base) / "brixelon-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            FailOn("cannot create a directory in", base);
        path = pattern;
        fileSystem = FileSystemName(path);
    }
    ~ScratchDir()
    {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
};

// splitmix64 with a fixed seed: incompressible is all the data has to be, and it makes a
// gigabyte in about a second.
void WriteRandomFile(const fs::path& path, std::int64_t size)
{
    const Fd fd(open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644), path);
    std::uint64_t state = 0x9E3779B97F4A7C15u;
    std::vector<std::uint64_t> block(8192);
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
            FailOn("cannot write", path);
        left -= static_cast<std::int64_t>(count);
    }
}

fs::path WriteEmpty(const fs::path& path)
{
    const Fd fd(open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644), path);
    return path;
}

std::vector<fs::path> PiecesInOrder(const fs::path& dir, const std::string& stem)
{
    std::vector<fs::path> pieces;
    for (const auto& [number, piece] : PiecesByNumber(dir, stem))
        pieces.push_back(piece);
    return pieces;
}

void RemovePieces(const fs::path& dir, const std::string& stem)
{
    for (const auto& [number, piece] : PiecesByNumber(dir, stem))
        fs::remove(piece);
}

double Seconds(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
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

// What a ratio compares: brixelon puts everything it writes on the disk before it says done;
// a peer that does not is faster by that alone.
enum class Durability { Synced, Unsynced, NothingWritten };

const char* Label(Durability durability)
{
    switch (durability) {
    case Durability::Synced: return "like with like (synced)";
    case Durability::Unsynced: return "against an unsynced peer";
    case Durability::NothingWritten: return "like with like (nothing written)";
    }
    return "";
}

// One side of a comparison: what makes room for its output, what is timed, and the check of
// what it made, after every timed run.
struct Operation {
    std::string name;
    std::function<void()> clear;
    std::function<Measured()> timed;
    std::function<void()> check = [] {};
    Durability durability = Durability::Synced;
    bool settled = true; // written back before each run; nothing to write back for the start-up
};

std::function<Measured()> Command(std::vector<std::string> args, fs::path out = {})
{
    return [args = std::move(args), out = std::move(out)] { return RunCommand(args, out); };
}

Measured TimedRun(const Operation& operation)
{
    // Everything written back before the timing starts, so one run's writeback is not charged
    // to the next.
    operation.clear();
    if (operation.settled)
        sync();
    const Measured measured = operation.timed();
    operation.check();
    return measured;
}

struct Times {
    std::vector<double> seconds, cpuSeconds;
    void Add(const Measured& m)
    {
        seconds.push_back(m.seconds);
        cpuSeconds.push_back(m.cpuSeconds);
    }
};

struct PairTimes {
    Times a, b;
    std::vector<double> ratio;
};

// Runs a and b in turns, a first in even rounds and b first in odd ones, so that neither
// always meets the state the other leaves; round 0 is not counted: it also pays for the first
// touch of the memory the outputs land in, which in a fresh VM costs several times a later one.
PairTimes Alternate(const Operation& a, const Operation& b, int runs)
{
    PairTimes times;
    for (int round = 0; round <= runs; ++round) {
        const bool aFirst = round % 2 == 0;
        const Measured first = TimedRun(aFirst ? a : b);
        const Measured second = TimedRun(aFirst ? b : a);
        if (round == 0)
            continue;
        times.a.Add(aFirst ? first : second);
        times.b.Add(aFirst ? second : first);
        times.ratio.push_back(times.a.seconds.back() / times.b.seconds.back());
    }
    return times;
}

std::string RatioRange(const std::vector<double>& ratios)
{
    char text[64];
    std::snprintf(text, sizeof text, "min %.2f, max %.2f", *std::min_element(ratios.begin(), ratios.end()),
                  *std::max_element(ratios.begin(), ratios.end()));
    return text;
}

// "brixelon / PEER": a limit by its word alone, the ways it may take are named above it.
std::string RatioName(const Operation& a, const Operation& b)
{
    return a.name.substr(0, a.name.find(' ')) + " / " + b.name.substr(0, b.name.find(':'));
}

// The ratio's line: the median of the per-pair ratios, and what they compare.
void PrintRatio(const Operation& a, const Operation& b, const std::vector<double>& ratios, int width)
{
    std::printf("  %-*s %9.2f   %s (median of per-pair ratios; %s)\n\n", width, RatioName(a, b).c_str(),
                Median(ratios), Label(b.durability), RatioRange(ratios).c_str());
}

// A table of seconds: `title` heads its first column, which names each row.
class SecondsTable {
public:
    SecondsTable(const std::string& title, int width, int mib) : width_(width), gib_(mib / 1024.0)
    {
        std::printf("  %-*s %9s %7s %10s %9s %9s\n", width_, title.c_str(), "median s", "MiB/s", "CPU s/GiB", "min s",
                    "max s");
    }
    void Row(const std::string& name, const Times& t, const std::string& after = {}) const
    {
        const double median = Median(t.seconds);
        std::printf("  %-*s %9.3f %7.0f %10.3f %9.3f %9.3f%s\n", width_, name.c_str(), median, gib_ * 1024 / median,
                    Median(t.cpuSeconds) / gib_, *std::min_element(t.seconds.begin(), t.seconds.end()),
                    *std::max_element(t.seconds.begin(), t.seconds.end()), after.c_str());
    }

private:
    int width_;
    double gib_;
};

int WidthOf(const std::vector<const Operation*>& operations)
{
    std::size_t width = 16;
    for (const Operation* operation : operations)
        width = std::max(width, operation->name.size());
    return static_cast<int>(width);
}

void PrintPair(const std::string& what, const ScratchDir& scratch, const Operation& a, const Operation& b,
               const PairTimes& t, int mib)
{
    const int width = std::max(WidthOf({&a, &b}), static_cast<int>(RatioName(a, b).size()));
    const SecondsTable table(what + " on " + scratch.fileSystem, width, mib);
    table.Row(a.name, t.a);
    table.Row(b.name, t.b);
    PrintRatio(a, b, t.ratio, width);
    std::fflush(stdout);
}

// Runs `ours` and each of `ways` once in every round, in an order turned by one each round, so
// that none always follows the same one; round 0 is not counted. Prints their times and ours
// against each, and returns the fastest way.
std::size_t Fastest(const std::string& what, const ScratchDir& scratch, const Operation& ours,
                    const std::vector<Operation>& ways, int rounds, int mib)
{
    std::vector<const Operation*> all{&ours};
    for (const Operation& way : ways)
        all.push_back(&way);
    std::vector<Times> times(all.size());
    std::vector<std::vector<double>> ratios(all.size());
    for (int round = 0; round <= rounds; ++round) {
        std::vector<Measured> measured(all.size());
        for (std::size_t k = 0; k < all.size(); ++k) {
            const std::size_t n = (k + static_cast<std::size_t>(round)) % all.size();
            measured[n] = TimedRun(*all[n]);
        }
        if (round == 0)
            continue;
        for (std::size_t n = 0; n < all.size(); ++n) {
            times[n].Add(measured[n]);
            ratios[n].push_back(measured[0].seconds / measured[n].seconds);
        }
    }
    std::size_t fastest = 1;
    for (std::size_t n = 2; n < all.size(); ++n)
        if (Median(times[n].seconds) < Median(times[fastest].seconds))
            fastest = n;
    std::printf("%s on %s: %d rounds (+1 warm-up), in each %s and every way once, in turns\n", what.c_str(),
                scratch.fileSystem.c_str(), rounds, ours.name.c_str());
    const int width = WidthOf(all);
    const SecondsTable table("way", width, mib);
    table.Row(ours.name, times[0]);
    for (std::size_t n = 1; n < all.size(); ++n) {
        char ratio[80];
        std::snprintf(ratio, sizeof ratio, "   %s / it %.2f%s", ours.name.substr(0, ours.name.find(' ')).c_str(),
                      Median(ratios[n]), n == fastest ? "  <- fastest" : "");
        table.Row(all[n]->name, times[n], ratio);
    }
    std::printf("  the limit on %s: %s\n\n", scratch.fileSystem.c_str(),
                all[fastest]->name.substr(all[fastest]->name.find(':') + 2).c_str());
    std::fflush(stdout);
    return fastest - 1;
}

// The peak RSS of the programs run since the last call, and a fresh count for what follows.
void PrintProgramPeaks()
{
    Peaks& peaks = ProgramPeaks();
    if (peaks.byProgram.empty())
        return;
    std::printf("peak RSS of each program (KiB), each process alone (wait4), started from a launcher whose\n"
                "  own peak, which a process started from it counts, was %ld\n",
                peaks.launcherKiB);
    for (const auto& [program, peak] : peaks.byProgram)
        std::printf("  %-30s %8ld\n", program.c_str(), peak);
    std::printf("\n");
    peaks = {};
}

void PrintCores()
{
    std::printf("cores: %u in the machine, %d this process may use\n\n", std::thread::hardware_concurrency(),
                AllowedCores());
}

// GNU split's suffix length for `count` pieces: 3 digits as brixelon's, more from piece 1000 on.
int SuffixLength(int count)
{
    return std::max(3, static_cast<int>(std::to_string(std::max(0, count - 1)).size()));
}

int Run(const Options& options, const std::string& base)
{
    const std::int64_t size = options.mib * MiB;
    const ScratchDir scratch(base);
    const fs::path mine = scratch.path / "brixelon";
    const fs::path gnu = scratch.path / "gnu";
    const fs::path plain = scratch.path / "limit";
    for (const fs::path& dir : {mine, gnu, plain})
        fs::create_directory(dir);
    const fs::path source = mine / "data.bin";
    const fs::path joined = mine / "joined.bin";
    const fs::path plainJoined = plain / "joined.bin";
    const fs::path catted = scratch.path / "cat.bin";
    const fs::path copied = scratch.path / "copy.bin";
    const std::string stem = "data.";

    // At most the source, its pieces, a join's target and a peer's output at once.
    const fs::space_info space = fs::space(scratch.path);
    if (space.available < static_cast<std::uintmax_t>(size) * 4 + 64 * MiB)
        Fail(scratch.path.string() + " has " + std::to_string(space.available / MiB) +
             " MiB free, the benchmark needs about " + std::to_string(4 * options.mib) + " MiB");

    // The whole program, as a user runs it, unless a thread count is forced in the engine.
    const bool whole = options.threads == brixelon::ThreadsByMachine;
    const int pieceCount = static_cast<int>((size + brixelon::PieceSize - 1) / brixelon::PieceSize);
    const int threads = std::min(pieceCount, whole ? brixelon::SplitThreads(pieceCount) : options.threads);
    WriteRandomFile(source, size);
    sync();
    const bool kernelCopy =
        brixelon::TFileStream(source.string(), brixelon::TFileMode::OpenRead).FasterCopyWay() == brixelon::TCopyWay::Kernel;
    std::printf("=== %s: source %d MiB (%d pieces) in %s, brixelon %s\n"
                "cores: %u in the machine, %d this process may use; split threads: %d, copying by %s\n"
                "every output is checked against the source after each timed run\n\n",
                scratch.fileSystem.c_str(), options.mib, pieceCount, scratch.path.c_str(),
                whole ? "as a whole process" : "in this process", std::thread::hardware_concurrency(), AllowedCores(),
                threads, kernelCopy ? "copy_file_range" : "pread() and write() of 64 KiB");
    std::fflush(stdout);
    const long rssBefore = PeakRssKiB();

    const auto checkPieces = [&](const fs::path& dir) { return [&, dir] { CheckPieces(dir, stem, source, brixelon::PieceSize); }; };
    const auto checkSame = [&](const fs::path& output) { return [&, output] { CheckSame(output, source); }; };
    const auto removeFile = [](const fs::path& path) { return [path] { fs::remove(path); }; };
    const auto inProcess = [](std::function<void()> work) { return [work = std::move(work)] { return RunInProcess(work); }; };
    const Operation split{"brixelon split", [&] { RemovePieces(mine, stem); },
                          whole ? Command({BRIXELON_PROGRAM, "split", source.string()})
                                : inProcess([&] { brixelon::Aufteilen(source.string(), {}, options.threads); }),
                          checkPieces(mine)};

    if (options.only != "join") {
        const int digits = SuffixLength(pieceCount);
        const Operation gnuSplit{"GNU split", [&] { RemovePieces(gnu, stem); },
                                 Command({"split", "-b", std::to_string(brixelon::PieceSize), "-d", "-a",
                                          std::to_string(digits), source.string(), (gnu / stem).string()}),
                                 checkPieces(gnu), Durability::Unsynced};
        // `sync FILE…` syncs each file, as brixelon puts each piece on the disk.
        std::vector<std::string> syncPieces = {"sync"};
        for (int k = 0; k < pieceCount; ++k) {
            const std::string number = std::to_string(k);
            syncPieces.push_back((gnu / (stem + std::string(static_cast<std::size_t>(digits) - number.size(), '0') + number)).string());
        }
        const Operation gnuSplitSynced{"split + sync", gnuSplit.clear,
                                       [&] {
                                           Measured m = gnuSplit.timed();
                                           return m += RunCommand(syncPieces);
                                       },
                                       gnuSplit.check};
        const Operation cp{"cp", removeFile(copied), Command({"cp", source.string(), copied.string()}), checkSame(copied),
                           Durability::Unsynced};
        std::vector<Operation> ways;
        for (const SplitCopy copy : SplitCopies)
            ways.push_back({"limit: " + Name(copy) + ", " + std::to_string(threads) + " threads",
                            [&] { RemovePieces(plain, stem); },
                            [&, copy] { return RunInChild([&] { LimitSplit(source, plain, stem, threads, copy); }); },
                            checkPieces(plain)});
        const Operation& limit =
            ways[Fastest("the split's limit, its ways to copy", scratch, split, ways, options.choiceRuns, options.mib)];
        for (const Operation* peer : {&limit, &gnuSplit, &gnuSplitSynced, &cp}) {
            PrintPair("split", scratch, split, *peer, Alternate(split, *peer, options.runs), options.mib);
            peer->clear();
        }
    }

    if (options.only != "split") {
        if (options.only == "join") // the pieces to join
            TimedRun(split);
        const std::vector<fs::path> pieces = PiecesInOrder(mine, stem);
        std::vector<std::string> names;
        for (const fs::path& piece : pieces)
            names.push_back(piece.filename().string());
        const Operation join{"brixelon join", removeFile(joined),
                             whole ? Command({BRIXELON_PROGRAM, "join", "-o", joined.string(), pieces.front().string()})
                                   : inProcess([&] { brixelon::Zusammenfuegen(pieces.front().string(), names, "joined.bin"); }),
                             checkSame(joined)};
        std::vector<std::string> catArgs = {"cat"};
        for (const fs::path& piece : pieces)
            catArgs.push_back(piece.string());
        const Operation cat{"cat", removeFile(catted), Command(catArgs, catted), checkSame(catted), Durability::Unsynced};
        const Operation catSynced{"cat + sync", cat.clear,
                                  [&] {
                                      Measured m = cat.timed();
                                      return m += RunCommand({"sync", catted.string()});
                                  },
                                  cat.check};
        const Operation cp{"cp", removeFile(copied), Command({"cp", source.string(), copied.string()}), checkSame(copied),
                           Durability::Unsynced};
        std::vector<Operation> ways;
        for (const JoinWay way : JoinWays())
            ways.push_back({"limit: " + Name(way), removeFile(plainJoined),
                            [&, way] { return RunInChild([&] { LimitJoin(pieces, plainJoined, way); }); },
                            checkSame(plainJoined)});
        const Operation& limit =
            ways[Fastest("the join's limit, its ways to copy", scratch, join, ways, options.choiceRuns, options.mib)];
        for (const Operation* peer : {&limit, &cat, &catSynced, &cp}) {
            PrintPair("join", scratch, join, *peer, Alternate(join, *peer, options.runs), options.mib);
            peer->clear();
        }
        join.clear();
    }

    if (whole)
        PrintProgramPeaks();
    else
        std::printf("peak RSS of this process, in which the engine ran (RUSAGE_SELF, KiB): %ld before it, %ld after\n\n",
                    rssBefore, PeakRssKiB());
    std::printf("the limits' memory is left out: run in processes forked from the benchmark, they count its own\n\n");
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
void RunStop(const Options& options, const std::string& base)
{
    const ScratchDir scratch(base);
    const fs::path source = scratch.path / "gross.bin";
    // Sparse: reading it costs nothing, so the pieces are written as fast as the disk takes them.
    if (truncate(WriteEmpty(source).c_str(), std::int64_t{options.stopGib} << 30) != 0)
        FailOn("cannot size", source);
    std::printf("stop of a split of %d GiB in %s (%s), after 3 s of work; %d runs\n", options.stopGib,
                scratch.path.c_str(), scratch.fileSystem.c_str(), options.runs);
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
    std::printf("  time to end: median %.3f s, min %.3f s, max %.3f s\n\n", Median(stops),
                *std::min_element(stops.begin(), stops.end()), *std::max_element(stops.begin(), stops.end()));
}

// A pair of short operations in milliseconds; `what` is what each run does.
void PrintMilliseconds(const char* what, const Operation& a, const Operation& b, const PairTimes& t)
{
    const int width = std::max(24, static_cast<int>(RatioName(a, b).size()));
    std::printf("  %-*s %9s %9s %9s   (%s)\n", width, "operation", "median ms", "min ms", "max ms", what);
    for (const auto& [name, s] : {std::pair{a.name, t.a.seconds}, std::pair{b.name, t.b.seconds}})
        std::printf("  %-*s %9.3f %9.3f %9.3f\n", width, name.c_str(), 1000 * Median(s),
                    1000 * *std::min_element(s.begin(), s.end()), 1000 * *std::max_element(s.begin(), s.end()));
    PrintRatio(a, b, t.ratio, width);
}

// What every command pays before it does anything: the program's start and end, against
// GNU split's, which is a small C program.
void RunStartup()
{
    std::printf("start-up: %d runs of each in alternating pairs (+1 warm-up), output to /dev/null\n",
                StartupPairs);
    PrintCores();
    const Operation mine{"brixelon --version", [] {}, Command({BRIXELON_PROGRAM, "--version"}, "/dev/null"),
                         [] {}, Durability::NothingWritten, false};
    const Operation gnu{"split --version", [] {}, Command({"split", "--version"}, "/dev/null"),
                        [] {}, Durability::NothingWritten, false};
    PrintMilliseconds("one run", mine, gnu, Alternate(mine, gnu, StartupPairs));
    PrintProgramPeaks();
}

// A loop of a shell over many small files, one process for each: the start, the
// directory's work and the syncing of every split, with next to nothing to copy. brixelon
// puts each piece on the disk before it exits; GNU split followed by sync of its piece does
// the same.
void RunSmall(const Options& options, const std::string& base)
{
    const ScratchDir scratch(base);
    const fs::path mine = scratch.path / "brixelon";
    const fs::path gnu = scratch.path / "gnu";
    fs::create_directory(mine);
    fs::create_directory(gnu);
    std::printf("%d splits of %d-byte files in a loop, %d runs (+1 warm-up), in %s (%s)\n", SmallFiles,
                SmallFileSize, options.runs, scratch.path.c_str(), scratch.fileSystem.c_str());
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
    const auto checkPieces = [&](const fs::path& dir) {
        return [&names, dir] {
            for (const std::string& name : names)
                CheckSame(dir / (name + ".000"), dir / name);
        };
    };
    // The sum of the commands' own times: what the loop costs beside the shell's own work.
    const auto loop = [&](const fs::path& dir, bool synced,
                          std::function<std::vector<std::string>(const std::string&)> command) {
        return [&names, dir, synced, command] {
            Measured all;
            for (const std::string& name : names) {
                const std::string file = (dir / name).string();
                all += RunCommand(command(file));
                if (synced)
                    all += RunCommand({"sync", file + ".000"});
            }
            return all;
        };
    };
    const auto brixelonSplit = [](const std::string& file) {
        return std::vector<std::string>{BRIXELON_PROGRAM, "split", file};
    };
    const auto gnuSplit = [](const std::string& file) {
        return std::vector<std::string>{"split", "-b", std::to_string(brixelon::PieceSize), "-d", "-a", "3", file,
                                        file + "."};
    };
    const Operation split{"brixelon split loop", removePieces(mine), loop(mine, false, brixelonSplit), checkPieces(mine)};
    const Operation gnuPlain{"GNU split loop", removePieces(gnu), loop(gnu, false, gnuSplit), checkPieces(gnu),
                             Durability::Unsynced};
    const Operation gnuSynced{"split + sync loop", removePieces(gnu), loop(gnu, true, gnuSplit), checkPieces(gnu)};
    const std::string what = "all " + std::to_string(SmallFiles) + " files, each checked";
    PrintMilliseconds(what.c_str(), split, gnuPlain, Alternate(split, gnuPlain, options.runs));
    PrintMilliseconds(what.c_str(), split, gnuSynced, Alternate(split, gnuSynced, options.runs));
    PrintProgramPeaks();
}

} // namespace

int main(int argc, char** argv)
{
    try {
        const Options options = Parse(argc, argv);
        if (options.stopGib > 0) {
            for (const std::string& dir : options.dirs)
                RunStop(options, dir);
            return 0;
        }
        const bool all = options.only.empty();
        if (all || options.only == "startup")
            RunStartup();
        for (const std::string& dir : options.dirs) {
            if (all || options.only == "small")
                RunSmall(options, dir);
            if (all || options.only == "split" || options.only == "join")
                Run(options, dir);
        }
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "brixelon_bench: FAILED: %s\n", e.what());
        return 1;
    }
}
