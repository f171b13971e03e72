#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <sys/types.h>
#include <vector>

namespace brixelon {

// Why a file operation failed where no errno says it: the program's own rules.
enum class TCause {
    System,        // errno tells, if anything does
    NotAFile,      // not a regular file: a fifo, a device, a socket
    InUse,         // another holder has the file locked
    TargetIsEntry, // a join's target is one of the files it joins
    SourceIsPiece, // a split's piece would be its own source
    Changed,       // the file changed while it was read
    NoTarget,      // a join's target that takes no file and no stream: a device, a socket
    ForeignLink,   // another user's link in a sticky directory that everyone may write to
    ForeignWorkDirectory, // a split's work directory that is not the caller's alone: Detail() names it
    ChangedSinceCheck,    // a piece is not the file that the set check saw
};

// Every failure of the file layer carries its German message, the path as given, and the
// reason: the system's (errno, 0 when the system reported none) or one of the program's own.
class EStreamError : public std::runtime_error {
public:
    EStreamError(const char* format, const std::string& path, int error, TCause cause = TCause::System,
                 std::string detail = {});
    const std::string& Path() const noexcept { return path_; }
    int Errno() const noexcept { return errno_; }
    TCause Cause() const noexcept { return cause_; }
    // A name that the cause's words take.
    const std::string& Detail() const noexcept { return detail_; }

private:
    std::string path_;
    int errno_;
    TCause cause_;
    std::string detail_;
};

class EFOpenError : public EStreamError {
public:
    explicit EFOpenError(const std::string& path, int error = 0);
    EFOpenError(const std::string& path, TCause cause);
};

class EFCreateError : public EStreamError {
public:
    explicit EFCreateError(const std::string& path, int error = 0);
    EFCreateError(const std::string& path, TCause cause, std::string detail = {});
};

class EReadError : public EStreamError {
public:
    explicit EReadError(const std::string& path, int error = 0);
    EReadError(const std::string& path, TCause cause);
};

class EWriteError : public EStreamError {
public:
    explicit EWriteError(const std::string& path, int error = 0);
};

// A piece of a checked set that is no longer the file the check saw: "Teil X hat sich seit der
// Prüfung verändert".
class EChangedSinceCheck : public EStreamError {
public:
    explicit EChangedSinceCheck(const std::string& path);
};

// A file that the work made and could not remove again: it is left behind.
class EDeleteError : public EStreamError {
public:
    explicit EDeleteError(const std::string& path, int error = 0);
};

// Work that was asked to stop; it has left nothing made behind.
class EStopped : public std::runtime_error {
public:
    EStopped();
};

enum class TFileMode {
    OpenRead,  // a regular file that exists
    Create,    // read-write; an existing file is replaced by what is written, a link at the name by a file
    CreateNew, // read-write; fails if anything of the name exists
    Stream,    // write-only, in order, into what is no regular file (a fifo, a terminal); a
               // fifo without a reader fails with ENXIO rather than waiting
};

// How bytes go from one file to another: copied by the kernel, which some file systems do
// without moving them (on a server, say), or read and written by the program.
enum class TCopyWay { Kernel, Reading };

// A regular file held exclusively for as long as the stream lives, or a stream into one of
// another kind.
class TFileStream {
public:
    // Told the bytes of every step of a copy as it is done.
    using StepDone = std::function<void(std::int64_t bytes)>;

    TFileStream(const std::string& path, TFileMode mode);
    // A stream whose errors name the file as `shownPath`: for a file that stands in for another.
    TFileStream(const std::string& path, TFileMode mode, const std::string& shownPath);
    // A new file without a name in `directory`, which a crash cannot leave behind; null where the
    // file system has no such files. Its errors name it as `shownPath`.
    static std::unique_ptr<TFileStream> CreateUnnamed(const std::string& directory, const std::string& shownPath);
    // A new file `name` in the directory open as `directory`, with the permission bits
    // `permissions` less the umask; fails if anything of the name exists. Its errors name it as
    // `shownPath`.
    static std::unique_ptr<TFileStream> CreateAt(int directory, const std::string& name, const std::string& shownPath,
                                                 mode_t permissions);
    // A stream of mode Stream into a copy of the descriptor `fd` that the program was handed
    // (standard output, a shell's redirection), at its position, which `fd` shares, and with
    // its O_APPEND. A descriptor not handed over is EBADF, as one that is not open.
    static std::unique_ptr<TFileStream> Streaming(int fd, const std::string& shownPath);
    ~TFileStream();
    TFileStream(const TFileStream&) = delete;
    TFileStream& operator=(const TFileStream&) = delete;
    TFileStream(TFileStream&& other) noexcept;

    // Fewer bytes than asked only at the end of the file.
    std::int64_t Read(void* buffer, std::int64_t count);
    // The same from `offset`, without moving the position: several threads may read at once.
    std::int64_t ReadAt(void* buffer, std::int64_t count, std::int64_t offset) const;
    // All of it, or EWriteError.
    void Write(const void* buffer, std::int64_t count);
    // The same at `offset`, without moving the position: several threads may write at once.
    void WriteAt(const void* buffer, std::int64_t count, std::int64_t offset);
    // Copies up to count bytes from here to target in steps of at most CopyStep bytes; fewer
    // only at the end of this file. buffer serves when the kernel cannot copy between the two
    // files itself.
    std::int64_t CopyTo(TFileStream& target, std::int64_t count, char* buffer, std::int64_t bufferSize,
                        const StepDone& stepDone = {});
    // The same from `offset` of this file, whose position it neither uses nor moves: several
    // threads may copy from one stream at once, each into a target of its own.
    std::int64_t CopyRangeTo(TFileStream& target, std::int64_t offset, std::int64_t count, char* buffer,
                             std::int64_t bufferSize, const StepDone& stepDone = {},
                             TCopyWay way = TCopyWay::Kernel) const;
    // The faster way to copy from this file, by its file system.
    TCopyWay FasterCopyWay() const;
    // On ext4, tmpfs, xfs or btrfs: file systems measured here, which take writes at any offset
    // of a file in any order.
    bool OnKnownLocalFileSystem() const;
    // Gives the file `length` bytes on the disk at once, or raises EWriteError (ENOSPC where
    // they do not fit); false where the file system cannot (FAT, FUSE), which then gives them
    // as they are written.
    bool Allocate(std::int64_t length);

    std::int64_t Position() const;
    std::int64_t Size() const;
    const std::string& Path() const noexcept { return path_; }
    int Handle() const noexcept { return fd_; }

    // Puts what was written on the disk, with what it takes to find it again there, so that
    // it outlives a crash or a power cut.
    void Sync();
    // Has the bytes from `offset` on their way to the disk, or waits until they are there; a
    // cheap first part of Sync, which no longer needs to wait for them, and keeps the memory
    // from filling with bytes not yet written.
    void StartWriting(std::int64_t offset, std::int64_t length);
    void AwaitWritten(std::int64_t offset, std::int64_t length);
    // Gives a file made by CreateUnnamed the name `path`, which must be free.
    void LinkAs(const std::string& path);
    // The same; false, with nothing done, where something stands at `path`.
    bool LinkIfFree(const std::string& path);

    // Completes a created file (cuts off what an earlier file of the name held beyond the
    // bytes written up to the position; a stream is not cut) and releases it. Released by the
    // destructor too, without that.
    void Close();

    // Small enough that a stop takes effect soon on a slow disk too, large enough that the
    // calls cost nothing beside the copying.
    static constexpr std::int64_t CopyStep = 2 << 20;

private:
    TFileStream(int fd, TFileMode mode, const std::string& shownPath);

    // At *offset, which moves on by what is done, when offset is given; at the position otherwise.
    std::int64_t ReadAt(void* buffer, std::int64_t count, std::int64_t* offset) const;
    std::int64_t Copy(TFileStream& target, std::int64_t* offset, std::int64_t count, char* buffer,
                      std::int64_t bufferSize, const StepDone& stepDone, TCopyWay way) const;
    std::int64_t CopyByReading(TFileStream& target, std::int64_t* offset, std::int64_t count, char* buffer,
                               std::int64_t bufferSize, const StepDone& stepDone) const;

    std::string path_;
    std::string shownPath_;
    TFileMode mode_;
    int fd_ = -1;
};

// What tells one state of a file from another: which file it is, its size, its last change.
struct TFileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modifiedSeconds = 0;
    std::int64_t modifiedNanoseconds = 0;
    bool operator==(const TFileIdentity&) const = default;
};
// Of the file open as `fd`; EReadError naming `shownPath` when it cannot be told.
TFileIdentity IdentityOf(int fd, const std::string& shownPath);

// What the file open as `fd` holds from its position on, `most` bytes at most; EReadError
// naming `shownPath` when it cannot be read.
std::string ReadUpTo(int fd, std::size_t most, const std::string& shownPath);

// Whether the file open as `fd` lies on ext4, tmpfs, xfs or btrfs.
bool OnKnownLocalFileSystem(int fd);

// The sizes of the regular files at `paths`, as far as they can be told before they are
// opened; 0 for anything else. For reckoning the whole of a piece of work up front.
std::vector<std::int64_t> ReckonedSizes(const std::vector<std::string>& paths);

} // namespace brixelon
