#pragma once

#include <string>
#include <vector>

namespace brixelon {

// The path up to and including its last "/".
std::string Verzeichnis(const std::string& path);

// The directory of `path` followed by names[n]; the directory alone when n is past the end.
std::string Quellenschlange(const std::string& path, int n, const std::vector<std::string>& names);

// Writes the files `names`, which lie in the directory of `path`, one after the other into
// the file `targetName` in that directory.
void Zusammenfuegen(const std::string& path, const std::vector<std::string>& names,
                    const std::string& targetName);

} // namespace brixelon
