#pragma once

#include "engine/FileStream.h"

#include <functional>
#include <memory>
#include <string>

namespace brixelon {

// What a join writes into, as a shell's redirection would: the file that the target names,
// its symbolic links followed, which the join replaces whole once it is complete; or, for "-"
// (standard output, whatever it is) and the process's own descriptors (/dev/stdout,
// /dev/stderr, /dev/fd/N, /proc/self/fd/N, each whatever it is, at its offset), a pipe, a
// fifo, a terminal or /dev/null, a stream that takes the bytes as they come.
struct TTarget {
    std::string file;                    // the file to replace or to make; empty for a stream
    std::unique_ptr<TFileStream> stream; // open for writing; null for a file
};

// The target for `targetPath`, the target as given, which every refusal names: a directory,
// a device other than a terminal or /dev/null, a socket, and a link that may not be followed
// (another user's, in a sticky directory that everyone may write to: the kernel's rule
// fs.protected_symlinks, applied whether the kernel applies it or not). Waits for a fifo's
// reader, calling `waiting` now and then meanwhile (which may throw to give up).
TTarget ChooseTarget(const std::string& targetPath, const std::function<void()>& waiting);

} // namespace brixelon
