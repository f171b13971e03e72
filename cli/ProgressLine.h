#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace brixelon {

// One line on standard error that shows how far the work is, redrawn in place; only when
// standard error is a terminal, since in a script or a log it would be noise, and when
// `wanted`. The rest of a longer text before is cleared by the terminal's own sequence, as
// its terminfo entry gives it; a dumb or unknown terminal gets no sequence, only spaces.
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
    std::string clearToEnd_; // empty where the terminal has no such sequence
    std::size_t columns_ = 0; // of the text drawn last
    Clock::time_point start_ = Clock::now();
    Clock::time_point drawn_{};
    int percent_ = -1;
};

// "42 %  12,3 von 100,0 MB  8,5 MB/s", in English "42%  12.3 of 100.0 MB  8.5 MB/s".
std::string ProgressLineText(std::int64_t done, std::int64_t total, double seconds);

// The columns that `text`, UTF-8 with its control characters escaped, takes on a terminal: a
// wide character two, a combining one none, a byte that is no character one.
std::size_t Columns(std::string_view text);

} // namespace brixelon
