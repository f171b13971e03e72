#pragma once

#include "engine/FileStream.h"

#include <string>
#include <vector>

namespace brixelon {

// A set that lacks a piece between its first and its highest: joined, it would give a file
// with a hole in it and no word of it.
class ETeilFehlt : public EStreamError {
public:
    explicit ETeilFehlt(const std::string& path);
};

// Whether `path` names the first piece of a set, the one with number 0.
bool IstErstesTeil(const std::string& path);

// The set that its first piece at `firstPiece` stands for: it and the pieces beside it, up to
// the highest number present, in number order. Only names that the split itself gives count
// (NAME.007, not NAME.7 or NAME.0007). Raises ETeilFehlt naming the first missing piece.
std::vector<std::string> GanzerSatz(const std::string& firstPiece);

} // namespace brixelon
