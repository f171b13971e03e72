#pragma once

#include "engine/Progress.h"

#include <string>

namespace brixelon {

// How the split shares its pieces out among threads. Measured with 1 GiB on 16 cores: 12
// threads wrote the pieces 7-8 times as fast as one on tmpfs and on ext4, 16 no faster on
// tmpfs and slower on ext4. Threads paid from about 6 pieces on; 8 leaves a margin for a
// machine where they start more slowly.
inline constexpr int ParallelFromPieces = 8;
inline constexpr int MostSplitThreads = 12;
// Hashing the pieces as they are written makes the work the processor's more than the
// memory's: with 1 GiB on 15 cores, every core did better than 12 (90 against 110 ms on tmpfs).
inline constexpr int MostHashingThreads = 32;

// The threads that write the `count` pieces of one split on this machine, `hashing` them or
// not: at most one for each core this process may run on; 1 writes one piece after the other.
int SplitThreads(int count, bool hashing = false);

// Stands for SplitThreads(count) where a number of threads is asked for.
inline constexpr int ThreadsByMachine = 0;

// Aufteilen with at most `threads` threads, whatever the source's size, and no more than the
// files this process may still open allow; 1 writes the pieces one after the other.
void Aufteilen(const std::string& path, const Progress& progress, int threads);

} // namespace brixelon
