#pragma once

#include "engine/Progress.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace brixelon {

// Work of numbered steps (the pieces of a split, the entries of a join) shared out among
// threads, or done by the calling thread where no thread can be started. Each thread takes
// the next number not yet taken, so that steps begin in number order. The calling thread tells the meter of the bytes the steps report, so that the
// Progress is never called from two threads. After a failure only the steps below the failed
// one go on, so that once every thread has ended, the failure raised is the one that doing the
// steps one after the other meets first. After a stop no step goes on, and EStopped is
// raised.
class TSteps {
public:
    // What a step tells of itself while it runs.
    class TStep {
    public:
        // Bytes done; leaves the step (by an exception of its own) when the run is ending.
        void Done(std::int64_t bytes);
        // Leaves the step when the run is ending.
        void Check() const;

    private:
        friend class TSteps;
        TStep(TSteps& steps, int number) : steps_(steps), number_(number) {}
        TSteps& steps_;
        int number_;
    };
    using Work = std::function<void(int number, TStep& step)>;

    TSteps(int count, Work work) : count_(count), work_(std::move(work)) {}

    void Run(int threads, TWorkMeter& meter);
    // The steps that were begun, the failed and stopped ones included: what may have left
    // something behind.
    int Begun() const { return std::min(next_.load(), count_); }

private:
    bool Wanted(int number) const { return !stopped_ && number < failedNumber_; }
    void RunHere(TWorkMeter& meter);
    void Start(int threads, std::vector<std::thread>& workers);
    void TakeSteps();
    void Done(std::int64_t bytes);
    void Failed(int number, std::exception_ptr failure);
    void Report(TWorkMeter& meter);

    const int count_;
    const Work work_;
    std::atomic<int> next_{0};
    std::atomic<bool> stopped_{false};
    std::atomic<int> failedNumber_{count_}; // the lowest number that failed; count_ while none has
    std::mutex mutex_;
    std::condition_variable changed_;
    std::int64_t done_ = 0;       // bytes reported by all threads, under mutex_
    int running_ = 0;             // threads still at work, under mutex_
    std::exception_ptr failure_; // of step failedNumber_, under mutex_
    TWorkMeter* here_ = nullptr;  // told at once, when the steps run in the calling thread
};

// The cores this process may run on, which may be fewer than the machine's.
int Cores();

// How many more files this process may open now; many where that cannot be told.
int FreeDescriptors();

} // namespace brixelon
