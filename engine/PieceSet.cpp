#include "engine/PieceSet.h"

#include "engine/Join.h"
#include "engine/Split.h"

#include <cerrno>
#include <charconv>
#include <dirent.h>
#include <memory>
#include <set>
#include <string_view>

namespace brixelon {

namespace {

struct CloseDirectory {
    void operator()(DIR* directory) const { closedir(directory); }
};

// The names in `directory` ("" for the current one).
std::vector<std::string> Names(const std::string& directory)
{
    const std::string shown = directory.empty() ? "." : directory;
    const std::unique_ptr<DIR, CloseDirectory> listing(opendir(shown.c_str()));
    if (!listing)
        throw EFOpenError(shown, errno);
    std::vector<std::string> names;
    for (;;) {
        errno = 0;
        const dirent* entry = readdir(listing.get());
        if (!entry) {
            if (errno != 0)
                throw EReadError(shown, errno);
            return names;
        }
        names.emplace_back(entry->d_name);
    }
}

// The numbers of the pieces of the set of `firstPiece` that lie beside it, 0 left out.
std::set<int> LaterNumbers(const std::string& firstPiece)
{
    const std::string directory = Verzeichnis(firstPiece);
    const std::string first = firstPiece.substr(directory.size());
    const std::string_view stem = std::string_view(first).substr(0, first.size() - 3); // "NAME."
    std::set<int> numbers;
    for (const std::string& name : Names(directory)) {
        if (!name.starts_with(stem))
            continue;
        const std::string_view digits = std::string_view(name).substr(stem.size());
        int number = 0;
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
        const bool whole = error == std::errc() && end == digits.data() + digits.size();
        if (whole && number > 0 && Erweiterung(firstPiece, number) == directory + name)
            numbers.insert(number);
    }
    return numbers;
}

} // namespace

ETeilFehlt::ETeilFehlt(const std::string& path) : EStreamError("Teil %s fehlt", path, ENOENT) {}

bool IstErstesTeil(const std::string& path)
{
    return Erweiterung(path, 0) == path;
}

std::vector<std::string> GanzerSatz(const std::string& firstPiece)
{
    const std::set<int> later = LaterNumbers(firstPiece);
    const int highest = later.empty() ? 0 : *later.rbegin();
    std::vector<std::string> set{firstPiece};
    for (int number = 1; number <= highest; ++number) {
        if (!later.contains(number))
            throw ETeilFehlt(Erweiterung(firstPiece, number));
        set.push_back(Erweiterung(firstPiece, number));
    }
    return set;
}

} // namespace brixelon
