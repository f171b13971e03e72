// Runs one command for the benchmark and writes on descriptor 3 what it cost:
// "NANOSECONDS STATUS PEAK_KIB CPU_MICROSECONDS OWN_PEAK_KIB".
//
// Linux counts in a started program's peak RSS the memory of the process that started it, up to
// its exec; started from the benchmark, every program would weigh at least what the benchmark
// does. This program is linked statically and does nothing else, so what it passes on stays
// below the smallest program's own figure; it reports its own peak as that floor.

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

extern char** environ;

namespace {

constexpr int ReportFd = 3;

long long Nanoseconds()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1'000'000'000LL + now.tv_nsec;
}

long long Microseconds(const timeval& t)
{
    return t.tv_sec * 1'000'000LL + t.tv_usec;
}

// This process's peak RSS since its exec, in KiB: getrusage would also count that of the
// process that started it.
long OwnPeakKiB()
{
    FILE* status = std::fopen("/proc/self/status", "r");
    long kib = -1;
    char line[256];
    while (status && kib < 0 && std::fgets(line, sizeof line, status))
        if (std::sscanf(line, "VmHWM: %ld kB", &kib) != 1)
            kib = -1;
    if (status)
        std::fclose(status);
    return kib;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || fcntl(ReportFd, F_SETFD, FD_CLOEXEC) != 0) {
        std::fprintf(stderr, "usage: brixelon_bench_launch PROGRAM [ARGUMENT...] 3>REPORT\n");
        return 2;
    }
    const long own = OwnPeakKiB();
    const long long start = Nanoseconds();
    pid_t pid = 0;
    if (const int error = posix_spawnp(&pid, argv[1], nullptr, nullptr, argv + 1, environ); error != 0) {
        errno = error;
        std::perror(argv[1]);
        return 127;
    }
    int status = 0;
    rusage usage {};
    while (wait4(pid, &status, 0, &usage) < 0)
        if (errno != EINTR) {
            std::perror("wait4");
            return 2;
        }
    const long long nanoseconds = Nanoseconds() - start;
    if (dprintf(ReportFd, "%lld %d %ld %lld %ld\n", nanoseconds, status, usage.ru_maxrss,
                Microseconds(usage.ru_utime) + Microseconds(usage.ru_stime), own) < 0)
        return 2;
    return 0;
}
