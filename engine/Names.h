#pragma once

#include <cstdint>

namespace brixelon {

// The piece format that the split writes and the join reads back.
inline constexpr int Blockgroesse = 32676;
inline constexpr int BloeckeJeTeil = 43;
inline constexpr std::int64_t VollesTeil = std::int64_t{Blockgroesse} * BloeckeJeTeil;

} // namespace brixelon
