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
// A line of the program on standard error: its name, the sentence, and why when that is known.
std::string Line(const std::string& sentence, const std::string& reason = {});
// Whether a split of `source` in `dir` has begun its pieces: they are hidden until all are done.
bool PiecesBegun(const TempDir& dir, const std::string& source);


// How the program is started.
struct Start {
    // Standard output into a full disk.
    bool fullOutput = false;
    // Standard output and error on a terminal of their own.
    bool terminal = false;
    // Limits as ulimit -f and ulimit -n set them; 0 for none.
    std::int64_t fileSizeLimit = 0;
    int openFileLimit = 0;
    // A limit on the address space as ulimit -v sets it, this many bytes above the least under
    // which the program starts (measured once, with the same stack limit); 0 for none.
    std::int64_t spareAddressSpace = 0;
    // The limit on the stack as ulimit -s sets it, which is also what each thread's stack takes
    // of the address space; 0 for the one given.
    std::int64_t stackLimit = 0;
    // Standard error a pipe that nobody reads.
    bool closedError = false;
    // SIGHUP ignored, as nohup leaves it.
    bool ignoreHangup = false;
    // A command that the program runs under, as `strace -f …`: the program and its
    // arguments follow it.
    std::vector<std::string> wrapper = {};
    // The one argument is a script that /bin/sh runs, which finds the program as "$BRIXELON":
    // for redirections as a user writes them.
    bool shell = false;
    // The file mode creation mask, as umask sets it; -1 keeps the caller's.
    int fileModeMask = -1;
    // A process group of its own, led by the program, as a shell's job gets.
    bool ownProcessGroup = false;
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

// Runs the built program in `directory` with `arguments` (or a shell, for `start.shell`), with
// standard input, output and error its only descriptors and no display to be had: DISPLAY
// and WAYLAND_DISPLAY unset and Qt told to use X, so that any window would fail. It speaks
// German (BRIXELON_LANGUAGE=de, LANG=C.UTF-8, no other locale variable) unless the
// environment of `start` says otherwise. Killed and
// reported as status -1 after `limit`. `started` is called with the process id once it runs.
Outcome RunProgram(const std::string& directory, const std::vector<std::string>& arguments,
                   const Start& start = {}, std::chrono::seconds limit = std::chrono::seconds(30),
                   const std::function<void(pid_t)>& started = {});

// The same for any `command`, its program found as a shell finds it: a tool that runs the built
// program (BRIXELON_PROGRAM, also in the environment as $BRIXELON), or a shell.
Outcome RunCommand(const std::string& directory, const std::vector<std::string>& command,
                   const Start& start = {}, std::chrono::seconds limit = std::chrono::seconds(30),
                   const std::function<void(pid_t)>& started = {});

} // namespace brixelon::test
