#pragma once

#include "engine/Directory.h"
#include "engine/FileStream.h"
#include "engine/PartialFile.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace brixelon {

// How finished files take their names, whole or not at all, and how a commit that a kill
// interrupted is finished. The protocol is described once, in Commit.cpp.

// The hidden directory in which one split writes its pieces, the caller's own: made with mode
// 0700, or taken over from a killed run only when it is a real directory of the caller's with
// no access for anyone else. Held by a lock of its own while it lives, so that a run that finds
// it can tell a live split from a killed one. Every name in it is reached through its
// descriptor, so that no path can be swapped in beneath the work.
class TWorkDirectory {
public:
    // Made where there is none, or only taken where one exists, for finishing what it holds.
    enum TOpening { Made, Existing };
    // Errors name `shownPiece`, the piece the split was about to make.
    TWorkDirectory(const TDirectory& directory, const std::string& name, const std::string& shownPiece,
                   TOpening opening = Made);
    ~TWorkDirectory();
    TWorkDirectory(const TWorkDirectory&) = delete;
    TWorkDirectory& operator=(const TWorkDirectory&) = delete;

    int Handle() const noexcept { return fd_; }
    const std::string& Name() const noexcept { return name_; }

    std::unique_ptr<TFileStream> Create(const std::string& name, const std::string& shownPath, mode_t permissions) const;
    void Sync() const;
    void SyncFileSystem() const;
    // Whether it holds a commit marker: its pieces are committed, to be put in place.
    bool Marked() const;
    // Removes everything in it, from up to `threads` threads.
    void Clear(int threads) const;
    // Removes it, empty; it is no longer this object's then.
    void Remove();

private:
    const TDirectory& directory_;
    std::string name_;
    int fd_ = -1;
};

// What a split's commit marker records: enough for another run to finish it.
struct TSetRecord {
    std::string source; // the source's path, for messages
    std::string stem;   // the pieces' names in the directory begin with it: "ARCHIV."
    int count = 0;      // of the new pieces, "000" … in the work directory
    bool sums = false;  // a new checksum list lies beside them
    std::vector<int> removed; // the old set's pieces above the new ones, in number order
    bool operator==(const TSetRecord&) const = default;
};

// What the commit marker says of `record`, as a killed split leaves it.
std::string MarkerText(const TSetRecord& record);

// The name of the work directory of a split of `source` (a file name) in any directory.
std::string WorkDirectoryName(const std::string& source);

// The name that piece `number` has in the work directory until it takes its own.
std::string WorkPieceName(int number);

// Puts the complete, synced pieces of `work` in place of the set of `record.stem` in
// `directory`, whose exclusive lock the caller holds. From its first step on the commit is
// marked on the disk and ends with the new set whole, here or in the run that finds it
// interrupted; a failure here puts the old set back where it can.
void CommitSet(const TDirectory& directory, TWorkDirectory& work, const TSetRecord& record, int threads);

// Finishes what a split killed in `work` had marked for commit, under the directory's exclusive
// lock, which the caller holds; whether there was any.
bool FinishInterruptedCommit(const TDirectory& directory, TWorkDirectory& work, int threads);

// Finishes every split of pieces beginning with `stem` in `directory` that a kill interrupted
// after its commit was marked, taking the directory's exclusive lock for it (the caller holds
// none) unless `locked`; `waiting` is called while it waits. Work directories named
// `except` are left to their own run. Gives the sources of those that this run could not
// finish: another user's, one still held by a live run, or one that may not be written here.
std::vector<std::string> FinishInterruptedSplits(TDirectory& directory, std::string_view stem, bool ignoreCase,
                                                 bool locked, const std::function<void()>& waiting,
                                                 const std::string& except = {});

// Puts the complete file `file` in place of `targetPath` in `directory`: its data on the disk
// first, then its name, then the directory. A file that it replaces stays until then, and goes
// when all is done.
void CommitFile(TPartialFile& file, const std::string& targetPath, const TDirectory& directory);

} // namespace brixelon
