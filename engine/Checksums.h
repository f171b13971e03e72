#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace brixelon {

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

} // namespace brixelon
