#pragma once

// The fastest plain programs that give the same result as brixelon's split and join, with the
// same durability, and nothing else: no temporary names beyond the one the durability needs, no
// checks, no progress, no stop. What brixelon takes beyond them is its own cost.

#include <filesystem>
#include <string>
#include <vector>

namespace bench {

// How the split's limit copies a piece out of the source.
enum class SplitCopy {
    ReadAndWrite,    // pread() and write() of 64 KiB, as the engine does
    KernelCopy,      // copy_file_range
    SendFile,        // sendfile
    WriteFromMapping,// write() from a mapping of the source's piece
    ReadIntoMapping, // pread() into a mapping of the piece, allocated first
};
inline constexpr SplitCopy SplitCopies[] = {SplitCopy::ReadAndWrite, SplitCopy::KernelCopy, SplitCopy::SendFile,
                                            SplitCopy::WriteFromMapping, SplitCopy::ReadIntoMapping};
std::string Name(SplitCopy copy);

// Cuts `source` into the pieces `stem`000, `stem`001 … in `dir` from `threads` threads, each
// piece's bytes on the disk, then, as brixelon's split, one sync of the file system from
// ParallelFromPieces pieces on (else a sync of each piece), then the directory's.
void LimitSplit(const std::filesystem::path& source, const std::filesystem::path& dir, const std::string& stem,
                int threads, SplitCopy copy);

// How the join's limit copies the pieces into the target, and from how many threads.
struct JoinWay {
    enum class Copy {
        ReadAndWrite,    // pread() and pwrite() of 1 MiB
        ReadIntoMapping, // read() of each piece into a shared mapping of the target, a window of
                         // 24 pieces at a time
        KernelCopy,      // copy_file_range of each piece
    } copy;
    int threads;
};
std::vector<JoinWay> JoinWays();
std::string Name(JoinWay way);

// Joins `pieces` in this order into `target` as durably as brixelon's join does: an unnamed
// file (O_TMPFILE) in the target's directory, allocated to the whole size, the pieces copied
// into their places from `way.threads` threads, each on its way to the disk once copied, its
// data on the disk, then linked to a hidden name, renamed over the target, and the directory
// synced.
void LimitJoin(const std::vector<std::filesystem::path>& pieces, const std::filesystem::path& target, JoinWay way);

} // namespace bench
