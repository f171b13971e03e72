#pragma once

#include <string>

namespace brixelon {

// Where the window program lies for the running brixelon: beside it in the build tree, under
// libexec once installed.
std::string Fensterprogramm();

// Replaces this process by the window program with the same arguments, so that its id, its
// arguments and its exit status stay the program's. Returns 1 only when that cannot be done,
// having said why on standard error.
int Fenster(char** argv);

} // namespace brixelon
