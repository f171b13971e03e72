#pragma once

#include "engine/FileStream.h"

#include <string>
#include <vector>

namespace brixelon {

// Several files to open that are not the pieces of one set.
class ENotOfTheSet : public EStreamError {
public:
    explicit ENotOfTheSet(const std::string& path);
};

// The window that opens files handed over by the desktop or dropped on the program.
enum class TWindow { Zusammenfuegen, Aufteilen };

struct TOpenWith {
    TWindow window;
    std::vector<std::string> files; // from the root: the pieces to select, or the one file to split
};

// Pieces of one set, or a lone NAME.000 standing for its whole set, open in the join; one other
// file opens in the split. Anything else raises the error of the first file that fits neither,
// named as given. `paths` holds at least one path.
TOpenWith OpenWith(const std::vector<std::string>& paths);

} // namespace brixelon
