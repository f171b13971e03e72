#pragma once

#include "PieceSize.h"
#include "SameBytes.h"
#include "engine/FileStream.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <sys/types.h>
#include <vector>

namespace brixelon::test {

using testsupport::Full;
using testsupport::SameBytes;
using testsupport::SameFiles;

// The name of piece `number` of a source called ARCHIV.<anything>.
std::string Piece(int number);
std::vector<std::string> Sorted(std::vector<std::string> names);
// The names of the entries of `directory`, hidden ones included, sorted.
std::vector<std::string> List(const std::string& directory);

// A fresh directory for one test, removed with everything in it afterwards.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // The directory itself, ending in "/".
    const std::string& Dir() const { return dir_; }
    std::string Path(const std::string& name) const { return dir_ + name; }

    // Writes `size` random bytes (a different stream for every call) and returns them.
    std::string WriteRandom(const std::string& name, std::int64_t size);
    void Write(const std::string& name, const std::string& contents);
    std::vector<std::string> List() const { return test::List(dir_); }

private:
    std::string dir_;
};

// A file system of its own, `bytes` large, on which writes fail as on a full disk. Mounting
// needs root: without it, Mounted() is false and the test is skipped.
class SmallDisk {
public:
    explicit SmallDisk(std::int64_t bytes);
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool Mounted() const { return mounted_; }
    TempDir& Files() { return dir_; }

private:
    TempDir dir_;
    bool mounted_ = false;
};

// A small file system that finds its names whatever their case, in an image file: FAT or
// exFAT, mounted by the kernel where it can, else by a driver in user space. Needs root and
// the tools; without them, Mounted() is false and the test is skipped.
class CaseBlindDisk {
public:
    enum Kind { Fat, ExFat };
    explicit CaseBlindDisk(Kind kind);
    ~CaseBlindDisk();
    CaseBlindDisk(const CaseBlindDisk&) = delete;
    CaseBlindDisk& operator=(const CaseBlindDisk&) = delete;
    // Names the tests run on each kind.
    static std::string Name(const ::testing::TestParamInfo<Kind>& test) { return test.param == Fat ? "Fat" : "ExFat"; }

    bool Mounted() const { return mounted_; }
    TempDir& Files() { return dir_; }

private:
    bool Mount(const std::string& kernelType, const std::string& userSpace);

    TempDir image_;
    TempDir dir_;
    std::string loopDevice_;
    bool mounted_ = false;
};

std::string ReadFile(const std::string& path);
// The checksum lists that the splits that made `pieces` (paths with their contents) leave
// beside them: a SHA256SUMS in each of their folders, a line for each piece in number order.
std::map<std::string, std::string> Listed(const std::map<std::string, std::string>& pieces);
// Every entry of `dir`, hidden ones included, with its contents; a directory's as "/".
std::map<std::string, std::string> Contents(const TempDir& dir);
bool Exists(const std::string& path); // without following a symbolic link
std::int64_t FileSize(const std::string& path);
// True when nothing holds the file any more: an exclusive open of it succeeds.
bool IsReleased(const std::string& path);

// Another process that holds `path` open and locked, as another user of the file would,
// until this object goes.
class LockHolder {
public:
    explicit LockHolder(const std::string& path);
    ~LockHolder();
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;

private:
    pid_t pid_ = -1;
};

// The stream error that a call ended with.
struct Failure {
    std::string path;
    std::string message;
    int error = 0; // errno
    TCause cause = TCause::System;
};

// What `call` failed with; a test failure when it ends otherwise than with an Error.
template <typename Error, typename Call>
Failure FailureOf(Call&& call)
{
    try {
        call();
    } catch (const Error& error) {
        return {error.Path(), error.what(), error.Errno(), error.Cause()};
    }
    ADD_FAILURE() << "ended without the expected error";
    return {};
}

// What a child process saw when it ran an engine call under a limit on file sizes.
struct ChildOutcome {
    enum Kind { Returned, WriteError, OtherStreamError, OtherException, Died } kind;
    std::string message; // what() of the error caught, if any
    std::string path;    // of a stream error
    int error = 0;       // its errno
};

// Runs `call` in a child process whose files may not grow past `limit` bytes, as on a full
// disk: writes beyond it fail with EFBIG instead of killing the process.
ChildOutcome RunWithFileSizeLimit(std::int64_t limit, const std::function<void()>& call);

// Runs `body` in a child process of its own, which writes no core file, and gives its wait
// status: exit code 0 when `body` returned, 3 when it threw. Killed after half a minute.
int InChild(const std::function<void()>& body);

} // namespace brixelon::test
