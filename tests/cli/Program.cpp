#include "Program.h"

#include "Fixture.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <pty.h>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace brixelon::test {

namespace {

[[noreturn]] void Fail(const std::string& what)
{
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

void Limit(int resource, rlim_t value)
{
    const rlimit limit{value, value};
    if (setrlimit(resource, &limit) != 0)
        _exit(126);
}

// In the child, before exec: no display, no core file from a program that aborts, and the
// limits and signals that `start` asks for.
void PrepareChild(const std::string& directory, const Start& start)
{
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    Limit(RLIMIT_CORE, 0);
    if (start.fileSizeLimit > 0)
        Limit(RLIMIT_FSIZE, static_cast<rlim_t>(start.fileSizeLimit));
    if (start.openFileLimit > 0)
        Limit(RLIMIT_NOFILE, static_cast<rlim_t>(start.openFileLimit));
    if (start.ignoreHangup)
        signal(SIGHUP, SIG_IGN);
    for (const auto& [name, value] : start.environment)
        if (value.empty() ? unsetenv(name.c_str()) != 0 : setenv(name.c_str(), value.c_str(), 1) != 0)
            _exit(126);
    if (chdir(directory.c_str()) != 0)
        _exit(126);
}

[[noreturn]] void Exec(const std::vector<std::string>& arguments, const Start& start)
{
    std::vector<char*> argv;
    for (const std::string& word : start.wrapper)
        argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(const_cast<char*>(start.program.empty() ? BRIXELON_PROGRAM : start.program.c_str()));
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    execvp(argv.front(), argv.data());
    _exit(127);
}

// Reads the pipes until both are closed or the time is up; false on the time.
bool Collect(std::vector<std::pair<int, std::string*>> sources, std::chrono::steady_clock::time_point deadline)
{
    while (!sources.empty()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        std::vector<pollfd> polled;
        for (const auto& source : sources)
            polled.push_back({source.first, POLLIN, 0});
        if (poll(polled.data(), polled.size(), static_cast<int>(left.count())) < 0 && errno != EINTR)
            Fail("poll");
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
    outcome.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

Outcome RunOnTerminal(const std::string& directory, const std::vector<std::string>& arguments, const Start& start,
                      std::chrono::steady_clock::time_point deadline, const std::function<void(pid_t)>& started)
{
    int terminal = -1;
    const pid_t pid = forkpty(&terminal, nullptr, nullptr, nullptr);
    if (pid < 0)
        Fail("forkpty");
    if (pid == 0) {
        PrepareChild(directory, start);
        Exec(arguments, start);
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
    for (std::size_t at = 0; at == 0 || at < contents.size(); at += Full)
        pieces[folder + Piece(number++)] = contents.substr(at, Full);
    return pieces;
}

Files operator+(Files a, const Files& b)
{
    a.insert(b.begin(), b.end());
    return a;
}

::testing::AssertionResult SameFiles(const Files& actual, const Files& expected)
{
    std::string differences;
    for (const auto& [name, contents] : expected) {
        const auto found = actual.find(name);
        if (found == actual.end())
            differences += "  missing " + name + "\n";
        else if (found->second != contents)
            differences += "  " + name + ": " + std::to_string(found->second.size()) + " bytes, not the " +
                           std::to_string(contents.size()) + " expected\n";
    }
    for (const auto& [name, contents] : actual)
        if (!expected.contains(name))
            differences += "  unexpected " + name + " (" + std::to_string(contents.size()) + " bytes)\n";
    if (differences.empty())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "on disk afterwards:\n" << differences;
}

Outcome RunProgram(const std::string& directory, const std::vector<std::string>& arguments, const Start& start,
                   std::chrono::seconds limit, const std::function<void(pid_t)>& started)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    if (start.terminal)
        return RunOnTerminal(directory, arguments, start, deadline, started);

    int out[2], err[2];
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0)
        Fail("pipe");
    if (start.closedError)
        close(err[0]); // before the child exists: no reader ever

    const pid_t pid = fork();
    if (pid < 0)
        Fail("fork");
    if (pid == 0) {
        const int output = start.fullOutput ? open("/dev/full", O_WRONLY) : out[1];
        if (output < 0 || dup2(output, STDOUT_FILENO) < 0 || dup2(err[1], STDERR_FILENO) < 0)
            _exit(126);
        PrepareChild(directory, start);
        Exec(arguments, start);
    }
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

} // namespace brixelon::test
