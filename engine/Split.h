#pragma once

#include "engine/Names.h"
#include "engine/Progress.h"

#include <string>

namespace brixelon {

// Cuts the file at `path` into pieces of PieceSize bytes (the last may be shorter),
// written beside it under the names that Erweiterung gives.
void Aufteilen(const std::string& path);
// The same, telling `progress` how far it is. Stopped by it, the split removes every piece
// it has written and raises EStopped.
void Aufteilen(const std::string& path, const Progress& progress);

} // namespace brixelon
