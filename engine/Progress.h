#pragma once

#include "engine/FileStream.h"

#include <cstdint>
#include <functional>
#include <string>
#include <type_traits>
#include <utility>

namespace brixelon {

// Told after every copy step how many bytes of the whole work are done, out of how many;
// returns false to stop the work. Told too, now and then, while the work waits for another
// program to release a directory (`waiting`, with the directory's name), and asked meanwhile
// whether to stop.
class Progress {
public:
    using Told = std::function<bool(std::int64_t done, std::int64_t total)>;
    using Waiting = std::function<void(const std::string& directory)>;

    Progress() = default;
    template <typename F>
        requires std::is_invocable_r_v<bool, F, std::int64_t, std::int64_t>
    Progress(F told, Waiting waiting = {}) : told_(std::move(told)), waiting_(std::move(waiting))
    {
    }

    explicit operator bool() const noexcept { return static_cast<bool>(told_); }
    bool operator()(std::int64_t done, std::int64_t total) const { return !told_ || told_(done, total); }
    void WaitingFor(const std::string& directory) const
    {
        if (waiting_)
            waiting_(directory);
    }
    const Waiting& WaitingHook() const noexcept { return waiting_; }

private:
    Told told_;
    Waiting waiting_;
};

// Counts the bytes of one piece of work as its copy steps are done, tells its Progress, and
// raises EStopped when that asks to stop.
class TWorkMeter {
public:
    TWorkMeter(const Progress& progress, std::int64_t total) : progress_(progress), total_(total) {}

    void operator()(std::int64_t bytes)
    {
        done_ += bytes;
        Check();
    }
    // Asks again, with nothing new done: for a step that moves no bytes, such as a sync.
    void Check() const
    {
        if (!progress_(done_, total_))
            throw EStopped();
    }
    // While the work waits for another program's lock on `directory`: tells, and asks.
    void Waiting(const std::string& directory) const
    {
        progress_.WaitingFor(directory);
        Check();
    }
    // For a file whose size has changed since the whole was reckoned.
    void Correct(std::int64_t difference) { total_ += difference; }

private:
    const Progress& progress_;
    std::int64_t total_;
    std::int64_t done_ = 0;
};

} // namespace brixelon
