#include "cli/ProgressLine.h"

#include "engine/Texts.h"

#include <algorithm>
#include <cstdio>
#include <unistd.h>

namespace brixelon {

namespace {

// Often enough to look alive, seldom enough to cost nothing over a fast disk.
constexpr auto RedrawEvery = std::chrono::milliseconds(200);

double Megabytes(std::int64_t bytes)
{
    return static_cast<double>(bytes) / 1e6;
}

int Percent(std::int64_t done, std::int64_t total)
{
    return total <= 0 ? 100 : static_cast<int>(std::min<std::int64_t>(100, done * 100 / total));
}

} // namespace

std::string ProgressLineText(std::int64_t done, std::int64_t total, double seconds)
{
    const double rate = seconds > 0 ? Megabytes(done) / seconds : 0.0;
    return std::to_string(Percent(done, total)) + " %  " + Decimal(Megabytes(done), false) + " von " +
           Decimal(Megabytes(std::max(done, total)), false) + " MB  " + Decimal(rate, false) + " MB/s";
}

TProgressLine::TProgressLine(bool wanted) : terminal_(wanted && isatty(STDERR_FILENO) == 1) {}

TProgressLine::~TProgressLine()
{
    End();
}

void TProgressLine::Show(std::int64_t done, std::int64_t total)
{
    if (!terminal_)
        return;
    const Clock::time_point now = Clock::now();
    const int percent = Percent(done, total);
    if (percent == percent_ && now - drawn_ < RedrawEvery)
        return;
    percent_ = percent;
    drawn_ = now;
    const double seconds = std::chrono::duration<double>(now - start_).count();
    Draw(ProgressLineText(done, total, seconds));
}

void TProgressLine::Say(const std::string& text)
{
    if (!terminal_)
        return;
    Draw(text);
    percent_ = -1; // the next Show draws over it
}

void TProgressLine::Draw(const std::string& text)
{
    // Back to the line's start, and the rest of the old text cleared.
    std::fprintf(stderr, "\r%s\033[K", text.c_str());
    std::fflush(stderr);
    shown_ = true;
}

void TProgressLine::End()
{
    if (shown_)
        std::fputc('\n', stderr);
    shown_ = false;
    percent_ = -1;
}

} // namespace brixelon
