#include "engine/Checksums.h"

#include "engine/FileStream.h"
#include "engine/Names.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <cstdint>
#include <nettle/sha2.h>

namespace brixelon {

struct TSha256::TState {
    sha256_ctx context;
};

TSha256::TSha256() : state_(std::make_unique<TState>())
{
    sha256_init(&state_->context);
}

TSha256::~TSha256() = default;
TSha256::TSha256(TSha256&&) noexcept = default;
TSha256& TSha256::operator=(TSha256&&) noexcept = default;

void TSha256::Update(const void* bytes, std::size_t length)
{
    sha256_update(&state_->context, length, static_cast<const std::uint8_t*>(bytes));
}

TDigest TSha256::Digest() const
{
    sha256_ctx finished = state_->context; // Nettle's digest ends the hashing it is given
    TDigest digest;
    sha256_digest(&finished, digest.size(), digest.data());
    return digest;
}

namespace {

constexpr std::size_t HexDigits = 2 * std::tuple_size_v<TDigest>;

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

bool NeedsEscape(std::string_view name)
{
    return name.find_first_of("\\\n\r") != std::string_view::npos;
}

// The line sha256sum writes for `entry`; in the reversed form, when the list has it, the
// name after a single space.
std::string Line(const TChecksumEntry& entry, bool reversed)
{
    const bool escape = NeedsEscape(entry.name);
    std::string line = escape ? "\\" : "";
    line += Hex(entry.digest);
    line += reversed ? " " : entry.binary ? " *" : "  ";
    line += escape ? Escaped(entry.name) : entry.name;
    line += '\n';
    return line;
}

// A name as a line writes it: unescaped in an escaped line; else up to a NUL, where
// sha256sum's string of it ends.
std::optional<std::string> NameOf(std::string_view text, bool escaped)
{
    if (escaped)
        return Unescaped(text);
    return std::string(text.substr(0, text.find('\0')));
}

// `text` follows "SHA256 (" of a line as `sha256sum --tag` writes it: "<name>) = <hex>".
// The name ends at the line's last ")".
std::optional<TChecksumEntry> Tagged(std::string_view text, bool escaped)
{
    const std::size_t close = text.rfind(')');
    if (close == std::string_view::npos)
        return std::nullopt;
    auto name = NameOf(text.substr(0, close), escaped);
    std::size_t i = close + 1;
    while (i < text.size() && IsBlank(text[i]))
        ++i;
    if (!name || i == text.size() || text[i] != '=')
        return std::nullopt;
    for (++i; i < text.size() && IsBlank(text[i]);)
        ++i;
    const auto digest = DigestOfHex(text.substr(i));
    if (!digest)
        return std::nullopt;
    return TChecksumEntry{std::move(*name), *digest, false};
}

// Which of the two forms of "<hex> <name>" the list's lines are read in: the first line of
// either form decides, and lines of the other are then none.
enum class TForm { Undecided, Gnu, Reversed };

// What `sha256sum -c` reads from the line `raw`, in the order of its own reading.
std::optional<TChecksumEntry> Parsed(std::string_view raw, TForm& form)
{
    if (raw.starts_with('#')) // a comment
        return std::nullopt;
    std::string_view line = raw;
    if (line.ends_with('\n'))
        line.remove_suffix(1);
    if (line.ends_with('\r'))
        line.remove_suffix(1);
    std::size_t i = 0;
    while (i < line.size() && IsBlank(line[i]))
        ++i;
    const bool escaped = i < line.size() && line[i] == '\\';
    std::string_view rest = line.substr(escaped ? i + 1 : i);
    if (rest.starts_with("SHA256")) {
        rest.remove_prefix(6);
        if (rest.starts_with(' '))
            rest.remove_prefix(1);
        return rest.starts_with('(') ? Tagged(rest.substr(1), escaped) : std::nullopt;
    }
    // The digest, a blank, and a name of one character at least.
    if (rest.size() < HexDigits + 2 || !IsBlank(rest[HexDigits]))
        return std::nullopt;
    const auto digest = DigestOfHex(rest.substr(0, HexDigits));
    if (!digest)
        return std::nullopt;
    std::string_view name = rest.substr(HexDigits + 1);
    bool binary = false;
    if (name.size() == 1 || (name.front() != ' ' && name.front() != '*')) {
        if (form == TForm::Gnu)
            return std::nullopt;
        form = TForm::Reversed;
    } else if (form != TForm::Reversed) {
        form = TForm::Gnu;
        binary = name.front() == '*';
        name.remove_prefix(1);
    }
    auto unescaped = NameOf(name, escaped);
    if (!unescaped)
        return std::nullopt;
    return TChecksumEntry{std::move(*unescaped), *digest, binary};
}

} // namespace

std::string Hex(const TDigest& digest)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(HexDigits);
    for (const unsigned char byte : digest) {
        hex += digits[byte >> 4];
        hex += digits[byte & 0xf];
    }
    return hex;
}

std::optional<TDigest> DigestOfHex(std::string_view hex)
{
    if (hex.size() != HexDigits)
        return std::nullopt;
    TDigest digest;
    for (std::size_t i = 0; i < digest.size(); ++i) {
        const int high = HexValue(hex[2 * i]);
        const int low = HexValue(hex[2 * i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        digest[i] = static_cast<unsigned char>(high << 4 | low);
    }
    return digest;
}

std::string Escaped(std::string_view name)
{
    std::string text;
    for (const char c : name) {
        if (c == '\\')
            text += "\\\\";
        else if (c == '\n')
            text += "\\n";
        else if (c == '\r')
            text += "\\r";
        else
            text += c;
    }
    return text;
}

std::optional<std::string> Unescaped(std::string_view text)
{
    std::string name;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\0')
            return std::nullopt;
        if (c == '\\') {
            if (++i == text.size())
                return std::nullopt;
            switch (text[i]) {
            case '\\': break;
            case 'n': c = '\n'; break;
            case 'r': c = '\r'; break;
            default: return std::nullopt;
            }
        }
        name += c;
    }
    return name;
}

TChecksumList::TChecksumList(std::string_view bytes)
{
    TForm form = TForm::Undecided;
    while (!bytes.empty()) {
        const std::size_t end = bytes.find('\n');
        const std::string_view raw = bytes.substr(0, end == std::string_view::npos ? end : end + 1);
        lines_.push_back({std::string(raw), Parsed(raw, form)});
        bytes.remove_prefix(raw.size());
    }
    reversed_ = form == TForm::Reversed;
}

std::vector<TDigest> TChecksumList::Expected(std::string_view name, bool ignoreCase) const
{
    std::vector<TDigest> digests;
    for (const TChecksumLine& line : lines_)
        if (line.entry && (ignoreCase ? SameIgnoringAsciiCase(line.entry->name, name) : line.entry->name == name))
            digests.push_back(line.entry->digest);
    return digests;
}

void TChecksumList::ReplaceSet(std::string_view stem, const std::vector<TChecksumEntry>& pieces, bool ignoreCase)
{
    std::string bytes;
    bool placed = false;
    // In the form that the list is read in: where a line that goes decided it, the first
    // of them stands in its place and decides it the same.
    const auto place = [&] {
        if (!bytes.empty() && !bytes.ends_with('\n') && !pieces.empty())
            bytes += '\n'; // a last line without its line end would run on into them
        for (const TChecksumEntry& piece : pieces)
            bytes += Line(piece, reversed_);
        placed = true;
    };
    for (const TChecksumLine& line : lines_) {
        if (!line.entry || !PieceNumber(line.entry->name, stem, ignoreCase))
            bytes += line.raw;
        else if (!placed)
            place();
    }
    if (!placed)
        place();
    *this = TChecksumList(bytes);
}

std::string TChecksumList::Serialized() const
{
    std::string bytes;
    for (const TChecksumLine& line : lines_)
        bytes += line.raw;
    return bytes;
}

bool MatchesEvery(const TDigest& digest, const std::vector<TDigest>& expected)
{
    return std::all_of(expected.begin(), expected.end(), [&](const TDigest& each) { return each == digest; });
}

std::optional<TChecksumList> ReadChecksumList(int directory, const std::string& name, const std::string& shown)
{
    // Not locked, as the pieces are: two joins of one set read its list at once.
    const int fd = openat(directory, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT)
        return std::nullopt;
    if (fd < 0)
        throw EFOpenError(shown, errno);
    std::string bytes;
    try {
        bytes = ReadUpTo(fd, std::string().max_size(), shown);
    } catch (const EReadError&) {
        close(fd);
        throw;
    }
    close(fd);
    return TChecksumList(bytes);
}

} // namespace brixelon
