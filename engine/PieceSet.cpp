#include "engine/PieceSet.h"

#include "engine/Commit.h"
#include "engine/Directory.h"
#include "engine/FileStream.h"
#include "engine/Names.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <sys/stat.h>

namespace brixelon {

namespace {

// File systems that ignore case, as FAT does, do so for ASCII letters at least.
char Folded(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameIgnoringCase(std::string_view a, std::string_view b)
{
    return std::ranges::equal(a, b, {}, Folded, Folded);
}

std::string OtherCase(std::string_view name)
{
    std::string other(name);
    for (char& c : other)
        c = Folded(c) != c ? Folded(c) : (c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
    return other;
}

bool Exists(const std::string& path)
{
    struct stat info {};
    return lstat(path.c_str(), &info) == 0;
}

// The names of one directory, read once.
class TListing {
public:
    explicit TListing(const std::string& directory) : directory_(directory)
    {
        const std::vector<std::string> names = DirectoryNames(directory);
        names_.insert(names.begin(), names.end());
    }

    const std::set<std::string>& Names() const { return names_; }
    bool Lists(const std::string& name) const { return names_.contains(name); }

    // Whether the directory finds its names whatever their case. Asked of `name`, one that
    // it holds: a name that resolves but is not listed as written can only have been found
    // so, and neither can its other case when that resolves without being listed.
    bool IgnoresCase(const std::string& name) const
    {
        if (!Lists(name))
            return Exists(directory_ + name);
        const std::string other = OtherCase(name);
        return other != name && !Lists(other) && Exists(directory_ + other);
    }

private:
    std::string directory_;
    std::set<std::string> names_;
};

// A path whose file name is written as the split writes a piece's.
struct TPiece {
    std::string path;
    std::string directory;
    std::string name;
    std::string stem; // of the name, up to and including its last "."
    int number = 0;
};

// The number of `name` as a piece of the set whose names begin with `stem`.
std::optional<int> Number(const std::string& name, std::string_view stem, bool ignoreCase)
{
    if (name.size() <= stem.size())
        return std::nullopt;
    const std::string_view start = std::string_view(name).substr(0, stem.size());
    if (ignoreCase ? !SameIgnoringCase(start, stem) : start != stem)
        return std::nullopt;
    const std::string_view digits = std::string_view(name).substr(stem.size());
    int number = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    const bool whole = error == std::errc() && end == digits.data() + digits.size() && digits.front() != '-';
    if (!whole || Erweiterung(name, number) != name)
        return std::nullopt;
    return number;
}

std::optional<TPiece> AsPiece(const std::string& path)
{
    TPiece piece{path, Verzeichnis(path), {}, {}, 0};
    piece.name = path.substr(piece.directory.size());
    const auto stem = Stem(piece.name);
    if (!stem)
        return std::nullopt;
    piece.stem = std::string(*stem);
    const auto number = Number(piece.name, piece.stem, false);
    if (!number)
        return std::nullopt;
    piece.number = *number;
    return piece;
}

// The pieces among `entries`, when they are pieces of one set; not read from the disk.
std::optional<std::vector<TPiece>> PiecesOfOneSet(const std::vector<std::string>& entries)
{
    std::vector<TPiece> pieces;
    for (const std::string& entry : entries) {
        auto piece = AsPiece(entry);
        if (!piece || (!pieces.empty() && (piece->directory != pieces.front().directory ||
                                           !SameIgnoringCase(piece->stem, pieces.front().stem))))
            return std::nullopt;
        pieces.push_back(std::move(*piece));
    }
    if (pieces.empty())
        return std::nullopt;
    return pieces;
}

// Entries that are pieces of one set, and their directory's names.
struct TFoundSet {
    std::vector<TPiece> pieces;
    TListing listing;
    bool ignoreCase;
};

std::optional<TFoundSet> OneSet(const std::vector<std::string>& entries)
{
    std::optional<std::vector<TPiece>> found = PiecesOfOneSet(entries);
    if (!found)
        return std::nullopt;
    std::vector<TPiece>& pieces = *found;
    const TPiece& first = pieces.front();
    const auto sameStem = [&](const TPiece& piece) { return piece.stem == first.stem; };
    TListing listing(first.directory);
    const bool ignoreCase = listing.IgnoresCase(first.name);
    if (!ignoreCase && !std::all_of(pieces.begin(), pieces.end(), sameStem))
        return std::nullopt;
    return TFoundSet{std::move(pieces), std::move(listing), ignoreCase};
}

// Opened as the join opens it, so that what the join would fail at, the check fails at first.
TFileIdentity LookAt(const std::string& path)
{
    const TFileStream stream(path, TFileMode::OpenRead);
    return IdentityOf(stream.Handle(), path);
}

// Duplicates, sizes and the empty last piece, one piece after the other.
void CheckPieces(const std::vector<TPart>& parts, const std::vector<TFileIdentity>& identities,
                 std::vector<TFinding>& findings)
{
    const int highest = parts.back().number;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const TPart& part = parts[i];
        if (i > 0 && parts[i - 1].number == part.number) {
            if (i < 2 || parts[i - 2].number != part.number)
                findings.push_back({.kind = TFinding::Twice, .path = part.path});
            continue; // looked at with its first
        }
        for (std::size_t j = 0; j < i; ++j)
            if (identities[j].device == identities[i].device && identities[j].inode == identities[i].inode) {
                findings.push_back({.kind = TFinding::SameFile, .path = part.path, .other = parts[j].path});
                break;
            }
        const bool last = part.number == highest;
        if (last ? part.size > PieceSize : part.size != PieceSize)
            findings.push_back({.kind = TFinding::WrongSize, .path = part.path, .size = part.size});
        else if (last && part.size == 0 && highest > 0)
            findings.push_back({.kind = TFinding::Empty, .path = part.path});
    }
}

std::optional<TFinding> FirstGap(const std::vector<TPart>& parts)
{
    int next = 0;
    for (const TPart& part : parts) {
        if (part.number > next)
            return TFinding{.kind = TFinding::Missing, .path = Erweiterung(part.path, next)};
        next = part.number + 1;
    }
    return std::nullopt;
}

// The pieces of the set of `first` that its directory lists, by number.
std::map<int, std::string> ListedPieces(const TListing& listing, const TPiece& first, bool ignoreCase)
{
    std::map<int, std::string> pieces;
    for (const std::string& name : listing.Names())
        if (const auto number = Number(name, first.stem, ignoreCase))
            pieces[*number] = first.directory + name;
    return pieces;
}

// Unfinished work comes first: it says why the rest may be as it is.
int NumberOf(const TFinding& finding)
{
    const auto piece = AsPiece(finding.path);
    return finding.kind == TFinding::Unfinished ? -1 : piece ? piece->number : 0;
}

} // namespace

bool IsFirstPiece(const std::string& path)
{
    return Erweiterung(path, 0) == path;
}

std::vector<std::string> WholeSetOf(const std::string& firstPiece)
{
    const auto first = AsPiece(firstPiece);
    if (!first)
        return {firstPiece};
    FinishInterruptedSplitsOf({firstPiece}, {}); // what it cannot finish, the check reports
    const TListing listing(first->directory);
    std::map<int, std::string> pieces = ListedPieces(listing, *first, listing.IgnoresCase(first->name));
    pieces.emplace(0, firstPiece); // missing, it is the join's to report
    std::vector<std::string> set;
    for (const auto& [number, path] : pieces)
        set.push_back(path);
    return set;
}

std::vector<std::string> FinishInterruptedSplitsOf(const std::vector<std::string>& entries,
                                                   const std::function<void()>& waiting)
{
    const auto pieces = PiecesOfOneSet(entries);
    if (!pieces)
        return {};
    TDirectory directory(pieces->front().directory);
    return FinishInterruptedSplits(directory, pieces->front().stem, true, false, waiting);
}

TSetCheck CheckSet(const std::vector<std::string>& entries)
{
    const std::vector<std::string> unfinished = FinishInterruptedSplitsOf(entries, {});
    const auto pieces = PiecesOfOneSet(entries);
    if (!pieces)
        return {};
    TDirectory directory(pieces->front().directory);
    directory.Lock(TDirectory::Shared, {});
    return CheckSetUnderLock(entries, unfinished);
}

TSetCheck CheckSetUnderLock(const std::vector<std::string>& entries, const std::vector<std::string>& unfinished)
{
    auto found = OneSet(entries);
    if (!found)
        return {};
    std::vector<TPiece>& pieces = found->pieces;
    std::stable_sort(pieces.begin(), pieces.end(),
                     [](const TPiece& a, const TPiece& b) { return a.number < b.number; });

    TSetCheck checked{true, {}, {}, {}};
    for (const std::string& source : unfinished)
        checked.findings.push_back({.kind = TFinding::Unfinished, .path = source});
    for (const TPiece& piece : pieces) {
        checked.identities.push_back(LookAt(piece.path));
        checked.parts.push_back({piece.path, piece.number, checked.identities.back().size});
    }
    if (const auto gap = FirstGap(checked.parts))
        checked.findings.push_back(*gap);
    CheckPieces(checked.parts, checked.identities, checked.findings);
    for (const auto& [number, path] : ListedPieces(found->listing, pieces.front(), found->ignoreCase))
        if (number > checked.parts.back().number)
            checked.findings.push_back({.kind = TFinding::Beside, .path = path});
    std::stable_sort(checked.findings.begin(), checked.findings.end(),
                     [](const TFinding& a, const TFinding& b) { return NumberOf(a) < NumberOf(b); });
    return checked;
}

bool IsCaseVariant(const std::string& a, const std::string& b)
{
    const std::string directory = Verzeichnis(a);
    if (a == b || Verzeichnis(b) != directory || !SameIgnoringCase(a, b))
        return false;
    const TListing listing(directory);
    return !(listing.Lists(a.substr(directory.size())) && listing.Lists(b.substr(directory.size())));
}

} // namespace brixelon
