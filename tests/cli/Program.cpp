/*
 * Runs a command in a child process and gives back its output and exit status, and turns directory
 * trees into maps that tests can compare. RunProgram and RunCommand both end in Run, which forks.
 * The child goes through PrepareChild and Exec, while the parent reads with Collect and then ends
 * the wait with Reap, both under one deadline. A limit on spare address space first needs
 * LeastAddressSpace, which finds the bare minimum by starting the program repeatedly through the
 * same Run.
 */
#include "Program.h"

#include "Fixture.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <poll.h>
#include <pty.h>
#include <stdexcept>
#include <tuple>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace brixelon::test {

namespace {

// Reads errno, so it has to be called straight after the call that failed. It is for the parent
// only; the child leaves by _exit.
[[noreturn]] void Fail(const std::string& what)
{
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

// Sets the soft and the hard limit alike, so that an unprivileged program cannot raise it again.
// The child is a copy of the test process, so a failure ends it with _exit: an exception would
// carry on into the test code, and exit would flush buffers copied from the parent.
void Limit(int resource, rlim_t value)
{
    const rlimit limit{value, value};
    if (setrlimit(resource, &limit) != 0)
        _exit(126);
}

// In the child, before exec: no descriptors beyond the three standard ones, no display, no
// core file from a program that aborts, German in UTF-8 whatever the caller's locale, and the
// limits, signals and variables that `start` asks for, with `addressSpace` for its spare
// address space.
void PrepareChild(const std::string& directory, const Start& start, std::int64_t addressSpace)
{
    // Closes everything from 3 upwards, so standard output and error must already be in place at 1
    // and 2.
    if (close_range(3, ~0U, 0) != 0)
        _exit(126);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    for (const char* variable : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LC_CTYPE"})
        unsetenv(variable);
    setenv("LANG", "C.UTF-8", 1);
    setenv("BRIXELON_LANGUAGE", "de", 1);
    Limit(RLIMIT_CORE, 0);
    if (start.fileSizeLimit > 0)
        Limit(RLIMIT_FSIZE, static_cast<rlim_t>(start.fileSizeLimit));
    if (start.openFileLimit > 0)
        Limit(RLIMIT_NOFILE, static_cast<rlim_t>(start.openFileLimit));
    if (start.stackLimit > 0)
        Limit(RLIMIT_STACK, static_cast<rlim_t>(start.stackLimit));
    if (addressSpace > 0)
        Limit(RLIMIT_AS, static_cast<rlim_t>(addressSpace));
    if (start.ignoreHangup)
        signal(SIGHUP, SIG_IGN);
    if (start.fileModeMask >= 0)
        umask(static_cast<mode_t>(start.fileModeMask));
    if (start.ownProcessGroup && setpgid(0, 0) != 0)
        _exit(126);
    // Comes after the defaults above so that a test can override them, for example
    // BRIXELON_LANGUAGE with another language. An empty value removes the variable instead of
    // setting it to nothing.
    for (const auto& [name, value] : start.environment)
        if (value.empty() ? unsetenv(name.c_str()) != 0 : setenv(name.c_str(), value.c_str(), 1) != 0)
            _exit(126);
    if (chdir(directory.c_str()) != 0)
        _exit(126);
}

// What runs the program with `arguments`: itself, or a shell for a script, behind the
// wrapper that `start` names.
std::vector<std::string> ProgramCommand(const std::vector<std::string>& arguments, const Start& start)
{
    std::vector<std::string> command = start.wrapper;
    if (start.shell) {
        // Set in the calling process, before the fork, so the child inherits it and the script can
        // expand $BRIXELON.
        setenv("BRIXELON", BRIXELON_PROGRAM, 1);
        command.insert(command.end(), {"/bin/sh", "-c"});
    } else {
        command.push_back(start.program.empty() ? BRIXELON_PROGRAM : start.program);
    }
    command.insert(command.end(), arguments.begin(), arguments.end());
    return command;
}

[[noreturn]] void Exec(const std::vector<std::string>& command)
{
    std::vector<char*> argv;
    for (const std::string& argument : command)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    // Searches the PATH of the child's prepared environment and returns only on failure. Status
    // 127 then tells a command that could not be run from 126, a preparation that failed.
    execvp(argv.front(), argv.data());
    _exit(127);
}

// Reads the pipes until both are closed or the time is up; false on the time.
bool Collect(std::vector<std::pair<int, std::string*>> sources, std::chrono::steady_clock::time_point deadline)
{
    while (!sources.empty()) {
        // Rounded down to whole milliseconds, so less than one millisecond left already counts as
        // the time being up.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        std::vector<pollfd> polled;
        for (const auto& source : sources)
            polled.push_back({source.first, POLLIN, 0});
        // A signal that interrupts poll is no failure: the entries still have revents 0, the loop
        // below skips them, and the next round works out the remaining time anew.
        if (poll(polled.data(), polled.size(), static_cast<int>(left.count())) < 0 && errno != EINTR)
            Fail("poll");
        // Goes backwards because polled and sources share their indexes: erasing source i moves
        // only those above it, which have already been handled.
        for (std::size_t i = polled.size(); i-- > 0;) {
            if (polled[i].revents == 0)
                continue;
            char chunk[4096];
            const ssize_t got = read(polled[i].fd, chunk, sizeof chunk);
            if (got > 0) {
                sources[i].second->append(chunk, static_cast<std::size_t>(got));
            } else {
                close(polled[i].fd); // end of output; EIO on a terminal whose child has gone
                sources.erase(sources.begin() + static_cast<std::ptrdiff_t>(i));
            }
        }
    }
    return true;
}

// Waits for the child until the deadline, then kills it; its status as a shell gives it.
void Reap(pid_t pid, std::chrono::steady_clock::time_point deadline, bool inTime, Outcome& outcome)
{
    // Closed pipes do not prove that the child has ended, since it may close its output and run
    // on. It is therefore asked every 10 ms until the deadline. If Collect already ran out of
    // time, the kill follows at once, and the waitpid after it takes the dead child away.
    int status = 0;
    while (inTime && waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= deadline) {
            inTime = false;
            break;
        }
        usleep(10'000);
    }
    if (!inTime) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        outcome.status = -1;
        return;
    }
    // A child ended by signal 15, for example, gives signal 15 and status 143; one that exits with
    // 2 gives signal 0 and status 2.
    outcome.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The child has the terminal as standard input, output and error, so both output streams arrive
// mixed in outcome.err and outcome.out stays empty. The fullOutput and closedError settings have
// no effect on this path.
Outcome RunOnTerminal(const std::string& directory, const std::vector<std::string>& command, const Start& start,
                      std::int64_t addressSpace, std::chrono::steady_clock::time_point deadline,
                      const std::function<void(pid_t)>& started)
{
    int terminal = -1;
    const pid_t pid = forkpty(&terminal, nullptr, nullptr, nullptr);
    if (pid < 0)
        Fail("forkpty");
    if (pid == 0) {
        PrepareChild(directory, start, addressSpace);
        Exec(command);
    }
    if (started)
        started(pid);
    Outcome outcome;
    const bool inTime = Collect({{terminal, &outcome.err}}, deadline);
    Reap(pid, deadline, inTime, outcome);
    return outcome;
}

} // namespace

void Lay(TempDir& directory, const Files& files)
{
    // A name ending in a slash makes a directory and its contents are ignored; for any other name
    // the parent directories are made first.
    for (const auto& [name, contents] : files) {
        const fs::path path = directory.Path(name);
        fs::create_directories(name.ends_with('/') ? path : path.parent_path());
        if (!name.ends_with('/'))
            directory.Write(name, contents);
    }
}

Files Read(const std::string& directory)
{
    Files files;
    for (const auto& entry : fs::recursive_directory_iterator(directory)) {
        const std::string name = entry.path().lexically_relative(directory).string(); // links not followed
        // Links are asked about first because is_directory and is_regular_file follow them: a link
        // to a directory would otherwise be listed as a directory.
        if (entry.is_symlink())
            files[name] = "-> " + fs::read_symlink(entry.path()).string();
        else if (entry.is_directory())
            files[name + "/"] = "";
        else if (entry.is_regular_file())
            files[name] = ReadFile(entry.path().string());
        else
            files[name] = "|";
    }
    return files;
}

std::string Random(std::int64_t size)
{
    TempDir scratch;
    return scratch.WriteRandom("r", size);
}

Files PiecesOf(const std::string& folder, const std::string& contents)
{
    Files pieces;
    int number = 0;
    // The test for at == 0 gives empty contents one empty piece. Contents of exactly 2 * Full give
    // two pieces, with no empty third.
    for (std::size_t at = 0; at == 0 || at < contents.size(); at += Full)
        pieces[folder + Piece(number++)] = contents.substr(at, Full);
    return pieces;
}

Files operator+(Files a, const Files& b)
{
    // insert keeps what is already there, so for a name in both maps the contents from `a` win.
    a.insert(b.begin(), b.end());
    return a;
}

std::string Line(const std::string& sentence, const std::string& reason)
{
    return "brixelon: " + sentence + (reason.empty() ? "" : ": " + reason) + ".\n";
}

bool PiecesBegun(const TempDir& dir, const std::string& source)
{
    // The dot after the source's name keeps a longer name from matching: for "A", ".A.x" counts
    // and ".AB.x" does not.
    for (const std::string& name : dir.List())
        if (name.starts_with("." + source + "."))
            return true;
    return false;
}

namespace {

// Runs `command` as RunCommand does, with a limit of `addressSpace` bytes on its address
// space (0 for none).
Outcome Run(const std::string& directory, const std::vector<std::string>& command, const Start& start,
            std::int64_t addressSpace, std::chrono::seconds limit, const std::function<void(pid_t)>& started)
{
    // Taken before the fork, so starting the child and the `started` callback use up the same time
    // as the run itself.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    if (start.terminal)
        return RunOnTerminal(directory, command, start, addressSpace, deadline, started);

    int out[2], err[2];
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0)
        Fail("pipe");
    if (start.closedError)
        close(err[0]); // before the child exists: no reader ever

    const pid_t pid = fork();
    if (pid < 0)
        Fail("fork");
    if (pid == 0) {
        // Every write to /dev/full fails with ENOSPC. The dup2 calls must precede PrepareChild,
        // which closes the pipe's own descriptors; the copies at 1 and 2 do not carry O_CLOEXEC
        // and so survive exec.
        const int output = start.fullOutput ? open("/dev/full", O_WRONLY) : out[1];
        if (output < 0 || dup2(output, STDOUT_FILENO) < 0 || dup2(err[1], STDERR_FILENO) < 0)
            _exit(126);
        PrepareChild(directory, start, addressSpace);
        Exec(command);
    }
    // The parent has to give up its write ends: a pipe reports its end only once no writer is
    // left, and Collect would otherwise wait until the deadline.
    close(out[1]);
    close(err[1]);
    if (started)
        started(pid);
    Outcome outcome;
    std::vector<std::pair<int, std::string*>> read{{out[0], &outcome.out}};
    if (!start.closedError)
        read.emplace_back(err[0], &outcome.err);
    const bool inTime = Collect(read, deadline);
    Reap(pid, deadline, inTime, outcome);
    return outcome;
}

// The least address space, to 64 KiB, under which the program starts and tells its version
// with a limit of `stackLimit` on its stack: what its libraries take, which differs between
// builds and machines, but not between runs.
std::int64_t LeastAddressSpace(std::int64_t stackLimit)
{
    // Kept for the life of the process, by stack limit, because each measurement starts the
    // program many times.
    static std::map<std::int64_t, std::int64_t> known;
    if (const auto found = known.find(stackLimit); found != known.end())
        return found->second;
    constexpr std::int64_t Step = 64 << 10;
    const TempDir dir;
    const Start start{.stackLimit = stackLimit};
    const auto starts = [&](std::int64_t addressSpace) {
        const Outcome outcome =
            Run(dir.Dir(), ProgramCommand({"--version"}, start), start, addressSpace, std::chrono::seconds(30), {});
        return outcome.status == 0 && outcome.out.starts_with("brixelon ");
    };
    // The search keeps `fails` below the least and `works` at a size that was seen to start; the
    // lower end is assumed, the upper one tested. Each round halves the gap: the first tries
    // 536,903,680 bytes, and after 14 rounds the gap is no more than 64 KiB. Returning `works`
    // gives a size that has really been tried.
    std::int64_t fails = Step, works = std::int64_t{1} << 30;
    if (!starts(works))
        throw std::runtime_error("the program does not start even in 1 GiB of address space");
    while (works - fails > Step) {
        const std::int64_t middle = fails + (works - fails) / 2;
        (starts(middle) ? works : fails) = middle;
    }
    return known[stackLimit] = works;
}

} // namespace

Outcome RunProgram(const std::string& directory, const std::vector<std::string>& arguments, const Start& start,
                   std::chrono::seconds limit, const std::function<void(pid_t)>& started)
{
    // Without a spare amount nothing is measured and 0 means no limit. The measurement takes over
    // only the stack limit from `start`, not its wrapper, environment or other program.
    const std::int64_t addressSpace =
        start.spareAddressSpace > 0 ? LeastAddressSpace(start.stackLimit) + start.spareAddressSpace : 0;
    return Run(directory, ProgramCommand(arguments, start), start, addressSpace, limit, started);
}

Outcome RunCommand(const std::string& directory, const std::vector<std::string>& command, const Start& start,
                   std::chrono::seconds limit, const std::function<void(pid_t)>& started)
{
    // Inherited by the child, as in ProgramCommand. The command is run just as given: the wrapper,
    // shell, program and spareAddressSpace of `start` are not consulted here.
    setenv("BRIXELON", BRIXELON_PROGRAM, 1);
    return Run(directory, command, start, 0, limit, started);
}

} // namespace brixelon::test
