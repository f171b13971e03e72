#pragma once

#include <string>
#include <vector>

namespace brixelon {

// Runs the program as a command (`arguments` without the program's name): split or join from a
// shell, with no window and no display. Gives the exit status.
int Befehlszeile(const std::vector<std::string>& arguments);

} // namespace brixelon
