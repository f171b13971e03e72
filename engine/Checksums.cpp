#include "engine/Checksums.h"

#include <algorithm>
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

} // namespace brixelon
