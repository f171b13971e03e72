#pragma once

#include "engine/Names.h"
#include "engine/Progress.h"

#include <string>
#include <vector>

namespace brixelon {

// Cuts the file at `path` into pieces of PieceSize bytes (the last may be shorter),
// written beside it under the names that Erweiterung gives.
void Aufteilen(const std::string& path);
// The same, telling `progress` how far it is. Stopped by it, the split removes every piece
// it has written and raises EStopped.
void Aufteilen(const std::string& path, const Progress& progress);

// The most pieces one split makes: their numbers stay within what the names can count.
inline constexpr std::int64_t MostPieces = 100'000'000;

// How a split is made.
struct TSplitOptions {
    std::int64_t pieceSize = PieceSize; // every piece's but the last; more than 0
    // Where the pieces go: the source's own directory when empty, else this one, which must be
    // a directory.
    std::string directory = {};
    // The checksum list beside the pieces gets their lines, and the old set's higher pieces
    // that it names go with the old set; else it stays as it is.
    bool sums = true;
    int threads = 0; // 0: as many as the machine and the pieces make worth it
};

// What a split left as it found it.
struct TSplitOutcome {
    // Pieces of the source's stem with numbers above the new set's, which no checksum list
    // named as the old set's: not provably the split's own, they stay.
    std::vector<std::string> beside;
};

TSplitOutcome Aufteilen(const std::string& path, const Progress& progress, const TSplitOptions& options);

} // namespace brixelon
