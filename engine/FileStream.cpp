#include "engine/FileStream.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace brixelon {

namespace {

std::string Format(const char* format, const std::string& path)
{
    const int length = std::snprintf(nullptr, 0, format, path.c_str());
    std::string text(static_cast<std::size_t>(length), '\0');
    std::snprintf(text.data(), text.size() + 1, format, path.c_str());
    return text;
}

// Takes the file for this stream alone. On Linux the lock is advisory: it keeps out this
// program's own other streams and every process that locks the same way, no others.
bool Lock(int fd)
{
    return flock(fd, LOCK_EX | LOCK_NB) == 0;
}

bool IsDirectory(int fd)
{
    struct stat info {};
    return fstat(fd, &info) == 0 && S_ISDIR(info.st_mode);
}

int OpenForReading(const std::string& path, const std::string& shownPath)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw EFOpenError(shownPath);
    if (IsDirectory(fd) || !Lock(fd)) {
        close(fd);
        throw EFOpenError(shownPath);
    }
    return fd;
}

// Does not empty an existing file here: a creation that fails must leave it as it was, and
// Close cuts it to what was written (cheaper on ext4 than truncating first).
int Create(const std::string& path, int flags, const std::string& shownPath)
{
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | flags, 0666);
    if (fd < 0)
        throw EFCreateError(shownPath);
    if (!Lock(fd)) {
        close(fd);
        throw EFCreateError(shownPath);
    }
    return fd;
}

} // namespace

EStreamError::EStreamError(const char* format, const std::string& path)
    : std::runtime_error(Format(format, path)), path_(path)
{
}

EFOpenError::EFOpenError(const std::string& path)
    : EStreamError("Datei %s kann nicht geöffnet werden", path)
{
}

EFCreateError::EFCreateError(const std::string& path)
    : EStreamError("Datei %s kann nicht erstellt werden", path)
{
}

EReadError::EReadError(const std::string& path)
    : EStreamError("Datei %s kann nicht gelesen werden", path)
{
}

EWriteError::EWriteError(const std::string& path)
    : EStreamError("Datei %s kann nicht geschrieben werden", path)
{
}

TFileStream::TFileStream(const std::string& path, TFileMode mode) : TFileStream(path, mode, path) {}

TFileStream::TFileStream(const std::string& path, TFileMode mode, const std::string& shownPath)
    : path_(path), shownPath_(shownPath), mode_(mode)
{
    switch (mode) {
    case TFileMode::OpenRead: fd_ = OpenForReading(path, shownPath); break;
    case TFileMode::Create: fd_ = Create(path, 0, shownPath); break;
    case TFileMode::CreateNew: fd_ = Create(path, O_EXCL, shownPath); break;
    }
}

TFileStream::~TFileStream()
{
    if (fd_ >= 0)
        close(fd_);
}

std::int64_t TFileStream::Read(void* buffer, std::int64_t count)
{
    auto* bytes = static_cast<char*>(buffer);
    std::int64_t done = 0;
    while (done < count) {
        const ssize_t got = read(fd_, bytes + done, static_cast<std::size_t>(count - done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw EReadError(shownPath_);
        if (got == 0)
            break;
        done += got;
    }
    return done;
}

void TFileStream::Write(const void* buffer, std::int64_t count)
{
    const auto* bytes = static_cast<const char*>(buffer);
    std::int64_t done = 0;
    while (done < count) {
        const ssize_t put = write(fd_, bytes + done, static_cast<std::size_t>(count - done));
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            throw EWriteError(shownPath_);
        done += put;
    }
}

std::int64_t TFileStream::CopyTo(TFileStream& target, std::int64_t count, char* buffer,
                                 std::int64_t bufferSize)
{
    std::int64_t done = 0;
    while (done < count) {
        const ssize_t copied = copy_file_range(fd_, nullptr, target.fd_, nullptr,
                                               static_cast<std::size_t>(count - done), 0);
        if (copied > 0)
            done += copied;
        else if (copied < 0 && errno == EINTR)
            continue;
        else
            break;
    }
    // Here is the end of the file, a pair of files the kernel cannot copy between, or a
    // failure: reading and writing tell which, and on which side a failure lies.
    if (done < count)
        done += CopyByReading(target, count - done, buffer, bufferSize);
    return done;
}

std::int64_t TFileStream::CopyByReading(TFileStream& target, std::int64_t count, char* buffer,
                                        std::int64_t bufferSize)
{
    std::int64_t done = 0;
    while (done < count) {
        const std::int64_t got = Read(buffer, std::min(bufferSize, count - done));
        if (got == 0)
            break;
        target.Write(buffer, got);
        done += got;
    }
    return done;
}

std::int64_t TFileStream::Position() const
{
    return lseek(fd_, 0, SEEK_CUR);
}

std::int64_t TFileStream::Size() const
{
    struct stat info {};
    fstat(fd_, &info);
    return info.st_size;
}

void TFileStream::Close()
{
    const bool written = mode_ != TFileMode::OpenRead;
    if (written) {
        const std::int64_t length = Position();
        if (Size() != length && ftruncate(fd_, length) != 0)
            throw EWriteError(shownPath_);
    }
    const int fd = fd_;
    fd_ = -1;
    if (close(fd) != 0 && written)
        throw EWriteError(shownPath_);
}

} // namespace brixelon
