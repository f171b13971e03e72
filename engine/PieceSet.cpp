#include "engine/PieceSet.h"

#include "engine/Checksums.h"
#include "engine/Commit.h"
#include "engine/Directory.h"
#include "engine/Steps.h"
#include "engine/FileStream.h"
#include "engine/Names.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <charconv>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <sys/stat.h>

namespace brixelon {

namespace {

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
        const std::string other = OtherAsciiCase(name);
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

std::optional<TPiece> AsPiece(const std::string& path)
{
    TPiece piece{path, Verzeichnis(path), {}, {}, 0};
    piece.name = path.substr(piece.directory.size());
    const auto stem = Stem(piece.name);
    if (!stem)
        return std::nullopt;
    piece.stem = std::string(*stem);
    const auto number = PieceNumber(piece.name, piece.stem, false);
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
                                           !SameIgnoringAsciiCase(piece->stem, pieces.front().stem))))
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
// The size of a set's pieces but its last: what most of them share, where at least two do;
// else, for a set that its checksum list names, its first piece's; else the floppy's.
std::int64_t SetPieceSize(const std::vector<TPart>& parts, int highest, bool listed)
{
    std::map<std::int64_t, int> counted;
    std::set<int> seen;
    int others = 0;
    for (const TPart& part : parts)
        if (part.number < highest && seen.insert(part.number).second) {
            ++counted[part.size];
            ++others;
        }
    for (const auto& [size, count] : counted)
        if (count >= 2 && 2 * count > others)
            return size;
    if (listed && !parts.empty() && parts.front().number < highest)
        return parts.front().size;
    return PieceSize;
}

void CheckPieces(const std::vector<TPart>& parts, const std::vector<TFileIdentity>& identities, int highest,
                 std::int64_t pieceSize, std::vector<TFinding>& findings)
{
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
        if (last ? part.size > pieceSize : part.size != pieceSize)
            findings.push_back(
                {.kind = TFinding::WrongSize, .path = part.path, .size = part.size, .pieceSize = pieceSize});
        else if (last && part.size == 0 && highest > 0)
            findings.push_back({.kind = TFinding::Empty, .path = part.path});
    }
}

// The pieces of the set of `first` that its directory lists, by number.
std::map<int, std::string> ListedPieces(const TListing& listing, const TPiece& first, bool ignoreCase)
{
    std::map<int, std::string> pieces;
    for (const std::string& name : listing.Names())
        if (const auto number = PieceNumber(name, first.stem, ignoreCase))
            pieces[*number] = first.directory + name;
    return pieces;
}

// Unfinished work and a list among the pieces come first: they say why the rest may be as it is.
int NumberOf(const TFinding& finding)
{
    const auto piece = AsPiece(finding.path);
    return finding.kind == TFinding::Unfinished || finding.kind == TFinding::ListGiven ? -1
           : piece                                                                     ? piece->number
                                                                                       : 0;
}

// The digests that the checksum list of `directory` gives for each number of the set of
// `stem`; none where it names none of them, or there is no list.
std::map<int, std::vector<TDigest>> ListedNumbers(const std::string& directory, std::string_view stem, bool ignoreCase)
{
    std::map<int, std::vector<TDigest>> listed;
    const std::string path = directory + ChecksumListName;
    const auto list = ReadChecksumList(AT_FDCWD, path, path);
    if (!list)
        return listed;
    for (const TChecksumLine& line : list->Lines())
        if (line.entry)
            if (const auto number = PieceNumber(line.entry->name, stem, ignoreCase))
                listed[*number].push_back(line.entry->digest);
    return listed;
}

bool IsList(const std::string& path)
{
    return SameIgnoringAsciiCase(path.substr(path.rfind('/') + 1), ChecksumListName);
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
    const bool ignoreCase = listing.IgnoresCase(first->name);
    std::map<int, std::string> pieces = ListedPieces(listing, *first, ignoreCase);
    if (const auto listed = ListedNumbers(first->directory, first->stem, ignoreCase); !listed.empty())
        std::erase_if(pieces, [&](const auto& piece) { return !listed.contains(piece.first); });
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
    // The list is never a piece: given beside pieces of its directory, it is a finding.
    std::vector<std::string> pieceEntries;
    std::vector<std::string> lists;
    for (const std::string& entry : entries)
        (IsList(entry) ? lists : pieceEntries).push_back(entry);
    auto found = OneSet(pieceEntries);
    if (!found || std::any_of(lists.begin(), lists.end(), [&](const std::string& list) {
            return Verzeichnis(list) != found->pieces.front().directory;
        }))
        return {};
    std::vector<TPiece>& pieces = found->pieces;
    std::stable_sort(pieces.begin(), pieces.end(),
                     [](const TPiece& a, const TPiece& b) { return a.number < b.number; });

    TSetCheck checked;
    checked.isSet = true;
    for (const std::string& source : unfinished)
        checked.findings.push_back({.kind = TFinding::Unfinished, .path = source});
    for (const std::string& list : lists)
        checked.findings.push_back({.kind = TFinding::ListGiven, .path = list});
    const std::map<int, std::string> beside = ListedPieces(found->listing, pieces.front(), found->ignoreCase);
    const auto listed = ListedNumbers(pieces.front().directory, pieces.front().stem, found->ignoreCase);
    checked.listed = !listed.empty();
    for (const TPiece& piece : pieces) {
        if (checked.listed && !listed.contains(piece.number))
            continue; // left out, below
        checked.identities.push_back(LookAt(piece.path));
        checked.parts.push_back({piece.path, piece.number, checked.identities.back().size});
        if (checked.listed)
            checked.expected.push_back(listed.at(piece.number));
    }
    for (const auto& [number, path] : beside)
        if (checked.listed && !listed.contains(number))
            checked.unlisted.push_back(path);

    // Without a list the set is what was given, up to its highest number; with one, what it
    // names. A piece of it not given is missing, or, where it lies there, left beside.
    const int highest = checked.listed ? listed.rbegin()->first
                        : checked.parts.empty() ? 0
                                                : checked.parts.back().number;
    std::set<int> given;
    for (const TPart& part : checked.parts)
        given.insert(part.number);
    std::vector<std::string> missing;
    for (int number = 0; number <= highest; ++number) {
        if (given.contains(number))
            continue;
        if (checked.listed && listed.contains(number) && beside.contains(number))
            checked.findings.push_back({.kind = TFinding::Beside, .path = beside.at(number)});
        else
            missing.push_back(Erweiterung(pieces.front().path, number));
    }
    if (!missing.empty())
        checked.findings.push_back(
            {.kind = TFinding::Missing, .path = missing.front(), .more = {missing.begin() + 1, missing.end()}});
    checked.pieceSize = SetPieceSize(checked.parts, highest, checked.listed);
    if (!checked.parts.empty())
        CheckPieces(checked.parts, checked.identities, highest, checked.pieceSize, checked.findings);
    if (!checked.listed)
        for (const auto& [number, path] : beside)
            if (number > highest)
                checked.findings.push_back({.kind = TFinding::Beside, .path = path});
    std::stable_sort(checked.findings.begin(), checked.findings.end(),
                     [](const TFinding& a, const TFinding& b) { return NumberOf(a) < NumberOf(b); });
    return checked;
}

std::vector<std::vector<TDigest>> ListedDigests(const std::vector<std::string>& entries)
{
    std::vector<std::vector<TDigest>> digests(entries.size());
    const auto pieces = PiecesOfOneSet(entries);
    if (!pieces)
        return digests;
    const TListing listing(pieces->front().directory);
    const auto listed = ListedNumbers(pieces->front().directory, pieces->front().stem,
                                      listing.IgnoresCase(pieces->front().name));
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (const auto found = listed.find((*pieces)[i].number); found != listed.end())
            digests[i] = found->second;
    return digests;
}

std::vector<bool> DamagedParts(const TSetCheck& checked, const Progress& progress)
{
    // Small enough to keep the memory flat, large enough that the calls cost nothing beside
    // the hashing.
    constexpr std::int64_t Chunk = std::int64_t{1} << 20;
    const int count = static_cast<int>(checked.parts.size());
    std::vector<char> damaged(checked.parts.size(), 0); // not vector<bool>: written from several threads
    std::int64_t total = 0;
    for (const TPart& part : checked.parts)
        total += part.size;
    TWorkMeter meter(progress, total);
    TSteps steps(count, [&](int n, TSteps::TStep& step) {
        const auto at = static_cast<std::size_t>(n);
        const TFileStream piece(checked.parts[at].path, TFileMode::OpenRead);
        thread_local std::vector<char> buffer(Chunk);
        TSha256 hash;
        for (std::int64_t offset = 0, got; (got = piece.ReadAt(buffer.data(), Chunk, offset)) > 0; offset += got) {
            hash.Update(buffer.data(), static_cast<std::size_t>(got));
            step.Done(got);
        }
        damaged[at] = !MatchesEvery(hash.Digest(), checked.expected[at]);
    });
    if (count > 0)
        steps.Run(std::clamp(std::min(Cores(), FreeDescriptors() - 1), 1, count), meter);
    return {damaged.begin(), damaged.end()};
}

bool IsCaseVariant(const std::string& a, const std::string& b)
{
    const std::string directory = Verzeichnis(a);
    if (a == b || Verzeichnis(b) != directory || !SameIgnoringAsciiCase(a, b))
        return false;
    const TListing listing(directory);
    return !(listing.Lists(a.substr(directory.size())) && listing.Lists(b.substr(directory.size())));
}

} // namespace brixelon
