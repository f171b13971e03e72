#pragma once

#include <algorithm>
#include <charconv>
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

// Whether `a` and `b` are the same name to a file system that ignores case, as FAT and exFAT
// do for ASCII letters at least.
inline bool SameIgnoringAsciiCase(std::string_view a, std::string_view b)
{
    const auto folded = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return std::ranges::equal(a, b, {}, folded, folded);
}

// `name` with the case of each ASCII letter turned.
inline std::string OtherAsciiCase(std::string_view name)
{
    std::string other(name);
    for (char& c : other)
        c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    return other;
}

// The number of the piece called `name` in the set whose names begin with `stem` (up to and
// including the last ".", as Stem gives it), when the digits after the stem are written as
// the split writes them: at least three, and a zero in front only to make three (ARCHIV.007,
// ARCHIV.1000; not ARCHIV.7 or ARCHIV.0007). `ignoreCase`: the stem in any case.
inline std::optional<int> PieceNumber(std::string_view name, std::string_view stem, bool ignoreCase)
{
    if (name.size() < stem.size() + 3)
        return std::nullopt;
    const std::string_view start = name.substr(0, stem.size());
    if (ignoreCase ? !SameIgnoringAsciiCase(start, stem) : start != stem)
        return std::nullopt;
    const std::string_view digits = name.substr(stem.size());
    if (!std::ranges::all_of(digits, [](char c) { return c >= '0' && c <= '9'; }) ||
        (digits.size() > 3 && digits.front() == '0'))
        return std::nullopt;
    int number = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    if (error != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    return number;
}

} // namespace brixelon
