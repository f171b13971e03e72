#include "cli/ProgressLine.h"

#include "engine/Locale.h"
#include "engine/Texts.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <fstream>
#include <iterator>
#include <locale.h>
#include <optional>
#include <unistd.h>
#include <vector>
#include <wchar.h>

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
    // Integer division rounds down, so 999 of 1000 bytes give 99; an empty total counts as done,
    // which also avoids dividing by zero.
    return total <= 0 ? 100 : static_cast<int>(std::min<std::int64_t>(100, done * 100 / total));
}

// Where the terminfo entries lie, in the order that ncurses reads them.
std::vector<std::string> TerminfoDirectories()
{
    std::vector<std::string> directories;
    if (const char* own = std::getenv("TERMINFO"); own && *own)
        directories.emplace_back(own);
    if (const char* home = std::getenv("HOME"); home && *home)
        directories.push_back(std::string(home) + "/.terminfo");
    if (const char* listed = std::getenv("TERMINFO_DIRS")) {
        const std::string list = listed;
        for (std::size_t start = 0, end; start <= list.size(); start = end + 1) {
            end = std::min(list.find(':', start), list.size());
            if (end > start)
                directories.push_back(list.substr(start, end - start));
        }
    }
    for (const char* system : {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"})
        directories.emplace_back(system);
    return directories;
}

// The compiled terminfo entry of the terminal `name`, filed under its first letter or, where
// a file system ignores case, under that letter's code in hex; none where there is no entry.
std::optional<std::string> TerminfoEntry(const std::string& name)
{
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(name.front()));
    for (const std::string& directory : TerminfoDirectories())
        for (const std::string& letter : {name.substr(0, 1), std::string(hex)}) {
            std::ifstream file(directory + "/" + letter + "/" + name, std::ios::binary);
            if (file)
                return std::string(std::istreambuf_iterator<char>(file), {});
        }
    return std::nullopt;
}

// The string capability clr_eol ("el") of a compiled terminfo entry, as term(5) lays it out,
// without its padding ("$<3>"); empty where the entry has none or is not one.
std::string ClearToEnd(const std::string& entry)
{
    constexpr int LegacyMagic = 0432;
    constexpr int WideMagic = 01036; // numbers of 32 bits
    constexpr std::size_t ClrEol = 6;
    const auto Short = [&entry](std::size_t at) {
        if (at + 1 >= entry.size())
            return -1;
        const auto low = static_cast<unsigned char>(entry[at]);
        const auto high = static_cast<unsigned char>(entry[at + 1]);
        return static_cast<int>(static_cast<std::int16_t>(low | high << 8));
    };
    const int magic = Short(0);
    const int names = Short(2);
    const int booleans = Short(4);
    const int numbers = Short(6);
    const int strings = Short(8);
    if ((magic != LegacyMagic && magic != WideMagic) || names < 0 || booleans < 0 || numbers < 0 ||
        strings <= static_cast<int>(ClrEol))
        return {};
    std::size_t offsets = 12 + static_cast<std::size_t>(names + booleans);
    offsets += offsets % 2; // the numbers start on an even byte
    offsets += static_cast<std::size_t>(numbers) * (magic == WideMagic ? 4 : 2);
    const int at = Short(offsets + 2 * ClrEol);
    const std::size_t start = offsets + 2 * static_cast<std::size_t>(strings) + static_cast<std::size_t>(at);
    if (at < 0 || start >= entry.size())
        return {};
    std::string text = entry.substr(start, entry.find('\0', start) - start);
    for (std::size_t pad = text.find("$<"); pad != std::string::npos; pad = text.find("$<", pad)) {
        const std::size_t end = text.find('>', pad);
        if (end == std::string::npos)
            break;
        text.erase(pad, end - pad + 1);
    }
    return text;
}

// What clears the rest of the line on the terminal that TERM names; nothing for a dumb one,
// or one that the terminfo database does not know.
std::string TerminalClearToEnd()
{
    const char* name = std::getenv("TERM");
    if (!name || !*name || std::string_view(name).find('/') != std::string_view::npos)
        return {};
    const std::optional<std::string> entry = TerminfoEntry(name);
    return entry ? ClearToEnd(*entry) : std::string();
}

} // namespace

std::size_t Columns(std::string_view text)
{
    // The width of a character does not depend on the user's locale, only on UTF-8.
    static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
    const locale_t before = utf8 ? uselocale(utf8) : locale_t{};
    std::mbstate_t state{};
    std::size_t columns = 0;
    for (std::size_t at = 0; at < text.size();) {
        wchar_t character = 0;
        const std::size_t length = std::mbrtowc(&character, text.data() + at, text.size() - at, &state);
        if (length == 0 || length > text.size() - at) { // no character, or a broken one
            state = {};
            ++columns;
            ++at;
            continue;
        }
        const int width = wcwidth(character);
        columns += width < 0 ? 1 : static_cast<std::size_t>(width);
        at += length;
    }
    if (utf8)
        uselocale(before);
    return columns;
}

std::string ProgressLineText(std::int64_t done, std::int64_t total, double seconds)
{
    const double rate = seconds > 0 ? Megabytes(done) / seconds : 0.0;
    return Say({"%s %  %s von %s MB  %s MB/s", "%s%  %s of %s MB  %s MB/s"},
               {std::to_string(Percent(done, total)), Decimal(Megabytes(done), false),
                Decimal(Megabytes(std::max(done, total)), false), Decimal(rate, false)});
}

TProgressLine::TProgressLine(bool wanted) : terminal_(wanted && isatty(STDERR_FILENO) == 1)
{
    if (terminal_)
        clearToEnd_ = TerminalClearToEnd();
}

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

void TProgressLine::Draw(const std::string& said)
{
    const std::string text = ForTheTerminal(said);
    // Back to the line's start, and the rest of the old text cleared: by the terminal, or by
    // spaces over it.
    const std::size_t columns = Columns(text);
    const std::string cleared =
        !clearToEnd_.empty() ? clearToEnd_ : std::string(columns_ - std::min(columns_, columns), ' ');
    columns_ = columns;
    std::fprintf(stderr, "\r%s%s", text.c_str(), cleared.c_str());
    std::fflush(stderr);
    shown_ = true;
}

void TProgressLine::End()
{
    if (shown_)
        std::fputc('\n', stderr);
    shown_ = false;
    columns_ = 0;
    percent_ = -1;
}

} // namespace brixelon
