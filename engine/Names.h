#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace brixelon {

// The piece format that the split writes and the join reads back.
inline constexpr int Blockgroesse = 32676;
inline constexpr int BloeckeJeTeil = 43;
inline constexpr std::int64_t PieceSize = std::int64_t{Blockgroesse} * BloeckeJeTeil;

// `path` up to and including the last "." of its file name, which the piece number follows;
// none when the file name has no ".".
inline std::optional<std::string_view> Stem(std::string_view path)
{
    const std::size_t nameStart = path.rfind('/') + 1; // npos + 1 == 0: a bare name
    const std::size_t dot = path.rfind('.');
    if (dot == std::string_view::npos || dot < nameStart)
        return std::nullopt;
    return path.substr(0, dot + 1);
}

} // namespace brixelon
