#pragma once

#include "engine/Progress.h"

#include <string>

namespace brixelon {

// How the split shares its pieces out among threads. Below ParallelFromPieces pieces, starting
// threads costs more than it gains; past MostSplitThreads the kernel's copying gains no more.
inline constexpr int ParallelFromPieces = 24;
inline constexpr int MostSplitThreads = 16;

// The threads that write the `count` pieces of one split on this machine: at most one for
// each core this process may run on; 1 writes one piece after the other.
int SplitThreads(int count);

// Stands for SplitThreads(count) where a number of threads is asked for.
inline constexpr int ThreadsByMachine = 0;

// Aufteilen with at most `threads` threads, whatever the source's size; 1 writes the pieces
// one after the other in the calling thread, as does a split onto any existing piece name.
void Aufteilen(const std::string& path, const Progress& progress, int threads);

} // namespace brixelon
