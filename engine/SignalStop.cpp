#include "engine/SignalStop.h"

#include <atomic>
#include <csignal>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <exception>
#include <pthread.h>
#include <system_error>
#include <unistd.h>

namespace brixelon {

namespace {

constexpr int StopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr int IgnoredSignals[] = {SIGXFSZ, SIGPIPE};

std::atomic<int> caught{0};
std::atomic<std::int64_t> caughtAt{0}; // monotonic milliseconds
std::atomic<bool> heeded{false};

// A signal that comes again within this is the same stop: `timeout` and a process group's
// signal deliver it twice, microseconds apart.
constexpr std::int64_t SameStopMs = 1000;

std::int64_t NowMs() noexcept
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now); // safe in a signal handler
    return std::int64_t{now.tv_sec} * 1000 + now.tv_nsec / 1'000'000;
}
struct sigaction stopBefore[std::size(StopSignals)];
struct sigaction ignoredBefore[std::size(IgnoredSignals)];

void Die(int signal)
{
    ::signal(signal, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    // Inside its own handler the signal is blocked, and raise would leave it pending until the
    // handler returned.
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    raise(signal);
    _exit(128 + signal); // should the signal's own action not end it
}

void Catch(int signal)
{
    int none = 0;
    if (caught.compare_exchange_strong(none, signal)) {
        caughtAt.store(NowMs());
        return;
    }
    // Asked twice: whatever is left is hidden, and the next run removes it.
    if ((signal == SIGINT || signal == SIGTERM) && NowMs() - caughtAt.load() >= SameStopMs)
        Die(signal);
}

void Set(int signal, const struct sigaction* action, struct sigaction* before)
{
    if (sigaction(signal, action, before) != 0)
        throw std::system_error(errno, std::generic_category(), "sigaction");
}

// Puts back what was there; only an invalid signal could fail, and then no promise about
// signals would hold any more.
void Restore(int signal, const struct sigaction& before) noexcept
{
    if (sigaction(signal, &before, nullptr) != 0)
        std::terminate();
}

} // namespace

TSignalStop::TSignalStop(TLateSignal late)
{
    caught.store(0);
    heeded.store(late == Ends);
    struct sigaction catching {};
    catching.sa_handler = Catch;
    sigemptyset(&catching.sa_mask);
    catching.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < std::size(StopSignals); ++i) {
        Set(StopSignals[i], nullptr, &stopBefore[i]);
        if (stopBefore[i].sa_handler != SIG_IGN) // as nohup or a background job left it
            Set(StopSignals[i], &catching, nullptr);
    }
    // With these ignored, a write past the size limit or into a closed pipe fails with EFBIG or
    // EPIPE instead of killing the process.
    struct sigaction ignoring {};
    ignoring.sa_handler = SIG_IGN;
    sigemptyset(&ignoring.sa_mask);
    for (std::size_t i = 0; i < std::size(IgnoredSignals); ++i)
        Set(IgnoredSignals[i], &ignoring, &ignoredBefore[i]);
}

TSignalStop::~TSignalStop()
{
    for (std::size_t i = 0; i < std::size(StopSignals); ++i)
        Restore(StopSignals[i], stopBefore[i]);
    for (std::size_t i = 0; i < std::size(IgnoredSignals); ++i)
        Restore(IgnoredSignals[i], ignoredBefore[i]);
    // Unless constructed with Ends, a signal that no Stopping call saw is dropped here, as the
    // work ran to its end.
    if (const int signal = caught.load(); signal && heeded.load()) {
        std::fflush(nullptr);
        Die(signal);
    }
}

bool TSignalStop::Stopping() noexcept
{
    const bool stopping = caught.load() != 0;
    if (stopping)
        heeded.store(true);
    return stopping;
}

Progress TSignalStop::Watching(Progress progress)
{
    Progress::Waiting waiting = progress.WaitingHook();
    return Progress([progress = std::move(progress)](std::int64_t done, std::int64_t total) {
        return !Stopping() && progress(done, total);
    }, std::move(waiting));
}

} // namespace brixelon
