#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace brixelon {

// A directory held open, so that what the work changes in it can be put on the disk, and so
// that the work can keep others from the names in it while it changes them.
class TDirectory {
public:
    // `path` ends in "/" or is empty for the current directory. One that cannot be opened for
    // reading (a drop box of mode 0333) is still worked in, through a descriptor that only
    // finds names: without locks, listing and syncs of its own.
    explicit TDirectory(const std::string& path);
    ~TDirectory();
    TDirectory(const TDirectory&) = delete;
    TDirectory& operator=(const TDirectory&) = delete;

    const std::string& Path() const noexcept { return path_; }
    // Puts the directory's names on the disk: renames and removals outlive a crash then.
    void Sync() const;
    // Puts everything written to the directory's file system on the disk, at once.
    void SyncFileSystem() const;
    // The names in it, hidden ones included; none when it cannot be read.
    std::vector<std::string> Names() const;
    bool Readable() const noexcept { return readable_; }
    // Whether it finds its names whatever their case, as FAT does: asked of a name that stands
    // in it.
    bool IgnoresCase(const std::string& name) const;
    // For the calls that work relative to the directory (openat, renameat2, unlinkat).
    int Handle() const noexcept { return fd_; }

    // Takes the directory's lock, shared or not, waiting while another holds it, calling
    // `waiting` now and then meanwhile (which may throw to give up). Held until this goes.
    // Splits put their pieces in place under the exclusive lock, joins read under a shared
    // one, so no join reads a set half put in place.
    enum TLock { Shared, Exclusive };
    void Lock(TLock kind, const std::function<void()>& waiting);
    void Unlock() const;

private:
    std::string path_;
    int fd_ = -1;
    bool readable_ = false;
};

// Every name in the directory at `path` ("" for the current one), hidden ones, "." and ".."
// included, in the order the file system gives them.
std::vector<std::string> DirectoryNames(const std::string& path);

// The hidden names beside a file that work on it writes under until it is done: ".", the
// file's name, a mark that tells them apart, ".tmp". A name too long for the file system with
// all that is cut, and ends in a mark of the whole name, so that a cut name still stands for
// one file alone.
class TTemporaryNames {
public:
    // For marks of up to `longestMark` bytes.
    TTemporaryNames(const std::string& path, std::size_t longestMark);

    std::string Path(std::string_view mark) const;
    // The temporaries of this file among the names `listed` in its directory, those whose marks
    // pass `isMark`: what work on it left when it was killed.
    std::vector<std::string> Left(const std::vector<std::string>& listed,
                                  const std::function<bool(std::string_view)>& isMark) const;

private:
    std::string directory_;
    std::string stem_; // ".", the name (cut if need be), "."
};

// Removes the files at `paths` (a missing one counts as removed), from up to `threads`
// threads: freshly written files cost a few milliseconds each to remove. Raises EDeleteError
// naming the first that stays.
void RemoveFiles(const std::vector<std::string>& paths, int threads);
// The same for `names` in the directory open as `directory`, named in errors after `shownDirectory`.
void RemoveFilesAt(int directory, const std::vector<std::string>& names, const std::string& shownDirectory,
                   int threads);

} // namespace brixelon
