/*
 * Times work in three settings and returns its wall and CPU seconds. RunCommand starts the
 * launcher with the program's command line, reads the one-line report it writes to descriptor 3
 * and keeps the highest memory peaks in the object behind ProgramPeaks. RunInChild forks and takes
 * the CPU time from wait4, and RunInProcess takes the difference of two getrusage readings. A
 * command or child that fails raises an exception instead of giving a time.
 */
#include "bench/Measure.h"

#include "bench/Files.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace bench {

namespace {

double CpuSeconds(const rusage& usage)
{
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Returns the raw wait status, to be read with WIFEXITED and WEXITSTATUS; `usage` may be null. A
// wait interrupted by a signal is repeated.
int WaitFor(pid_t pid, rusage* usage)
{
    int status = 0;
    while (wait4(pid, &status, 0, usage) < 0)
        if (errno != EINTR)
            Fail("wait4: " + std::string(std::strerror(errno)));
    return status;
}

std::string Described(const std::vector<std::string>& args)
{
    std::string line;
    for (const std::string& arg : args)
        line += (line.empty() ? "" : " ") + arg;
    return line.size() > 200 ? line.substr(0, 200) + " …" : line;
}

} // namespace

// One object per process: a RunCommand inside RunInChild's work updates only the child's copy,
// which is lost when it exits.
Peaks& ProgramPeaks()
{
    static Peaks peaks;
    return peaks;
}

// `args` must not be empty, as args[0] names the program and its entry in the peaks.
Measured RunCommand(const std::vector<std::string>& args, const std::filesystem::path& out)
{
    std::vector<char*> argv{const_cast<char*>(BRIXELON_BENCH_LAUNCH)};
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0)
        Fail("pipe2: " + std::string(std::strerror(errno)));
    // Never descriptor 3 itself, which a dup2 onto itself would leave to be closed at the exec.
    const int above = fcntl(report[1], F_DUPFD_CLOEXEC, 10);
    close(report[1]);
    if (above < 0)
        Fail("fcntl: " + std::string(std::strerror(errno)));
    report[1] = above;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, report[1], 3);
    // The launcher's standard output is redirected, and the program it starts inherits it.
    if (!out.empty())
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    const int error = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // With a write end still open here, the read loop below would never see the end of the pipe.
    close(report[1]);
    if (error != 0) {
        close(report[0]);
        Fail("cannot start " BRIXELON_BENCH_LAUNCH ": " + std::string(std::strerror(error)));
    }
    char text[256] = {};
    std::size_t length = 0;
    // Reads until the launcher's end closes. One byte of `text` stays unfilled, so sscanf finds a
    // terminating zero.
    for (ssize_t got; length + 1 < sizeof text && (got = read(report[0], text + length, sizeof text - 1 - length)) != 0;)
        if (got > 0)
            length += static_cast<std::size_t>(got);
        else if (errno != EINTR)
            break;
    close(report[0]);
    const int launcher = WaitFor(pid, nullptr);
    long long nanoseconds = 0, cpuMicroseconds = 0;
    int status = 0;
    long peakKiB = 0, launcherKiB = 0;
    // Covers a launcher that could not start the program, as it then exits with 127 and writes no
    // report.
    if (!WIFEXITED(launcher) || WEXITSTATUS(launcher) != 0 ||
        std::sscanf(text, "%lld %d %ld %lld %ld", &nanoseconds, &status, &peakKiB, &cpuMicroseconds, &launcherKiB) != 5)
        Fail("cannot run " + Described(args));
    // This is the program's own raw wait status, passed on in the report: exit code 1 appears as
    // 256.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        Fail(Described(args) + " failed (status " + std::to_string(status) + ")");
    Peaks& peaks = ProgramPeaks();
    // Keyed by file name alone, so the same name under two directories shares one peak; a new
    // entry starts at 0.
    long& peak = peaks.byProgram[std::filesystem::path(args[0]).filename().string()];
    peak = std::max(peak, peakKiB);
    peaks.launcherKiB = std::max(peaks.launcherKiB, launcherKiB);
    return {static_cast<double>(nanoseconds) / 1e9, static_cast<double>(cpuMicroseconds) / 1e6};
}

Measured RunInChild(const std::function<void()>& work)
{
    // Text left in the buffer would be copied into the child and could be printed twice.
    std::fflush(stdout);
    // Taken before the fork, so the wall time includes creating the child and waiting for its end.
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid < 0)
        Fail("fork: " + std::string(std::strerror(errno)));
    if (pid == 0) {
        // An exception leaving this block would carry the child on into the caller's code as a
        // second benchmark.
        try {
            work();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "brixelon_bench: FAILED: %s\n", e.what());
            _exit(1);
        }
        // _exit skips the exit handlers and static destructors copied from the parent.
        _exit(0);
    }
    rusage usage {};
    const int status = WaitFor(pid, &usage);
    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        Fail("a program run in a child of the benchmark failed");
    return {seconds.count(), CpuSeconds(usage)};
}

Measured RunInProcess(const std::function<void()>& work)
{
    rusage before {}, after {};
    getrusage(RUSAGE_SELF, &before);
    const auto start = std::chrono::steady_clock::now();
    work();
    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
    getrusage(RUSAGE_SELF, &after);
    // RUSAGE_SELF counts from the process's start over all its threads, so the earlier reading is
    // subtracted: 2.0 s before and 3.5 s after give 1.5 s. Other threads running meanwhile are
    // counted too.
    return {seconds.count(), CpuSeconds(after) - CpuSeconds(before)};
}

} // namespace bench
