#pragma once

#include <cstdint>
#include <optional>
#include <string>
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

// The path up to and including its last "/".
std::string Verzeichnis(const std::string& path);

// The name of piece number `number` of a set whose names begin with `stem`: the number with
// at least three digits after it.
std::string PieceName(std::string_view stem, int number);

// The path of piece number `number` of the file at `path`: the file name's extension
// replaced by the number, written with at least three digits.
std::string Erweiterung(const std::string& path, int number);

} // namespace brixelon
