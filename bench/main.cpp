// Measures Brixelon's split and join against GNU split, cat and cp on the same source.
// Run through ./scripts/bench; see Usage() for the options.

#include "engine/Join.h"
#include "engine/Split.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::int64_t MiB = 1024 * 1024;
// GNU split with -a 3 stops at piece 999.
constexpr int MaxMib = static_cast<int>(1000 * brixelon::VollesTeil / MiB);

[[noreturn]] void Fail(const std::string& what)
{
    throw std::runtime_error(what);
}

struct Options {
    int mib = 1024;
    int runs = 7;
    std::string dir = "/dev/shm";
};

void Usage()
{
    std::printf("usage: brixelon_bench [--mib N] [--runs R] [--dir DIR]\n"
                "  --mib N   source size in MiB, 1..%d (default 1024)\n"
                "  --runs R  timed runs of each operation (default 7)\n"
                "  --dir DIR where the scratch directory goes (default /dev/shm, tmpfs;\n"
                "            e.g. /var/tmp for a disk)\n",
                MaxMib);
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

// The largest peak RSS of the commands run, from wait4: RUSAGE_CHILDREN would also count what
// ran in this process before an exec (the build in scripts/bench). Linux counts in a spawned
// child the memory it shares with this process until its exec, so it is never below ours.
long childPeakRssKiB = 0;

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
    childPeakRssKiB = std::max(childPeakRssKiB, usage.ru_maxrss);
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
    std::vector<char> ba(1 << 20), bb(1 << 20);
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

    // Source, two sets of pieces and three whole outputs.
    const fs::space_info space = fs::space(scratch.path);
    if (space.available < static_cast<std::uintmax_t>(size) * 6 + 64 * MiB)
        Fail(scratch.path.string() + " has " + std::to_string(space.available / MiB) +
             " MiB free, the benchmark needs about " + std::to_string(6 * options.mib) + " MiB");

    std::printf("source %d MiB, %d runs (+1 warm-up), in %s (%s), %ld CPUs\n", options.mib, options.runs,
                scratch.path.c_str(), FileSystemName(scratch.path).c_str(), sysconf(_SC_NPROCESSORS_ONLN));
    std::fflush(stdout);
    WriteRandomFile(source, size);
    sync();
    const long rssBefore = PeakRssKiB();

    std::map<std::string, std::vector<double>> times;
    const std::vector<std::string> order = {"brixelon split", "GNU split", "brixelon join", "cat",
                                            "cp"};
    std::vector<std::string> pieces;
    long rssAfter = 0;
    // Round 0 is not counted: it also pays for the first touch of the memory the outputs land
    // in, which in a fresh VM costs several times a later round.
    for (int round = 0; round <= options.runs; ++round) {
        auto record = [&](const std::string& name, double seconds) {
            if (round > 0)
                times[name].push_back(seconds);
        };
        // Each output is removed and everything written back before its timing starts, so one
        // operation's writeback is not charged to the next.
        RemovePieces(mine, stem);
        sync();
        record("brixelon split", Time([&] { brixelon::Aufteilen(source.string()); }));

        RemovePieces(gnu, stem);
        sync();
        record("GNU split", TimeCommand(
            {"split", "-b", std::to_string(brixelon::VollesTeil), "-d", "-a", "3", source.string(),
             (gnu / stem).string()}));

        pieces = Pieces(mine, stem);
        fs::remove(joined);
        sync();
        record("brixelon join", Time(
            [&] { brixelon::Zusammenfuegen((mine / pieces.front()).string(), pieces, "joined.bin"); }));
        rssAfter = PeakRssKiB();

        std::vector<std::string> catArgs = {"cat"};
        for (const std::string& name : pieces)
            catArgs.push_back((mine / name).string());
        fs::remove(catted);
        sync();
        record("cat", TimeCommand(catArgs, catted));

        fs::remove(copied);
        sync();
        record("cp", TimeCommand({"cp", source.string(), copied.string()}));
    }

    // Checked on the last run's outputs, after the peak RSS is read, so the compare buffers
    // do not show in it.
    const std::vector<std::string> gnuPieces = Pieces(gnu, stem);
    if (pieces != gnuPieces)
        Fail("brixelon made " + std::to_string(pieces.size()) + " pieces, GNU split " +
             std::to_string(gnuPieces.size()) + " (or names differ)");
    for (const std::string& name : pieces)
        ExpectSameBytes(mine / name, gnu / name);
    ExpectSameBytes(joined, source);
    ExpectSameBytes(catted, source);
    std::printf("checked: %zu pieces equal GNU split's byte for byte; join and cat equal the source\n\n",
                pieces.size());

    std::printf("%-16s %10s %10s %10s %10s\n", "operation", "median s", "MiB/s", "min s", "max s");
    std::map<std::string, double> median;
    for (const std::string& name : order) {
        const auto& t = times[name];
        median[name] = Median(t);
        std::printf("%-16s %10.3f %10.0f %10.3f %10.3f\n", name.c_str(), median[name],
                    options.mib / median[name], *std::min_element(t.begin(), t.end()),
                    *std::max_element(t.begin(), t.end()));
    }
    std::printf("\ntime ratio of medians (below 1: brixelon faster)\n");
    const std::pair<const char*, const char*> ratios[] = {{"brixelon split", "GNU split"},
                                                          {"brixelon join", "cat"},
                                                          {"brixelon split", "cp"},
                                                          {"brixelon join", "cp"}};
    for (const auto& [a, b] : ratios)
        std::printf("  %-14s / %-10s %6.2f\n", a, b, median[a] / median[b]);

    std::printf("\npeak RSS, this process (RUSAGE_SELF, KiB)\n"
                "  before the brixelon runs       %8ld\n"
                "  after all splits and joins     %8ld\n"
                "peak RSS, largest GNU child (wait4, KiB; includes ours until exec) %8ld\n",
                rssBefore, rssAfter, childPeakRssKiB);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    try {
        return Run(Parse(argc, argv));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "brixelon_bench: FAILED: %s\n", e.what());
        return 1;
    }
}
