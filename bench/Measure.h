#pragma once

// How the benchmark times what it runs: wall time and CPU time (user + system), and for each
// program its own peak RSS.

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace bench {

struct Measured {
    double seconds = 0;
    double cpuSeconds = 0;

    Measured& operator+=(const Measured& other)
    {
        seconds += other.seconds;
        cpuSeconds += other.cpuSeconds;
        return *this;
    }
};

// Runs the program `args[0]` (found on PATH) with standard output to `out` if given, through
// the small launcher, which times it from its start to its end and reads its peak RSS: that of
// this process alone (wait4), which the launcher's own lies below. A program that fails fails
// the benchmark.
Measured RunCommand(const std::vector<std::string>& args, const std::filesystem::path& out = {});

// `work` in a process of its own, forked from this one, as a program of its own would run it:
// its threads and buffers leave this process as they were. Its peak RSS is not told: a forked
// process counts all that this one had mapped.
Measured RunInChild(const std::function<void()>& work);

// `work` in this process; its CPU time is this process's.
Measured RunInProcess(const std::function<void()>& work);

// The largest peak RSS of each program that RunCommand ran, in KiB, by the program's name.
struct Peaks {
    std::map<std::string, long> byProgram;
    long launcherKiB = 0; // the floor: the launcher's own peak at the start of a program
};
Peaks& ProgramPeaks();

} // namespace bench
