/*
 * Checks how signals end a program that is splitting a file, by running the work in child
 * processes and judging each by its wait status. A death by signal and an exit code are told apart
 * there, so a child that goes wrong leaves through _exit with a code of its own. The slow split
 * gets its signal from the parent, once a pipe has told that the work is under way, and its
 * directory is then looked at for leftovers. The other cases raise the signal inside the child at
 * a fixed step.
 */
#include "Fixture.h"

#include "engine/FileStream.h"
#include "engine/SignalStop.h"
#include "engine/Split.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <csignal>
#include <poll.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace brixelon::test {
namespace {

// Waits at most a few seconds for the child to end; kills it when it does not.
int StatusOf(pid_t child)
{
    for (int i = 0; i < 1000; ++i) {
        int status = 0;
        // With WNOHANG a child that is still running gives 0, so only its own pid means that
        // `status` has been filled in.
        if (waitpid(child, &status, WNOHANG) == child)
            return status;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(child, SIGKILL);
    int status = 0;
    // Waits without WNOHANG, so the killed child is reaped. The status then tells of SIGKILL,
    // which no caller expects.
    waitpid(child, &status, 0);
    ADD_FAILURE() << "the child did not end";
    return status;
}

// A split in another process, slowed down so that it is still running when the signal comes.
// The child tells through `ready` that it has begun.
pid_t StartSlowSplit(const std::string& source, int ready)
{
    const pid_t child = fork();
    if (child != 0)
        return child;
    {
        // The inner block destroys the guard before _exit(0), which itself runs no destructors. If
        // the guard ends the process, that _exit is not reached.
        const TSignalStop stop;
        bool told = false;
        try {
            Aufteilen(source, TSignalStop::Watching([&](std::int64_t, std::int64_t) {
                          if (!told)
                              told = write(ready, "x", 1) == 1;
                          std::this_thread::sleep_for(std::chrono::milliseconds(2));
                          return true;
                      }));
        } catch (const EStopped&) {
            // the guard ends the process as the signal asked
        } catch (...) {
            _exit(3);
        }
    }
    // Leaves without returning into the test body and without running the exit handlers copied
    // from the parent.
    _exit(0);
}

class SignalStopTest : public ::testing::TestWithParam<int> {
protected:
    TempDir tmp;
};

TEST_P(SignalStopTest, EndsTheWorkLeavingNothingMadeAndDiesByTheSignal)
{
    const int signal = GetParam();
    const std::string source = tmp.Path("GROSS.BIN");
    tmp.Write("GROSS.BIN", "");
    // The shift is done in 64 bits: 4 << 30 is 4,294,967,296, too large for a 32-bit int.
    ASSERT_EQ(truncate(source.c_str(), std::int64_t{4} << 30), 0); // sparse: nothing to write up front
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = StartSlowSplit(source, ready[1]);
    ASSERT_GT(child, 0);
    // Only the child's copy of the write end stays open, so its death wakes poll with a hangup
    // instead of leaving it to the timeout.
    close(ready[1]);
    pollfd begun{ready[0], POLLIN, 0};
    // The byte comes from inside a report of the split, so the guard exists by then. A signal sent
    // earlier could kill the child by its default action and would show nothing about the split.
    EXPECT_EQ(poll(&begun, 1, 10000), 1) << "the split did not begin";
    close(ready[0]);
    kill(child, signal);

    const int status = StatusOf(child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exited with " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), signal);
    EXPECT_EQ(tmp.List(), std::vector<std::string>{"GROSS.BIN"}) << "pieces are left";
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalStopTest, ::testing::Values(SIGTERM, SIGINT, SIGHUP, SIGQUIT));

TEST(SignalStopOutsideWork, TheSignalsEndTheProgramAsBefore)
{
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        { const TSignalStop during; }
        raise(SIGTERM);
        _exit(0);
    }
    const int status = StatusOf(child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
}

// What a signal does, by when it comes and how the program started: ended by a signal, or an
// exit code.
struct SignalCase {
    const char* what;
    std::function<void()> body;
    int endingSignal; // 0: it exits
    int exitCode = 0;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// SignalCase.
void PrintTo(const SignalCase& c, std::ostream* out) { *out << c.what; }

class SignalRules : public ::testing::TestWithParam<SignalCase> {};

TEST_P(SignalRules, EndTheProgramAsAUnixToolIsEnded)
{
    const SignalCase& c = GetParam();
    const int status = InChild(c.body);
    if (c.endingSignal) {
        ASSERT_TRUE(WIFSIGNALED(status)) << "exited with " << WEXITSTATUS(status);
        EXPECT_EQ(WTERMSIG(status), c.endingSignal);
    } else {
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), c.exitCode);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SignalRules,
    ::testing::Values(
        SignalCase{"a hangup ignored at the start stays ignored",
                   [] {
                       // Set before the guard is made, so that the guard meets a SIGHUP that is
                       // already ignored.
                       signal(SIGHUP, SIG_IGN);
                       const TSignalStop stop;
                       raise(SIGHUP);
                       if (TSignalStop::Stopping())
                           _exit(5);
                   },
                   0},
        SignalCase{"a second interrupt a second later ends the program at once",
                   [] {
                       const TSignalStop stop;
                       raise(SIGINT);
                       // raise returns only after a handler has run in the calling thread, so the
                       // answer can be read at once.
                       if (!TSignalStop::Stopping())
                           _exit(5);
                       // 1100 ms lies just past the second. The next case raises twice without a
                       // pause and expects a single stop.
                       std::this_thread::sleep_for(std::chrono::milliseconds(1100));
                       raise(SIGINT);
                       _exit(6);
                   },
                   SIGINT},
        SignalCase{"a signal delivered twice at once is one stop, which ends the program once the work is done",
                   [] {
                       {
                           // Exit code 5 would mean that the stop was not seen, 6 that the guard's
                           // destructor returned.
                           const TSignalStop stop;
                           raise(SIGTERM);
                           raise(SIGTERM);
                           if (!TSignalStop::Stopping())
                               _exit(5);
                       }
                       _exit(6);
                   },
                   SIGTERM},
        SignalCase{"a signal once the command's work is done leaves its success",
                   [] {
                       const TSignalStop stop;
                       raise(SIGTERM);
                   },
                   0},
        SignalCase{"a signal once the windows' work is done ends them all the same",
                   [] {
                       // The same steps as in the case before, but for Ends: there the child exits
                       // with 0, here it dies by SIGTERM.
                       const TSignalStop stop(TSignalStop::Ends);
                       raise(SIGTERM);
                   },
                   SIGTERM},
        SignalCase{"a file size limit and a closed pipe kill nothing during the work, and do again after",
                   [] {
                       {
                           const TSignalStop stop;
                           raise(SIGXFSZ);
                           raise(SIGPIPE);
                       }
                       raise(SIGPIPE);
                   },
                   SIGPIPE}));

} // namespace
} // namespace brixelon::test
