#include "engine/Names.h"

#include <cstdio>

namespace brixelon {

std::string Verzeichnis(const std::string& path)
{
    return path.substr(0, path.rfind('/') + 1); // npos + 1 == 0: no directory part
}

std::string Erweiterung(const std::string& path, int number)
{
    const auto stem = Stem(path);
    const std::string prefix = stem ? std::string(*stem) : path + '.';
    char digits[16];
    std::snprintf(digits, sizeof digits, "%03d", number);
    return prefix + digits;
}

} // namespace brixelon
