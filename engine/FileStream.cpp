#include "engine/FileStream.h"

#include "engine/Texts.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

namespace brixelon {

namespace {

std::string Format(const char* format, const std::string& path)
{
    std::string text = format;
    if (const std::size_t at = text.find("%s"); at != std::string::npos)
        text.replace(at, 2, path);
    return text;
}

// Takes the file for this stream alone. On Linux the lock is advisory: it keeps out this
// program's own other streams and every process that locks the same way, no others.
bool Lock(int fd)
{
    return flock(fd, LOCK_EX | LOCK_NB) == 0;
}

template <typename Error, typename Reason>
[[noreturn]] void ReleaseAndThrow(int fd, const std::string& shownPath, Reason reason)
{
    close(fd);
    throw Error(shownPath, reason);
}

// What is opened must be a regular file: a fifo would block and a device would never end.
// The open does not wait for a fifo's writer; once the file is known to be regular, the
// flag no longer matters and is taken back.
template <typename Error>
void CheckRegularFile(int fd, const std::string& shownPath)
{
    struct stat info {};
    if (fstat(fd, &info) != 0)
        ReleaseAndThrow<Error>(fd, shownPath, errno);
    if (S_ISDIR(info.st_mode))
        ReleaseAndThrow<Error>(fd, shownPath, EISDIR);
    if (!S_ISREG(info.st_mode))
        ReleaseAndThrow<Error>(fd, shownPath, TCause::NotAFile);
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
        ReleaseAndThrow<Error>(fd, shownPath, errno);
}

// Opens, checks and locks; Error names the file as shownPath when any of it fails.
template <typename Error>
int Take(int fd, const std::string& shownPath)
{
    if (fd < 0)
        throw Error(shownPath, errno);
    CheckRegularFile<Error>(fd, shownPath);
    if (!Lock(fd)) {
        if (errno == EWOULDBLOCK)
            ReleaseAndThrow<Error>(fd, shownPath, TCause::InUse);
        ReleaseAndThrow<Error>(fd, shownPath, errno);
    }
    return fd;
}

int OpenForReading(const std::string& path, const std::string& shownPath)
{
    return Take<EFOpenError>(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC), shownPath);
}

int OpenForWriting(const std::string& path, int flags)
{
    return open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | flags, 0666);
}

// Does not empty an existing file here: a creation that fails must leave it as it was, and
// Close cuts it to what was written (cheaper on ext4 than truncating first). A symbolic link
// at the name is never followed: it is replaced by the new file, so that what it points to
// stays as it is.
int Create(const std::string& path, int flags, const std::string& shownPath)
{
    int fd = OpenForWriting(path, flags);
    if (fd < 0 && errno == ELOOP && !(flags & O_EXCL)) {
        if (unlink(path.c_str()) != 0)
            throw EFCreateError(shownPath, errno);
        fd = OpenForWriting(path, flags | O_EXCL);
    }
    return Take<EFCreateError>(fd, shownPath);
}

// A stream neither blocks nor takes a terminal as the program's own: the open does not wait
// for a fifo's reader, and once open, writes wait for room again.
int OpenForStreaming(const std::string& path, const std::string& shownPath)
{
    const int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        throw EFCreateError(shownPath, errno);
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
        ReleaseAndThrow<EFCreateError>(fd, shownPath, errno);
    return fd;
}

} // namespace

EStreamError::EStreamError(const char* format, const std::string& path, int error, TCause cause, std::string detail)
    : std::runtime_error(Format(format, path)), path_(path), errno_(error), cause_(cause), detail_(std::move(detail))
{
}

EFOpenError::EFOpenError(const std::string& path, int error) : EStreamError(FileNotOpened, path, error) {}

EFOpenError::EFOpenError(const std::string& path, TCause cause) : EStreamError(FileNotOpened, path, 0, cause) {}

EFCreateError::EFCreateError(const std::string& path, int error) : EStreamError(FileNotCreated, path, error) {}

EFCreateError::EFCreateError(const std::string& path, TCause cause, std::string detail)
    : EStreamError(FileNotCreated, path, 0, cause, std::move(detail))
{
}

EChangedSinceCheck::EChangedSinceCheck(const std::string& path)
    : EStreamError(PieceChangedSinceCheck, path, 0, TCause::ChangedSinceCheck)
{
}

EReadError::EReadError(const std::string& path, int error) : EStreamError(FileNotRead, path, error) {}

EReadError::EReadError(const std::string& path, TCause cause) : EStreamError(FileNotRead, path, 0, cause) {}

EWriteError::EWriteError(const std::string& path, int error)
    : EStreamError(FileNotWritten, path, error)
{
}

EDeleteError::EDeleteError(const std::string& path, int error)
    : EStreamError(FileNotDeleted, path, error)
{
}

EStopped::EStopped() : std::runtime_error(Stopped) {}

TFileStream::TFileStream(const std::string& path, TFileMode mode) : TFileStream(path, mode, path) {}

TFileStream::TFileStream(const std::string& path, TFileMode mode, const std::string& shownPath)
    : path_(path), shownPath_(shownPath), mode_(mode)
{
    switch (mode) {
    case TFileMode::OpenRead: fd_ = OpenForReading(path, shownPath); break;
    case TFileMode::Create: fd_ = Create(path, 0, shownPath); break;
    case TFileMode::CreateNew: fd_ = Create(path, O_EXCL, shownPath); break;
    case TFileMode::Stream: fd_ = OpenForStreaming(path, shownPath); break;
    }
}

TFileStream::TFileStream(int fd, TFileMode mode, const std::string& shownPath)
    : path_(shownPath), shownPath_(shownPath), mode_(mode), fd_(fd)
{
}

std::unique_ptr<TFileStream> TFileStream::CreateUnnamed(const std::string& directory, const std::string& shownPath)
{
    const int fd = open(directory.empty() ? "." : directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    // Older kernels and file systems such as FAT or FUSE offer none; the caller names a file then.
    if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL))
        return nullptr;
    return std::unique_ptr<TFileStream>(new TFileStream(Take<EFCreateError>(fd, shownPath), TFileMode::CreateNew, shownPath));
}

std::unique_ptr<TFileStream> TFileStream::CreateAt(int directory, const std::string& name, const std::string& shownPath,
                                                   mode_t permissions)
{
    const int fd = openat(directory, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                          permissions);
    return std::unique_ptr<TFileStream>(new TFileStream(Take<EFCreateError>(fd, shownPath), TFileMode::CreateNew, shownPath));
}

std::unique_ptr<TFileStream> TFileStream::Streaming(int fd, const std::string& shownPath)
{
    // The program opens all its own descriptors close-on-exec; those it was handed came through
    // an exec, and so are not. One of its own at that number stands where none was handed.
    const int flags = fcntl(fd, F_GETFD);
    if (flags < 0 || (flags & FD_CLOEXEC) != 0)
        throw EFCreateError(shownPath, flags < 0 ? errno : EBADF);
    const int own = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (own < 0)
        throw EFCreateError(shownPath, errno);
    return std::unique_ptr<TFileStream>(new TFileStream(own, TFileMode::Stream, shownPath));
}

TFileStream::~TFileStream()
{
    if (fd_ >= 0)
        close(fd_);
}

std::int64_t TFileStream::ReadAt(void* buffer, std::int64_t count, std::int64_t offset) const
{
    return ReadAt(buffer, count, &offset);
}

std::int64_t TFileStream::Read(void* buffer, std::int64_t count)
{
    return ReadAt(buffer, count, nullptr);
}

std::int64_t TFileStream::ReadAt(void* buffer, std::int64_t count, std::int64_t* offset) const
{
    auto* bytes = static_cast<char*>(buffer);
    std::int64_t done = 0;
    while (done < count) {
        const auto want = static_cast<std::size_t>(count - done);
        const ssize_t got = offset ? pread(fd_, bytes + done, want, *offset) : read(fd_, bytes + done, want);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw EReadError(shownPath_, errno);
        if (got == 0)
            break;
        done += got;
        if (offset)
            *offset += got;
    }
    return done;
}

void TFileStream::Write(const void* buffer, std::int64_t count)
{
    WriteAt(buffer, count, -1);
}

void TFileStream::WriteAt(const void* buffer, std::int64_t count, std::int64_t offset)
{
    const auto* bytes = static_cast<const char*>(buffer);
    std::int64_t done = 0;
    while (done < count) {
        const auto want = static_cast<std::size_t>(count - done);
        const ssize_t put = offset < 0 ? write(fd_, bytes + done, want) : pwrite(fd_, bytes + done, want, offset + done);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            throw EWriteError(shownPath_, put < 0 ? errno : ENOSPC);
        done += put;
    }
}

std::int64_t TFileStream::CopyTo(TFileStream& target, std::int64_t count, char* buffer,
                                 std::int64_t bufferSize, const StepDone& stepDone)
{
    return Copy(target, nullptr, count, buffer, bufferSize, stepDone, TCopyWay::Kernel);
}

std::int64_t TFileStream::CopyRangeTo(TFileStream& target, std::int64_t offset, std::int64_t count,
                                      char* buffer, std::int64_t bufferSize, const StepDone& stepDone,
                                      TCopyWay way) const
{
    return Copy(target, &offset, count, buffer, bufferSize, stepDone, way);
}

TCopyWay TFileStream::FasterCopyWay() const
{
    // Measured with 1 GiB into 765 pieces from 12 threads, their bytes on the disk: reading
    // and writing 64 KiB at a time took 0.6 to 0.8 times as long as copy_file_range on ext4,
    // 0.9 on xfs and btrfs, and as long on tmpfs. Elsewhere the kernel may copy on the server.
    return OnKnownLocalFileSystem() ? TCopyWay::Reading : TCopyWay::Kernel;
}

bool TFileStream::OnKnownLocalFileSystem() const
{
    return brixelon::OnKnownLocalFileSystem(fd_);
}

bool TFileStream::Allocate(std::int64_t length)
{
    if (length <= 0)
        return false;
    int result;
    while ((result = fallocate(fd_, 0, 0, length)) != 0 && errno == EINTR) {
    }
    if (result == 0)
        return true;
    if (errno == EOPNOTSUPP || errno == ENOSYS)
        return false;
    throw EWriteError(shownPath_, errno);
}

TFileStream::TFileStream(TFileStream&& other) noexcept
    : path_(std::move(other.path_)), shownPath_(std::move(other.shownPath_)), mode_(other.mode_), fd_(other.fd_)
{
    other.fd_ = -1;
}

bool OnKnownLocalFileSystem(int fd)
{
    constexpr unsigned long Ext4 = 0xEF53, Tmpfs = 0x01021994, Xfs = 0x58465342, Btrfs = 0x9123683E;
    struct statfs info {};
    if (fstatfs(fd, &info) != 0)
        return false;
    switch (static_cast<unsigned long>(info.f_type)) {
    case Ext4:
    case Tmpfs:
    case Xfs:
    case Btrfs:
        return true;
    default:
        return false;
    }
}

std::int64_t TFileStream::Copy(TFileStream& target, std::int64_t* offset, std::int64_t count, char* buffer,
                               std::int64_t bufferSize, const StepDone& stepDone, TCopyWay way) const
{
    std::int64_t done = 0;
    while (way == TCopyWay::Kernel && done < count) {
        const auto step = static_cast<std::size_t>(std::min(count - done, CopyStep));
        const ssize_t copied = copy_file_range(fd_, offset, target.fd_, nullptr, step, 0);
        if (copied < 0 && errno == EINTR)
            continue;
        if (copied <= 0)
            break;
        done += copied;
        if (stepDone)
            stepDone(copied);
    }
    // Here is the end of the file, a pair of files the kernel cannot copy between, or a
    // failure: reading and writing tell which, and on which side a failure lies.
    if (done < count)
        done += CopyByReading(target, offset, count - done, buffer, bufferSize, stepDone);
    return done;
}

std::int64_t TFileStream::CopyByReading(TFileStream& target, std::int64_t* offset, std::int64_t count,
                                        char* buffer, std::int64_t bufferSize, const StepDone& stepDone) const
{
    std::int64_t done = 0;
    while (done < count) {
        const std::int64_t got = ReadAt(buffer, std::min(bufferSize, count - done), offset);
        if (got == 0)
            break;
        target.Write(buffer, got);
        done += got;
        if (stepDone)
            stepDone(got);
    }
    return done;
}

void TFileStream::Sync()
{
    if (fdatasync(fd_) != 0)
        throw EWriteError(shownPath_, errno);
}

void TFileStream::StartWriting(std::int64_t offset, std::int64_t length)
{
    // A length of 0 would mean the rest of the file.
    if (length > 0 && sync_file_range(fd_, offset, length, SYNC_FILE_RANGE_WRITE) != 0)
        throw EWriteError(shownPath_, errno);
}

void TFileStream::AwaitWritten(std::int64_t offset, std::int64_t length)
{
    constexpr unsigned all = SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER;
    if (length > 0 && sync_file_range(fd_, offset, length, all) != 0)
        throw EWriteError(shownPath_, errno);
}

void TFileStream::LinkAs(const std::string& path)
{
    if (!LinkIfFree(path))
        throw EFCreateError(shownPath_, EEXIST);
}

bool TFileStream::LinkIfFree(const std::string& path)
{
    // Linking by the descriptor itself needs a privilege; its name under /proc does not.
    const std::string self = "/proc/self/fd/" + std::to_string(fd_);
    if (linkat(fd_, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) != 0 &&
        linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) != 0) {
        if (errno == EEXIST)
            return false;
        throw EFCreateError(shownPath_, errno);
    }
    path_ = path;
    return true;
}

std::int64_t TFileStream::Position() const
{
    const off_t position = lseek(fd_, 0, SEEK_CUR);
    if (position < 0)
        throw EReadError(shownPath_, errno);
    return position;
}

std::int64_t TFileStream::Size() const
{
    struct stat info {};
    if (fstat(fd_, &info) != 0)
        throw EReadError(shownPath_, errno);
    return info.st_size;
}

void TFileStream::Close()
{
    const bool written = mode_ != TFileMode::OpenRead;
    // Only a file made over an older one holds bytes beyond those written; a new one may have
    // been written at offsets, past its position.
    if (mode_ == TFileMode::Create) {
        const std::int64_t length = Position();
        if (Size() != length && ftruncate(fd_, length) != 0)
            throw EWriteError(shownPath_, errno);
    }
    const int fd = fd_;
    fd_ = -1;
    if (close(fd) != 0 && written)
        throw EWriteError(shownPath_, errno);
}

std::string ReadUpTo(int fd, std::size_t most, const std::string& shownPath)
{
    std::string bytes;
    char buffer[64 << 10];
    while (bytes.size() < most) {
        const ssize_t got = read(fd, buffer, std::min(sizeof buffer, most - bytes.size()));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw EReadError(shownPath, errno);
        if (got == 0)
            break;
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    return bytes;
}

TFileIdentity IdentityOf(int fd, const std::string& shownPath)
{
    struct stat info {};
    if (fstat(fd, &info) != 0)
        throw EReadError(shownPath, errno);
    return {info.st_dev, info.st_ino, info.st_size, info.st_mtim.tv_sec, info.st_mtim.tv_nsec};
}

std::vector<std::int64_t> ReckonedSizes(const std::vector<std::string>& paths)
{
    std::vector<std::int64_t> sizes;
    for (const std::string& path : paths) {
        struct stat info {};
        sizes.push_back(stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) ? info.st_size : 0);
    }
    return sizes;
}

} // namespace brixelon
