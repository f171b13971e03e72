#pragma once

// What the benchmark's parts share: failures, descriptors, and the checks of every output.

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

namespace bench {

namespace fs = std::filesystem;

constexpr std::int64_t MiB = 1024 * 1024;

[[noreturn]] void Fail(const std::string& what);
// `what` failed on `path`, for the reason in errno.
[[noreturn]] void FailOn(const std::string& what, const fs::path& path);

// A descriptor closed however its holder ends; a failed open throws with the path's name.
class Fd {
public:
    Fd(int fd, const fs::path& path);
    ~Fd();
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    operator int() const { return fd_; }

private:
    int fd_;
};

// The files in `dir` named `stem` followed by digits, by their number: 000 and 0000 are both
// piece 0, and a number found twice fails.
std::map<int, fs::path> PiecesByNumber(const fs::path& dir, const std::string& stem);

// Each output is checked against the source after each timed run; a difference fails the
// benchmark, naming the first byte that differs.
void CheckSame(const fs::path& output, const fs::path& source);
// The pieces `stem`N in `dir`, N from 0 with any number of digits, are the source cut into
// pieces of `pieceSize` bytes, none missing and none more.
void CheckPieces(const fs::path& dir, const std::string& stem, const fs::path& source, std::int64_t pieceSize);

} // namespace bench
