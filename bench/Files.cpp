/*
 * Turns failures into exceptions and checks split and joined output byte for byte against its
 * source. Every failure found here ends in Fail, and system call failures pass through FailOn,
 * which adds the path and the text of errno. CheckSame compares one whole file, while CheckPieces
 * first proves from names and sizes that the set is complete; both then leave the bytes to
 * CheckRange, which reads the two files block by block through ReadFull.
 */
#include "bench/Files.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace bench {

void Fail(const std::string& what)
{
    throw std::runtime_error(what);
}

// Reads errno, so call it straight after the failed call, before anything else can change it.
void FailOn(const std::string& what, const fs::path& path)
{
    Fail(what + " " + path.string() + ": " + std::strerror(errno));
}

Fd::Fd(int fd, const fs::path& path) : fd_(fd)
{
    // Throwing from the constructor means the destructor does not run, so close() never gets a
    // negative descriptor.
    if (fd_ < 0)
        FailOn("cannot open", path);
}

Fd::~Fd()
{
    close(fd_);
}

std::map<int, fs::path> PiecesByNumber(const fs::path& dir, const std::string& stem)
{
    std::map<int, fs::path> pieces;
    for (const auto& entry : fs::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        // The length test drops a file named exactly `stem`, so std::stoi gets at least one digit.
        // With stem "x.", "x.007" gives 7 and "x.7a" is skipped.
        if (name.size() <= stem.size() || !name.starts_with(stem) ||
            name.find_first_not_of("0123456789", stem.size()) != std::string::npos)
            continue;
        const int number = std::stoi(name.substr(stem.size()));
        // emplace keeps the first entry on a duplicate, so pieces[number] still names the earlier
        // file in the message.
        if (!pieces.emplace(number, entry.path()).second)
            Fail(dir.string() + " holds piece " + std::to_string(number) + " twice: " +
                 pieces[number].filename().string() + " and " + name);
    }
    return pieces;
}

namespace {

std::int64_t SizeOf(int fd, const fs::path& path)
{
    struct stat info {};
    if (fstat(fd, &info) != 0)
        FailOn("cannot stat", path);
    return info.st_size;
}

// Reads `length` bytes from `offset` of `fd`, short only at its end.
std::size_t ReadFull(int fd, char* buffer, std::size_t length, std::int64_t offset, const fs::path& path)
{
    std::size_t done = 0;
    while (done < length) {
        const ssize_t got = pread(fd, buffer + done, length - done, offset + static_cast<std::int64_t>(done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            FailOn("cannot read", path);
        // End of file: the caller sees a count below `length`, not an error.
        if (got == 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    return done;
}

// The `length` bytes of `output` equal those from `offset` of `source`.
void CheckRange(const fs::path& output, const fs::path& source, std::int64_t offset)
{
    const Fd a(open(output.c_str(), O_RDONLY | O_CLOEXEC), output);
    const Fd b(open(source.c_str(), O_RDONLY | O_CLOEXEC), source);
    const std::int64_t length = SizeOf(a, output);
    // Only an output reaching past the source's end fails here; a shorter one passes, so callers
    // compare sizes first.
    if (offset + length > SizeOf(b, source))
        Fail(output.string() + " holds " + std::to_string(length) + " bytes, more than the source from byte " +
             std::to_string(offset) + " on");
    constexpr std::size_t Block = 1 << 20;
    // Allocated once and reused by later calls, so two calls must not run at the same time.
    static std::vector<char> ba(Block), bb(Block);
    for (std::int64_t done = 0; done < length;) {
        const auto want = static_cast<std::size_t>(std::min<std::int64_t>(Block, length - done));
        // Both sizes were taken above, so a short read means that a file has shrunk since.
        if (ReadFull(a, ba.data(), want, done, output) != want || ReadFull(b, bb.data(), want, offset + done, source) != want)
            Fail(output.string() + " or the source changed while it was checked");
        // Bounded by `want`, because a shorter last block leaves bytes of the block before it in
        // the buffers.
        const auto [differs, unused] = std::mismatch(ba.begin(), ba.begin() + static_cast<std::ptrdiff_t>(want), bb.begin());
        if (differs != ba.begin() + static_cast<std::ptrdiff_t>(want))
            Fail(output.string() + " differs from the source at its byte " + std::to_string(done + (differs - ba.begin())) +
                 " (the source's byte " + std::to_string(offset + done + (differs - ba.begin())) + ")");
        done += static_cast<std::int64_t>(want);
    }
}

} // namespace

void CheckSame(const fs::path& output, const fs::path& source)
{
    std::error_code error;
    const auto size = fs::file_size(output, error);
    if (error)
        Fail("cannot check " + output.string() + ": " + error.message());
    if (size != fs::file_size(source))
        Fail(output.string() + " holds " + std::to_string(size) + " bytes, the source " +
             std::to_string(fs::file_size(source)));
    CheckRange(output, source, 0);
}

void CheckPieces(const fs::path& dir, const std::string& stem, const fs::path& source, std::int64_t pieceSize)
{
    const auto size = static_cast<std::int64_t>(fs::file_size(source));
    // Rounds up: 10 bytes in pieces of 4 give (10 + 3) / 4 = 3. An empty source still has one,
    // empty, piece.
    const std::int64_t count = size == 0 ? 1 : (size + pieceSize - 1) / pieceSize;
    const std::map<int, fs::path> pieces = PiecesByNumber(dir, stem);
    // The numbers are distinct and not negative, so `count` of them with the highest at count - 1
    // must be 0 to count - 1 without a gap. As `count` is at least 1, an empty map fails the first
    // test and rbegin() is not reached.
    if (static_cast<std::int64_t>(pieces.size()) != count || pieces.rbegin()->first != count - 1)
        Fail(dir.string() + " holds " + std::to_string(pieces.size()) + " pieces numbered up to " +
             (pieces.empty() ? std::string("none") : std::to_string(pieces.rbegin()->first)) + ", not " +
             std::to_string(count) + " from 0");
    for (const auto& [number, piece] : pieces) {
        const std::int64_t offset = number * pieceSize;
        // The last piece holds the rest: for 10 bytes in pieces of 4, piece 2 starts at 8 and
        // holds 2.
        const auto expected = static_cast<std::uintmax_t>(std::min(pieceSize, size - offset));
        if (fs::file_size(piece) != expected)
            Fail(piece.string() + " holds " + std::to_string(fs::file_size(piece)) + " bytes, not " +
                 std::to_string(expected));
        CheckRange(piece, source, offset);
    }
}

} // namespace bench
