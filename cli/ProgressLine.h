#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace brixelon {

// One line on standard error that shows how far the work is, redrawn in place; only when
// standard error is a terminal, since in a script or a log it would be noise, and when
// `wanted`.
class TProgressLine {
public:
    explicit TProgressLine(bool wanted = true);
    ~TProgressLine();
    TProgressLine(const TProgressLine&) = delete;
    TProgressLine& operator=(const TProgressLine&) = delete;

    void Show(std::int64_t done, std::int64_t total);
    // Shows `text` in the line's place instead, until the next Show.
    void Say(const std::string& text);
    // Leaves the line as it stands, so that what is written next starts on a line of its own.
    void End();

private:
    using Clock = std::chrono::steady_clock;

    void Draw(const std::string& text);

    bool shown_ = false;
    bool terminal_;
    Clock::time_point start_ = Clock::now();
    Clock::time_point drawn_{};
    int percent_ = -1;
};

// "42 %  12,3 von 100,0 MB  8,5 MB/s"
std::string ProgressLineText(std::int64_t done, std::int64_t total, double seconds);

} // namespace brixelon
