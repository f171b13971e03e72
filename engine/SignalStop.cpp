#include "engine/SignalStop.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace brixelon {

namespace {

constexpr int Stopping[] = {SIGINT, SIGTERM, SIGHUP};

std::atomic<int> caught{0};
struct sigaction before[std::size(Stopping)];

void Catch(int signal)
{
    caught.store(signal);
}

} // namespace

TSignalStop::TSignalStop()
{
    caught.store(0);
    struct sigaction action {};
    action.sa_handler = Catch;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < std::size(Stopping); ++i)
        sigaction(Stopping[i], &action, &before[i]);
}

TSignalStop::~TSignalStop()
{
    for (std::size_t i = 0; i < std::size(Stopping); ++i)
        sigaction(Stopping[i], &before[i], nullptr);
    if (const int signal = caught.load()) {
        std::fflush(nullptr);
        _exit(128 + signal);
    }
}

bool TSignalStop::Requested() noexcept
{
    return caught.load() != 0;
}

Progress TSignalStop::Watching(Progress progress)
{
    return [progress = std::move(progress)](std::int64_t done, std::int64_t total) {
        return !Requested() && (!progress || progress(done, total));
    };
}

} // namespace brixelon
