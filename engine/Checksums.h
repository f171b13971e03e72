#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brixelon {

// The checksum list that a split writes beside its pieces, one for each directory, in the
// format of GNU sha256sum, so that `sha256sum -c SHA256SUMS` in that directory checks them.
inline constexpr const char* ChecksumListName = "SHA256SUMS";

using TDigest = std::array<unsigned char, 32>;

// SHA-256 of bytes given in any number of parts.
class TSha256 {
public:
    TSha256();
    ~TSha256();
    TSha256(TSha256&&) noexcept;
    TSha256& operator=(TSha256&&) noexcept;

    void Update(const void* bytes, std::size_t length);
    // The digest of the bytes given so far; more may follow.
    TDigest Digest() const;

private:
    struct TState;
    std::unique_ptr<TState> state_;
};

// The digest in 64 lowercase hexadecimal digits, as sha256sum writes it.
std::string Hex(const TDigest& digest);
// The digest that `hex` writes: exactly 64 hexadecimal digits, in either case.
std::optional<TDigest> DigestOfHex(std::string_view hex);

// A name as sha256sum writes it in an escaped line, which it writes for a name with a
// backslash, a newline or a carriage return: those as "\\", "\n" and "\r", and the line
// begun with a backslash.
std::string Escaped(std::string_view name);
// The name that an escaped line writes; none when a backslash in it stands for no character.
std::optional<std::string> Unescaped(std::string_view text);

// What a line of a list says of one file.
struct TChecksumEntry {
    std::string name;    // as it stands in the directory, unescaped
    TDigest digest{};
    bool binary = false; // marked with "*"
    bool operator==(const TChecksumEntry&) const = default;
};

struct TChecksumLine {
    std::string raw;                     // as it stands in the file, with its line end if it has one
    std::optional<TChecksumEntry> entry; // where `sha256sum -c` reads one from it
};

// A checksum list read from a file's bytes, line by line as `sha256sum -c` reads it, and
// written back with every line that it does not change byte for byte as it was.
class TChecksumList {
public:
    TChecksumList() = default;
    explicit TChecksumList(std::string_view bytes);

    const std::vector<TChecksumLine>& Lines() const { return lines_; }

    // Every digest that the list gives for `name`, in the order of its lines: a file is
    // whole when it has each, as `sha256sum -c` checks every line. `ignoreCase`: lines that
    // name it in any case of its ASCII letters count too, as on FAT.
    std::vector<TDigest> Expected(std::string_view name, bool ignoreCase) const;

    // Replaces the lines of every piece of the set whose names begin with `stem` (up to and
    // including the last ".", as Stem gives it; names as the split writes them, in any case
    // with `ignoreCase`) by lines for `pieces` in their order, as sha256sum writes them
    // ("<hex>  <name>\n"; "<hex> <name>\n" in a list read in the reversed form): where the
    // first of those lines stood, or at the end. Every other line stays as and where it was;
    // a last one without its line end gets one when lines follow it.
    void ReplaceSet(std::string_view stem, const std::vector<TChecksumEntry>& pieces, bool ignoreCase);

    // The list's bytes: every line as it stands, its line end included.
    std::string Serialized() const;

private:
    std::vector<TChecksumLine> lines_;
    // Whether sha256sum reads the list's lines in BSD's reversed form, "<hex> <name>" with
    // one space, which the first line of either form decides.
    bool reversed_ = false;
};

// Whether `digest` is each of `expected`, the digests a list gives for one file: as
// `sha256sum -c` checks every line.
bool MatchesEvery(const TDigest& digest, const std::vector<TDigest>& expected);

// The checksum list `name` in the directory open as `directory` (AT_FDCWD: the current one,
// or `name` a path), read as it stands; none where there is none. Errors name it as `shown`.
std::optional<TChecksumList> ReadChecksumList(int directory, const std::string& name, const std::string& shown);

} // namespace brixelon
