#pragma once

#include <functional>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace brixelon {

class TDirectory;

// Puts finished files in the places of their names, all of them or none: each file that one
// replaces is kept under the finished file's old name until every name is in place and the
// directory is on the disk. Until then, a failure or the end of this object puts everything
// back as it was, where the file system can swap two names (ext4, xfs, btrfs, tmpfs); FAT
// and FUSE cannot, and lose a replaced file at once.
class TReplacement {
public:
    explicit TReplacement(const TDirectory& directory) : directory_(directory) {}
    ~TReplacement();
    TReplacement(const TReplacement&) = delete;
    TReplacement& operator=(const TReplacement&) = delete;

    // What may stand at a name that a finished file takes: told of what stands there, it raises
    // an error when that may not be replaced. By default anything but a directory may.
    using TStanding = std::function<void(const struct stat& standing)>;

    // Moves the file at `finished` to `path`, and what stood at `path` to `finished`. Raises
    // EFCreateError naming `shownPath` when that cannot be done.
    void Put(const std::string& finished, const std::string& path, const std::string& shownPath,
             const TStanding& check = {});
    // Puts the directory on the disk, then removes the files that were replaced, from up to
    // `threads` threads. From here on the finished files stay, even when that removal fails.
    void Commit(int threads = 1);

private:
    struct TMove {
        std::string finished;
        std::string path;
        bool swapped;   // the replaced file now stands at `finished`
        bool reversible;
    };

    const TDirectory& directory_;
    std::vector<TMove> moves_;
    bool committed_ = false;
};

} // namespace brixelon
