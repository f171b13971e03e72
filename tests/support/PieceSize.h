#pragma once

#include <cstdint>

namespace testsupport {

// One full piece: 43 blocks of 32,676 bytes. Written out rather than taken from the engine,
// so that a change of the engine's size fails the tests instead of passing them.
inline constexpr std::int64_t Full = 1405068;

} // namespace testsupport
