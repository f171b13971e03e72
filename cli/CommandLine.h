#pragma once

#include <string>
#include <vector>

namespace brixelon {

// Runs the program as a command (`arguments` without the program's name): split or join from a
// shell, with no window and no display. Gives the exit status.
int RunCommandLine(const std::vector<std::string>& arguments);

// Whether `arguments` are for the windows to open rather than a command: none at all, or files
// that all exist, none of them a command's word or an option. So a file named split is ./split.
bool ForTheWindows(const std::vector<std::string>& arguments);

} // namespace brixelon
