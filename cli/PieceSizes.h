#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace brixelon {

// The piece size that `text` gives, as GNU split -b reads one: a whole number with an
// optional unit, K, M, G, T (and KiB, MiB, GiB, TiB) for powers of 1024, KB, MB, GB, TB for
// powers of 1000; or one of the sizes that media are known by: floppy (1,405,068 bytes),
// cd650 (650 MiB), cd700 (700 MiB), dvd (4,700,000,000), fat32 (4 GiB - 1, the largest file
// that FAT32 holds). None for 0, a negative size, anything else, or more than a file can hold.
std::optional<std::int64_t> PieceSizeOf(std::string_view text);

} // namespace brixelon
