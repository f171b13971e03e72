#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <sys/types.h>
#include <vector>

namespace brixelon::test {

// One system call as `strace -f -y` logged it, its halves joined where another thread's call
// came in between.
struct TracedCall {
    pid_t thread = 0;
    std::string name;
    std::vector<std::string> arguments; // as printed: an fd with its path, 5</dir/file>
    std::string result;                 // empty when the call never returned
    std::size_t entered = 0;            // the log's lines, counted
    std::size_t returned = 0;
    bool Succeeded() const;
    std::string Shown() const; // one line, as strace wrote it
};

std::vector<TracedCall> ParseTrace(const std::string& log);
// The calls that name `directory`, one a line, writes left out: what a failure shows.
std::string Listing(const std::vector<TracedCall>& calls, const std::string& directory);

// What a traced run did to its files, replayed from its calls. Each file has a number of its
// own, whatever names it goes by, so that a piece written under a hidden name is the same
// file when it takes its own, and an unnamed temporary the same once it is linked.
class FileHistory {
public:
    // `directory`: where the program ran, which also gives the file system whose syncfs counts.
    FileHistory(const std::vector<TracedCall>& calls, const std::string& directory);

    // A call that gave a file a name: a rename, a link.
    struct Naming {
        int file;
        std::string path;
        std::size_t entered;
        std::size_t returned;
    };

    // The file at `path` when the run had ended; -1 for none.
    int FileAt(const std::string& path) const;
    // The last call that gave `file` the name `path`; nullptr when none did.
    const Naming* LastNaming(int file, const std::string& path) const;
    // Whether what was written to `file` before log line `line` was on the disk by then: an
    // fsync or fdatasync of it, a syncfs of the run's file system or a sync began after the
    // last write to it had returned, and returned before that line.
    bool SyncedBefore(int file, std::size_t line) const;
    // Whether such a sync of `file` began after log line `line`.
    bool SyncedAfter(int file, std::size_t line) const;

private:
    struct Span {
        int file; // -1 for all files
        std::size_t entered;
        std::size_t returned;
    };

    int File(const std::string& key);
    void Replay(const TracedCall& call, const std::vector<int>& files);
    void Move(const std::string& from, const std::string& to, bool exchange);
    void Name(int file, const std::string& path, const TracedCall& call);
    std::string Resolved(const TracedCall& call, std::size_t directoryArgument, std::size_t pathArgument) const;

    std::string directory_;
    dev_t device_ = 0;
    int files_ = 0;
    std::map<std::string, int> names_;      // a path, or an fd's "path (deleted)", and its file
    std::map<std::string, std::string> fds_; // an fd's number and the key of its file
    std::vector<Span> writes_;
    std::vector<Span> syncs_;
    std::vector<Naming> namings_;
};

} // namespace brixelon::test
