#pragma once

#include <chrono>
#include <cstdint>
#include <csignal>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace brixelon::test {

// A directory's files by their paths relative to it (a directory as "name/" with no
// contents, a symbolic link as "-> " and its text, a fifo or a device as "|"), hidden ones
// included.
using Files = std::map<std::string, std::string>;

class TempDir;

void Lay(TempDir& directory, const Files& files);
Files Read(const std::string& directory);

// `size` random bytes, different for every call.
std::string Random(std::int64_t size);
// The pieces the split makes of ARCHIV.ZIP with `contents`, in the folder `folder`.
Files PiecesOf(const std::string& folder, const std::string& contents);
Files operator+(Files a, const Files& b);
// Which names differ, with their sizes: contents of megabytes are not worth printing.
::testing::AssertionResult SameFiles(const Files& actual, const Files& expected);

// How the program is started.
struct Start {
    // Standard output into a full disk.
    bool fullOutput = false;
    // Standard output and error on a terminal of their own.
    bool terminal = false;
    // Limits as ulimit -f and ulimit -n set them; 0 for none.
    std::int64_t fileSizeLimit = 0;
    int openFileLimit = 0;
    // Standard error a pipe that nobody reads.
    bool closedError = false;
    // SIGHUP ignored, as nohup leaves it.
    bool ignoreHangup = false;
    // A command that the program runs under, as `strace -f …`: the program and its
    // arguments follow it.
    std::vector<std::string> wrapper = {};
    // Variables set for the program, or unset where their value is empty: TERM, say.
    std::map<std::string, std::string> environment = {};
    // Another copy of the program to run than the built one.
    std::string program = {};
};

// How the program ended: its exit status as a shell tells it (128 + n after signal n).
struct Outcome {
    int status = -1;
    int signal = 0; // the signal that ended it, if one did
    std::string out;
    std::string err;
};

// Runs the built program in `directory` with `arguments`, with no display to be had: DISPLAY
// and WAYLAND_DISPLAY unset and Qt told to use X, so that any window would fail. Killed and
// reported as status -1 after `limit`. `started` is called with the process id once it runs.
Outcome RunProgram(const std::string& directory, const std::vector<std::string>& arguments,
                   const Start& start = {}, std::chrono::seconds limit = std::chrono::seconds(30),
                   const std::function<void(pid_t)>& started = {});

} // namespace brixelon::test
