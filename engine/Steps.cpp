#include "engine/Steps.h"

#include <algorithm>
#include <dirent.h>
#include <sched.h>
#include <sys/resource.h>
#include <system_error>
#include <thread>
#include <vector>

namespace brixelon {

namespace {

// A step given up because the run is ending.
struct TNotWanted {};

} // namespace

void TSteps::TStep::Done(std::int64_t bytes)
{
    Check();
    steps_.Done(bytes);
}

void TSteps::TStep::Check() const
{
    if (!steps_.Wanted(number_))
        throw TNotWanted();
}

void TSteps::Run(int threads, TWorkMeter& meter)
{
    std::vector<std::thread> workers;
    try {
        if (threads > 1)
            Start(threads, workers);
        if (!workers.empty())
            Report(meter);
    } catch (...) {
        stopped_ = true;
        for (std::thread& worker : workers)
            worker.join();
        throw;
    }
    // No thread could be started (a limit on processes or on memory for their stacks): the
    // work is no less possible in the calling thread, only slower.
    if (workers.empty())
        return RunHere(meter);
    for (std::thread& worker : workers)
        worker.join();
    if (failure_)
        std::rethrow_exception(failure_);
}

// One thread is the calling one, which then tells the meter as the steps report: starting a
// thread and waiting for it cost a split of a small file as much as the rest of its work on a
// machine of many cores. Steps in number order meet the first failure first, and a stop
// leaves the step it comes in.
void TSteps::RunHere(TWorkMeter& meter)
{
    here_ = &meter;
    for (int number; (number = next_++) < count_;) {
        TStep step(*this, number);
        work_(number, step);
    }
}

// As many as the system gives, none at all included: fewer only take longer.
void TSteps::Start(int threads, std::vector<std::thread>& workers)
{
    for (int i = 0; i < threads; ++i) {
        try {
            const std::lock_guard lock(mutex_);
            workers.emplace_back([this] { TakeSteps(); });
            ++running_;
        } catch (const std::system_error&) {
            return;
        }
    }
}

void TSteps::TakeSteps()
{
    for (int number; (number = next_++) < count_ && Wanted(number);) {
        try {
            TStep step(*this, number);
            work_(number, step);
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

void TSteps::Done(std::int64_t bytes)
{
    if (here_) {
        (*here_)(bytes);
        return;
    }
    const std::lock_guard lock(mutex_);
    done_ += bytes;
    changed_.notify_one();
}

void TSteps::Failed(int number, std::exception_ptr failure)
{
    const std::lock_guard lock(mutex_);
    if (number < failedNumber_) {
        failedNumber_ = number;
        failure_ = std::move(failure);
    }
}

// Tells the meter of the bytes done until every thread has ended; the meter raises
// EStopped when its Progress asks to stop.
void TSteps::Report(TWorkMeter& meter)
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

int Cores()
{
    const int machine = static_cast<int>(std::thread::hardware_concurrency());
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    const int own = sched_getaffinity(0, sizeof allowed, &allowed) == 0 ? CPU_COUNT(&allowed) : machine;
    return std::max(1, machine > 0 ? std::min(machine, own) : own);
}

int FreeDescriptors()
{
    constexpr int Many = 1 << 16;
    rlimit limit {};
    DIR* open = opendir("/proc/self/fd");
    if (!open || getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
        if (open)
            closedir(open);
        return Many;
    }
    int used = -1; // the listing's own
    while (const dirent* entry = readdir(open))
        used += entry->d_name[0] != '.';
    closedir(open);
    return static_cast<int>(std::min<rlim_t>(limit.rlim_cur, static_cast<rlim_t>(Many + used))) - used;
}

} // namespace brixelon
