#pragma once

#include <optional>
#include <string>
#include <vector>

namespace brixelon {

// Runs the program as a command (`arguments` without the program's name): split or join from a
// shell, with no window and no display. Gives the exit status.
int RunCommandLine(const std::vector<std::string>& arguments);

// The files that the windows are to open when `arguments` are for them rather than for a
// command: none at all, or files that all exist, none of them a command's word or an option
// (so a file named split is ./split), or any files after a first "--", which it ends.
std::optional<std::vector<std::string>> ForTheWindows(const std::vector<std::string>& arguments);

} // namespace brixelon
