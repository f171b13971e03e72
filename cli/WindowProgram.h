#pragma once

#include <string>
#include <vector>

namespace brixelon {

// Replaces this process by the window program, which lies beside brixelon in the build tree
// and under libexec once installed, called `name` as this one was and given `files` to open:
// so the process, its id and its exit status stay the program's. Returns 1 only when that
// cannot be done, having said why on standard error: that the windows are not installed
// (brixelon-cli alone), or why they do not start.
int StartWindows(const char* name, const std::vector<std::string>& files);

} // namespace brixelon
