/*
 * Reads a size in two steps: the whole text is looked up among the media, and only then read as a
 * number whose remainder must be a unit. Both lookups are exact, case included, so 700m and CD700
 * give none.
 */
#include "cli/PieceSizes.h"

#include "engine/Names.h"

#include <array>
#include <charconv>
#include <limits>
#include <utility>

namespace brixelon {

namespace {

constexpr std::int64_t KiB = 1024;
constexpr std::int64_t MiB = KiB * 1024;
constexpr std::int64_t GiB = MiB * 1024;

constexpr std::array<std::pair<std::string_view, std::int64_t>, 5> Media{{
    {"floppy", PieceSize},
    {"cd650", 650 * MiB},
    {"cd700", 700 * MiB},
    {"dvd", 4'700'000'000},
    {"fat32", 4 * GiB - 1},
}};

constexpr std::array<std::pair<std::string_view, std::int64_t>, 13> Units{{
    {"", 1},
    {"K", KiB}, {"M", MiB}, {"G", GiB}, {"T", GiB * KiB},
    {"KiB", KiB}, {"MiB", MiB}, {"GiB", GiB}, {"TiB", GiB * KiB},
    {"KB", 1000}, {"MB", 1000 * 1000}, {"GB", 1000 * 1000 * 1000}, {"TB", std::int64_t{1000} * 1000 * 1000 * 1000},
}};

} // namespace

std::optional<std::int64_t> PieceSizeOf(std::string_view text)
{
    for (const auto& [name, bytes] : Media)
        if (text == name)
            return bytes;
    std::int64_t number = 0;
    // Takes no leading blank or plus sign and reports a number too large for 64 bits as an error;
    // a minus passes here and falls to the test for 0.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc() || end == text.data() || number <= 0)
        return std::nullopt;
    const std::string_view unit(end, static_cast<std::size_t>(text.data() + text.size() - end));
    // Dividing first avoids the overflow: 8388607T still fits, 8388608T would be 2^63 and gives
    // none.
    for (const auto& [name, factor] : Units)
        if (unit == name)
            return number <= std::numeric_limits<std::int64_t>::max() / factor ? std::optional(number * factor)
                                                                               : std::nullopt;
    return std::nullopt;
}

} // namespace brixelon
