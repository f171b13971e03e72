#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace brixelon {

// A window of a file mapped for writing, from `offset` for `length` bytes; unmapped when it
// goes, its bytes the file's then. Errors name the file as `shownPath`.
class TMappedWindow {
public:
    TMappedWindow(int fd, std::int64_t offset, std::int64_t length, const std::string& shownPath);
    ~TMappedWindow();
    TMappedWindow(const TMappedWindow&) = delete;
    TMappedWindow& operator=(const TMappedWindow&) = delete;

    // Where the byte at `offset` of the file lies.
    char* At(std::int64_t offset) const noexcept { return start_ + (offset - first_); }

private:
    char* start_ = nullptr;
    std::int64_t first_ = 0; // the file's offset at start_
    std::size_t length_ = 0;
};

// Runs `touch` (a plain function of `bytes`, which must leave nothing to clean up, as the
// hashing of mapped bytes does) so that a SIGBUS that it meets, a mapped file cut short
// beneath it, ends as EWriteError naming `shownPath` rather than the program.
void TouchMapped(void (*touch)(void* context, const char* bytes, std::size_t length), void* context,
                 const char* bytes, std::size_t length, const std::string& shownPath);

} // namespace brixelon
