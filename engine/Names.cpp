/*
 * Builds piece paths from a directory, a stem and a number.
 */
#include "engine/Names.h"

#include <cstdio>

namespace brixelon {

std::string Verzeichnis(const std::string& path)
{
    return path.substr(0, path.rfind('/') + 1); // npos + 1 == 0: no directory part
}

std::string PieceName(std::string_view stem, int number)
{
    char digits[16];
    std::snprintf(digits, sizeof digits, "%03d", number);
    return std::string(stem) + digits;
}

std::string Erweiterung(const std::string& path, int number)
{
    const auto stem = Stem(path);
    // With number 7, "a/b.txt" and "a/b" both give "a/b.007"; 1000 gives "a/b.1000".
    return stem ? PieceName(*stem, number) : PieceName(path + '.', number);
}

} // namespace brixelon
