#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace brixelon {

// Every failure of the file layer carries its German message and the path as given.
class EStreamError : public std::runtime_error {
public:
    EStreamError(const char* format, const std::string& path);
    const std::string& Path() const noexcept { return path_; }

private:
    std::string path_;
};

class EFOpenError : public EStreamError {
public:
    explicit EFOpenError(const std::string& path);
};

class EFCreateError : public EStreamError {
public:
    explicit EFCreateError(const std::string& path);
};

class EReadError : public EStreamError {
public:
    explicit EReadError(const std::string& path);
};

class EWriteError : public EStreamError {
public:
    explicit EWriteError(const std::string& path);
};

enum class TFileMode {
    OpenRead, // must exist and be no directory
    Create,   // read-write; an existing file is replaced by what is written
    CreateNew, // read-write; fails if a file of the name exists
};

// A file held exclusively for as long as the stream lives.
class TFileStream {
public:
    TFileStream(const std::string& path, TFileMode mode);
    // A stream whose errors name the file as `shownPath`: for a file that stands in for another.
    TFileStream(const std::string& path, TFileMode mode, const std::string& shownPath);
    ~TFileStream();
    TFileStream(const TFileStream&) = delete;
    TFileStream& operator=(const TFileStream&) = delete;

    // Fewer bytes than asked only at the end of the file.
    std::int64_t Read(void* buffer, std::int64_t count);
    // All of it, or EWriteError.
    void Write(const void* buffer, std::int64_t count);
    // Copies up to count bytes from here to target; fewer only at the end of this file.
    // buffer serves when the kernel cannot copy between the two files itself.
    std::int64_t CopyTo(TFileStream& target, std::int64_t count, char* buffer, std::int64_t bufferSize);

    std::int64_t Position() const;
    std::int64_t Size() const;
    const std::string& Path() const noexcept { return path_; }
    int Handle() const noexcept { return fd_; }

    // Completes a created file (cuts off what an earlier file of the name held beyond
    // the written bytes) and releases it. Released by the destructor too, without that.
    void Close();

private:
    std::int64_t CopyByReading(TFileStream& target, std::int64_t count, char* buffer,
                               std::int64_t bufferSize);

    std::string path_;
    std::string shownPath_;
    TFileMode mode_;
    int fd_ = -1;
};

} // namespace brixelon
