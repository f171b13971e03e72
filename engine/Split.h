#pragma once

#include <cstdint>
#include <string>

namespace brixelon {

inline constexpr int Blockgroesse = 32676;
inline constexpr int BloeckeJeTeil = 43;
inline constexpr std::int64_t VollesTeil = std::int64_t{Blockgroesse} * BloeckeJeTeil;

// The path of piece number `number` of the file at `path`: the file name's extension
// replaced by the number, written with at least three digits.
std::string Erweiterung(const std::string& path, int number);

// Cuts the file at `path` into pieces of VollesTeil bytes (the last may be shorter),
// written beside it under the names that Erweiterung gives.
void Aufteilen(const std::string& path);

} // namespace brixelon
