#pragma once

#include "engine/FileStream.h"

#include <cstdint>
#include <functional>

namespace brixelon {

// Told after every copy step how many bytes of the whole work are done, out of how many;
// returns false to stop the work.
using Progress = std::function<bool(std::int64_t done, std::int64_t total)>;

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
        if (progress_ && !progress_(done_, total_))
            throw EStopped();
    }
    // For a file whose size has changed since the whole was reckoned.
    void Correct(std::int64_t difference) { total_ += difference; }

private:
    const Progress& progress_;
    std::int64_t total_;
    std::int64_t done_ = 0;
};

} // namespace brixelon
