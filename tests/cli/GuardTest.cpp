// The promise kept where others can get in its way: a second user in a directory that all may
// write to, a stop that comes late, a piece that changes after the set check, and a disk that
// does not keep what it is given. The program runs as a shell runs it; the tools that make these
// moments (setpriv, strace, a file system in user space) are Debian's.

#include "Fixture.h"
#include "Program.h"
#include "Sentences.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <grp.h>
#include <map>
#include <pwd.h>
#include <regex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace brixelon::test {
namespace {

using namespace std::chrono_literals;

// The sentences that these tests are about, as the program will say them.
std::string NotOwnWorkDirectory(const std::string& name)
{
    return "Das Arbeitsverzeichnis " + name + " gehört nicht diesem Benutzer";
}
std::string PieceChangedSinceCheck(const std::string& piece)
{
    return "Teil " + piece + " hat sich seit der Prüfung verändert";
}

// Waits until `ready` says so, looking every few milliseconds, for at most `limit`.
bool Await(const std::function<bool()>& ready, std::chrono::seconds limit = 20s)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!ready()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

// Whether `tool` is a program on the PATH, as a shell finds it.
bool Have(const std::string& tool)
{
    std::istringstream path(getenv("PATH") ? getenv("PATH") : "/usr/bin:/bin");
    for (std::string directory; std::getline(path, directory, ':');)
        if (access((directory + "/" + tool).c_str(), X_OK) == 0)
            return true;
    return false;
}

// The process that `parent` started, as `pgrep -P` finds it; -1 while there is none.
pid_t ChildOf(pid_t parent)
{
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        std::getline(stat, line);
        // pid (comm) state ppid …, where comm may hold anything up to the last ")"
        const std::size_t end = line.rfind(')');
        if (end == std::string::npos)
            continue;
        std::istringstream rest(line.substr(end + 1));
        std::string state;
        pid_t ppid = 0;
        if (rest >> state >> ppid && ppid == parent)
            return std::stoi(name);
    }
    return -1;
}

// What the file at `path` holds; nothing while it is not there, as a log not yet begun.
std::string Text(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> LinesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The pieces of V.BIN with `contents`, in order.
Files PiecesOf(const std::string& contents)
{
    Files pieces;
    int number = 0;
    for (std::size_t at = 0; at == 0 || at < contents.size(); at += Full) {
        char name[16];
        std::snprintf(name, sizeof name, "V.%03d", number++);
        pieces[name] = contents.substr(at, Full);
    }
    return pieces;
}

// Names each row of a table by its `name`.
struct ByName {
    template <typename Row>
    std::string operator()(const ::testing::TestParamInfo<Row>& row) const
    {
        return row.param.name;
    }
};

// Why a test that needs root and the user nobody cannot run here; empty when it can.
std::string WithoutSecondUser()
{
    if (geteuid() != 0)
        return "only root can act as another user";
    if (!getpwnam("nobody") || !getgrnam("nogroup"))
        return "there is no user nobody";
    if (!Have("setpriv"))
        return "setpriv is missing";
    return {};
}

// Runs `script` with sh as the user nobody in `directory`; true when it succeeded.
bool AsNobody(const std::string& directory, const std::string& script)
{
    const Outcome outcome = RunCommand(
        directory, {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "sh", "-ec", script});
    EXPECT_EQ(outcome.status, 0) << script << ": " << outcome.err;
    return outcome.status == 0;
}

// ---- A second user in a directory that all may write to, with the sticky bit, as /tmp ----

// The test's directory made so, root's source V.BIN in it.
class SharedDirectory : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const std::string missing = WithoutSecondUser(); !missing.empty())
            GTEST_SKIP() << missing;
        ASSERT_EQ(chmod(dir_.Dir().c_str(), 01777), 0);
        source_ = dir_.WriteRandom("V.BIN", Full + 1000);
    }

    TempDir dir_;
    std::string source_;
};

struct Intrusion {
    const char* name;
    const char* script; // what nobody does before root's split
};

void PrintTo(const Intrusion& c, std::ostream* out) { *out << c.name; }

class WorkDirectoryOfAnotherUser : public SharedDirectory, public ::testing::WithParamInterface<Intrusion> {};

// Whoever made the hidden work directory could read or change the pieces while they are
// written, or have them written where he likes: the split refuses it and makes no piece.
TEST_P(WorkDirectoryOfAnotherUser, IsRefusedAndNothingIsWrittenIntoIt)
{
    ASSERT_TRUE(AsNobody(dir_.Dir(), GetParam().script));
    const Files before = Read(dir_.Dir());

    const Outcome outcome = RunProgram(dir_.Dir(), {"split", "V.BIN"});

    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.err, Line(said::NotCreated("V.000"), NotOwnWorkDirectory(".V.BIN.split.tmp")));
    EXPECT_TRUE(SameFiles(Read(dir_.Dir()), before));
}

INSTANTIATE_TEST_SUITE_P(
    Intrusions, WorkDirectoryOfAnotherUser,
    ::testing::Values(Intrusion{"OpenToAll", "mkdir .V.BIN.split.tmp && chmod 0777 .V.BIN.split.tmp"},
                      Intrusion{"ClosedToOthers", "mkdir -m 0700 .V.BIN.split.tmp"},
                      Intrusion{"LinkToHisOwn", "mkdir -m 0777 EIGEN && ln -s EIGEN .V.BIN.split.tmp"}),
    ByName());

// ---- The pieces' permissions: no wider than the source's ----

struct Modes {
    const char* name;
    mode_t source;
    int mask; // the umask
    int pieces;
    mode_t expected;
};

void PrintTo(const Modes& c, std::ostream* out) { *out << c.name; }

class PieceModes : public ::testing::TestWithParam<Modes> {};

std::string Octal(mode_t mode)
{
    char text[16];
    std::snprintf(text, sizeof text, "0%03o", static_cast<unsigned>(mode));
    return text;
}

// A source that others may not read gives pieces that they may not read either: its permission
// bits less the umask, as cp gives a copy; a few pieces, or many written by several threads.
TEST_P(PieceModes, AreTheSourcesLessTheUmask)
{
    const Modes& c = GetParam();
    TempDir dir;
    const std::string contents = dir.WriteRandom("V.BIN", (c.pieces - 1) * Full + 1000);
    ASSERT_EQ(chmod(dir.Path("V.BIN").c_str(), c.source), 0);

    const Outcome outcome = RunProgram(dir.Dir(), {"split", "V.BIN"}, Start{.fileModeMask = c.mask});

    ASSERT_EQ(outcome.status, 0) << outcome.err;
    std::map<std::string, std::string> modes;
    std::map<std::string, std::string> expected;
    for (const auto& [name, bytes] : PiecesOf(contents)) {
        struct stat piece {};
        ASSERT_EQ(stat(dir.Path(name).c_str(), &piece), 0) << name;
        modes[name] = Octal(piece.st_mode & 07777);
        expected[name] = Octal(c.expected);
    }
    EXPECT_EQ(modes, expected);
}

INSTANTIATE_TEST_SUITE_P(Modes, PieceModes,
                         ::testing::Values(Modes{"OwnerOnly", 0600, 022, 2, 0600},
                                           Modes{"GroupReads", 0640, 022, 2, 0640},
                                           Modes{"GroupReadsUnderAStrictUmask", 0640, 077, 2, 0600},
                                           Modes{"OwnerOnlyFromThreads", 0600, 022, 8, 0600}),
                         ByName());

// ---- A stop that comes late: while the pieces go to the disk ----

// The syncs that put the pieces on the disk, each held up for 1.5 s when it has been done.
std::vector<std::string> SlowSyncs(const std::string& log)
{
    return {"strace", "-f", "-y", "-o", log, "-e", "trace=syncfs,fdatasync,fsync",
            "-e", "inject=syncfs,fdatasync:delay_exit=1500000"};
}

struct LateStop {
    const char* name;
    int signal;
    int pieces;
};

void PrintTo(const LateStop& c, std::ostream* out) { *out << c.name; }

class LateStopOfASplit : public ::testing::TestWithParam<LateStop> {};

// The signal comes while the last of the pieces' data goes to the disk: the split still stops,
// and the old set stands as it was.
TEST_P(LateStopOfASplit, EndsByTheSignalAndLeavesTheOldSet)
{
    if (!Have("strace"))
        GTEST_SKIP() << "strace is missing";
    const LateStop& c = GetParam();
    TempDir dir;
    TempDir logs;
    Files old;
    for (int number = 0; number < 4; ++number)
        old["V.00" + std::to_string(number)] = dir.WriteRandom("V.00" + std::to_string(number), Full);
    old["V.BIN"] = dir.WriteRandom("V.BIN", (c.pieces - 1) * Full + 1000);
    // A syncfs, or the sync of the last piece: then nothing is left to write.
    char last[32];
    std::snprintf(last, sizeof last, ".split.tmp/%03d>", c.pieces - 1);
    const std::string log = logs.Path("strace.log");
    const auto lastSyncBegun = [&] {
        for (const std::string& line : LinesOf(Text(log)))
            if (line.find("(DELAYED)") != std::string::npos &&
                (line.find("syncfs(") != std::string::npos || line.find(last) != std::string::npos))
                return true;
        return false;
    };

    std::vector<std::string> command = SlowSyncs(log);
    command.insert(command.end(), {BRIXELON_PROGRAM, "split", "V.BIN"});
    bool sent = false;
    const Outcome outcome = RunCommand(dir.Dir(), command, {}, 60s, [&](pid_t strace) {
        pid_t program = -1;
        sent = Await([&] { return lastSyncBegun() && (program = ChildOf(strace)) > 0; }) &&
               kill(program, c.signal) == 0;
    });

    ASSERT_TRUE(sent) << "no sync was seen:\n" << Text(log);
    EXPECT_EQ(outcome.signal, c.signal) << "a calling shell's loop would go on";
    EXPECT_EQ(outcome.status, 128 + c.signal);
    EXPECT_EQ(outcome.err, Line(said::Stopped));
    EXPECT_TRUE(SameFiles(Read(dir.Dir()), old)) << "no new piece, no hidden directory, the old set whole";
}

INSTANTIATE_TEST_SUITE_P(Signals, LateStopOfASplit,
                         ::testing::Values(LateStop{"SigtermAtTheLastPiecesSync", SIGTERM, 3},
                                           LateStop{"SigintAtTheLastPiecesSync", SIGINT, 3},
                                           LateStop{"SigtermAtTheSyncOfAll", SIGTERM, 10},
                                           LateStop{"SigintAtTheSyncOfAll", SIGINT, 10}),
                         ByName());

// A sparse file of 4 GiB: its split runs long enough to be stopped, and costs no disk.
void LaySparse(const TempDir& dir, const std::string& name)
{
    const int fd = open(dir.Path(name).c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, std::int64_t{4} << 30), 0);
    close(fd);
}

struct DoubleStop {
    const char* name;
    bool toTheGroup; // the second as GNU timeout sends it, to the process group
};

void PrintTo(const DoubleStop& c, std::ostream* out) { *out << c.name; }

class TwoSigterms : public ::testing::TestWithParam<DoubleStop> {};

// GNU timeout sends SIGTERM to the program and then to its process group, so that it comes
// twice within a moment: that is one stop, and the clean-up is done whole.
TEST_P(TwoSigterms, AMillisecondApartAreOneStop)
{
    TempDir dir;
    LaySparse(dir, "GROSS.IMG");
    bool sent = false;
    const Outcome outcome =
        RunProgram(dir.Dir(), {"split", "GROSS.IMG"}, Start{.ownProcessGroup = GetParam().toTheGroup}, 60s, [&](pid_t pid) {
            sent = Await([&] { return PiecesBegun(dir, "GROSS.IMG"); }) && kill(pid, SIGTERM) == 0;
            std::this_thread::sleep_for(1ms);
            sent = sent && kill(GetParam().toTheGroup ? -pid : pid, SIGTERM) == 0;
        });

    ASSERT_TRUE(sent) << "the pieces were not begun";
    EXPECT_EQ(outcome.signal, SIGTERM);
    EXPECT_EQ(outcome.status, 128 + SIGTERM);
    EXPECT_EQ(dir.List(), std::vector<std::string>{"GROSS.IMG"}) << "what the stop had to remove";
}

INSTANTIATE_TEST_SUITE_P(Senders, TwoSigterms,
                         ::testing::Values(DoubleStop{"ToTheProgramTwice", false},
                                           DoubleStop{"ToTheProgramThenItsGroup", true}),
                         ByName());

// Ctrl+C reaches the whole job: the loop stops at the file it was splitting, as a shell's loop
// stops for any program that dies by the signal.
TEST(ShellLoop, StopsAtTheFirstFileOnSigint)
{
    TempDir dir;
    LaySparse(dir, "A");
    Lay(dir, {{"B", "bbb"}, {"C", "ccc"}});
    bool sent = false;
    const Outcome outcome =
        RunCommand(dir.Dir(), {"bash", "-c", "for f in A B C; do \"$0\" split \"$f\"; done", BRIXELON_PROGRAM},
                   Start{.ownProcessGroup = true}, 60s, [&](pid_t shell) {
                       sent = Await([&] { return PiecesBegun(dir, "A"); }) && kill(-shell, SIGINT) == 0;
                   });

    ASSERT_TRUE(sent) << "the pieces of A were not begun";
    EXPECT_EQ(outcome.signal, SIGINT) << "the shell went on after the stopped split";
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"A", "B", "C"})) << "A's pieces removed, B and C not split";
}

// ---- A piece that changes between the set check and the copy ----

enum class Change { Replaced, Rewritten };

struct LateChange {
    const char* name;
    Change change;
    bool oldTarget; // T stands before the join
};

void PrintTo(const LateChange& c, std::ostream* out) { *out << c.name; }

class ChangedPiece : public ::testing::TestWithParam<LateChange> {};

// The flock calls in strace's `log` of the join's main thread.
std::vector<std::string> FlockCalls(const std::string& log)
{
    std::vector<std::string> calls;
    for (const std::string& line : LinesOf(Text(log)))
        if (line.starts_with("flock("))
            calls.push_back(line);
    return calls;
}

// The join of C.000 into T, its main thread traced by strace (-y: with the files' paths) into
// `log`, with `tampering` of its calls.
std::vector<std::string> TracedJoin(const std::string& log, const std::vector<std::string>& tampering = {})
{
    std::vector<std::string> command{"strace", "-y", "-o", log, "-e", "trace=flock"};
    command.insert(command.end(), tampering.begin(), tampering.end());
    command.insert(command.end(), {BRIXELON_PROGRAM, "join", "-o", "T", "C.000"});
    return command;
}

// The join checks the set and then copies its pieces. The piece C.001 changes in between, held
// up there by strace at the first flock call after the check has looked at the last piece: the
// join must not write what it did not check.
TEST_P(ChangedPiece, BetweenCheckAndCopyFailsTheJoinAndLeavesTheTarget)
{
    if (!Have("strace"))
        GTEST_SKIP() << "strace is missing";
    const LateChange& c = GetParam();
    TempDir dir;
    TempDir logs;
    Files laid{{"C.000", dir.WriteRandom("C.000", Full)},
               {"C.001", dir.WriteRandom("C.001", Full)},
               {"C.002", dir.WriteRandom("C.002", 1000)}};
    const auto layTarget = [&] {
        std::filesystem::remove(dir.Path("T"));
        if (c.oldTarget)
            dir.Write("T", "alt");
    };
    layTarget();

    const Outcome dry = RunCommand(dir.Dir(), TracedJoin(logs.Path("dry.log")));
    ASSERT_EQ(dry.status, 0) << dry.err;
    const std::vector<std::string> calls = FlockCalls(logs.Path("dry.log"));
    std::size_t checked = 0; // the calls up to the check's look at the last piece
    while (checked < calls.size() && calls[checked].find("/C.002>") == std::string::npos)
        ++checked;
    ASSERT_LT(checked + 1, calls.size()) << "no flock call after the check's look at C.002";
    layTarget();
    if (c.oldTarget)
        laid["T"] = "alt";

    const std::string log = logs.Path("join.log");
    const std::size_t held = checked + 2; // the number of the call after it, counted from 1
    struct stat before {};
    ASSERT_EQ(stat(dir.Path("C.001").c_str(), &before), 0);
    bool changed = false;
    const Outcome outcome = RunCommand(
        dir.Dir(), TracedJoin(log, {"-e", "inject=flock:delay_exit=2000000:when=" + std::to_string(held)}), {}, 60s,
        [&](pid_t) {
            if (!Await([&] { return Text(log).find("(DELAYED)") != std::string::npos; }))
                return;
            if (c.change == Change::Replaced) {
                laid["C.001"] = dir.WriteRandom("neu", 1'000'000);
                changed = rename(dir.Path("neu").c_str(), dir.Path("C.001").c_str()) == 0;
            } else {
                laid["C.001"] = logs.WriteRandom("neu", Full);
                std::fstream piece(dir.Path("C.001"), std::ios::in | std::ios::out | std::ios::binary);
                piece.write(laid["C.001"].data(), static_cast<std::streamsize>(Full));
                piece.close();
                struct stat after {};
                changed = piece && stat(dir.Path("C.001").c_str(), &after) == 0 && after.st_size == Full &&
                          (after.st_mtim.tv_sec != before.st_mtim.tv_sec || after.st_mtim.tv_nsec != before.st_mtim.tv_nsec);
            }
            changed = changed && FlockCalls(log).size() == held; // and the join still held up
        });

    ASSERT_TRUE(changed) << "C.001 was not changed while the join was held up:\n" << Text(log);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_NE(outcome.err.find(PieceChangedSinceCheck("C.001") + "."), std::string::npos) << outcome.err;
    EXPECT_TRUE(SameFiles(Read(dir.Dir()), laid)) << "the target as it was, and nothing hidden left";
}

INSTANTIATE_TEST_SUITE_P(
    Changes, ChangedPiece,
    ::testing::Values(LateChange{"ReplacedByRename", Change::Replaced, false},
                      LateChange{"ReplacedByRenameOverAnOldTarget", Change::Replaced, true},
                      LateChange{"RewrittenInPlace", Change::Rewritten, false},
                      LateChange{"RewrittenInPlaceOverAnOldTarget", Change::Rewritten, true}),
    ByName());

// ---- On the disk, wherever the pieces lie ----

// A file system in user space that passes everything through to a directory, except that,
// with --failing-sync, every fsync and fdatasync of a file fails with EIO, as on a failing disk.
// It has no syncfs of its own: the kernel then reports a sync of the whole file system as done.
const char* const PassthroughScript = R"(import errno, os, sys
try:
    from fusepy import FUSE, FuseOSError, Operations
except ImportError:
    try:
        from fuse import FUSE, FuseOSError, Operations
    except ImportError:
        sys.exit(77)

class Passthrough(Operations):
    def __init__(self, backing, failing):
        self.backing, self.failing = backing, failing
    def _(self, path): return os.path.join(self.backing, path.lstrip('/'))
    def getattr(self, path, fh=None):
        st = os.lstat(self._(path))
        return {k: getattr(st, k) for k in ('st_mode', 'st_nlink', 'st_uid', 'st_gid', 'st_size',
                                            'st_atime', 'st_mtime', 'st_ctime')}
    def statfs(self, path):
        st = os.statvfs(self._(path))
        return {k: getattr(st, k) for k in ('f_bsize', 'f_frsize', 'f_blocks', 'f_bfree', 'f_bavail',
                                            'f_files', 'f_ffree', 'f_namemax')}
    def readdir(self, path, fh): return ['.', '..'] + os.listdir(self._(path))
    def readlink(self, path): return os.readlink(self._(path))
    def mkdir(self, path, mode): os.mkdir(self._(path), mode)
    def rmdir(self, path): os.rmdir(self._(path))
    def unlink(self, path): os.unlink(self._(path))
    def symlink(self, target, source): os.symlink(source, self._(target))
    def rename(self, old, new): os.rename(self._(old), self._(new))
    def link(self, target, source): os.link(self._(source), self._(target))
    def chmod(self, path, mode): os.chmod(self._(path), mode)
    def chown(self, path, uid, gid): os.chown(self._(path), uid, gid)
    def truncate(self, path, length, fh=None): os.truncate(self._(path), length)
    def utimens(self, path, times=None): os.utime(self._(path), times)
    def open(self, path, flags): return os.open(self._(path), flags)
    def create(self, path, mode, fi=None): return os.open(self._(path), os.O_RDWR | os.O_CREAT, mode)
    def read(self, path, size, offset, fh): return os.pread(fh, size, offset)
    def write(self, path, data, offset, fh): return os.pwrite(fh, data, offset)
    def flush(self, path, fh): return 0
    def release(self, path, fh): os.close(fh)
    def fsync(self, path, datasync, fh):
        if self.failing:
            raise FuseOSError(errno.EIO)
        os.fsync(fh)

backing, mountpoint = sys.argv[-2:]
FUSE(Passthrough(backing, '--failing-sync' in sys.argv), mountpoint, foreground=True, big_writes=True)
)";

// The passthrough file system mounted on a directory of its own while it lives, by root: the
// kernel lets no one else mount it without fusermount.
class PassthroughDisk {
public:
    explicit PassthroughDisk(bool failingSync)
    {
        if (geteuid() != 0 || access("/dev/fuse", R_OK | W_OK) != 0) {
            missing_ = "no file system in user space can be mounted here";
            return;
        }
        tools_.Write("passthrough.py", PassthroughScript);
        struct stat unmounted {};
        if (stat(mount_.Dir().c_str(), &unmounted) != 0)
            throw std::runtime_error("cannot look at " + mount_.Dir());
        server_ = StartServer(failingSync);
        AwaitMount(unmounted.st_dev);
    }
    ~PassthroughDisk()
    {
        if (server_ <= 0)
            return;
        if (mounted_)
            RunCommand("/", {"umount", "-l", mount_.Dir()});
        if (!Await([&] { return waitpid(server_, nullptr, WNOHANG) == server_; }, 10s)) {
            kill(server_, SIGKILL);
            waitpid(server_, nullptr, 0);
        }
    }
    PassthroughDisk(const PassthroughDisk&) = delete;
    PassthroughDisk& operator=(const PassthroughDisk&) = delete;

    // Why it cannot be had here; empty where it can.
    const std::string& Missing() const { return missing_; }
    bool Mounted() const { return mounted_; }
    TempDir& Files() { return mount_; }

private:
    pid_t StartServer(bool failingSync)
    {
        // Debian's own Python, which has Debian's modules.
        std::vector<std::string> command{access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3",
                                         tools_.Path("passthrough.py")};
        if (failingSync)
            command.emplace_back("--failing-sync");
        command.push_back(backing_.Dir());
        command.push_back(mount_.Dir());
        const pid_t pid = fork();
        if (pid != 0)
            return pid;
        const int output = open("/dev/null", O_WRONLY);
        const int errors = open(tools_.Path("server.err").c_str(), O_WRONLY | O_CREAT, 0600);
        if (output < 0 || errors < 0 || dup2(output, STDOUT_FILENO) < 0 || dup2(errors, STDERR_FILENO) < 0)
            _exit(126);
        std::vector<char*> argv;
        for (std::string& argument : command)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }

    // Until the mount point shows another file system, or the server has ended: then what it
    // said tells why.
    void AwaitMount(dev_t unmounted)
    {
        int status = 0;
        bool ended = false;
        const bool shown = Await(
            [&] {
                struct stat now {};
                ended = ended || waitpid(server_, &status, WNOHANG) == server_;
                return ended || (stat(mount_.Dir().c_str(), &now) == 0 && now.st_dev != unmounted);
            },
            15s);
        mounted_ = shown && !ended;
        if (!ended)
            return;
        server_ = -1;
        missing_ = WIFEXITED(status) && WEXITSTATUS(status) == 77
                       ? "python3-fusepy is missing"
                       : "the kernel did not mount it: " + Text(tools_.Path("server.err"));
    }

    TempDir tools_;
    TempDir backing_;
    TempDir mount_;
    pid_t server_ = -1;
    bool mounted_ = false;
    std::string missing_;
};

struct Disk {
    const char* name;
    bool failingSync;
    int pieces;
};

void PrintTo(const Disk& c, std::ostream* out) { *out << c.name; }

class SplitOnADisk : public ::testing::TestWithParam<Disk> {};

// Where the disk does not keep the pieces, the split fails and leaves the directory as it was,
// however many pieces there are and however the file system syncs (or fails to sync) as a whole.
TEST_P(SplitOnADisk, SucceedsOnlyWhenThePiecesAreOnIt)
{
    const Disk& c = GetParam();
    PassthroughDisk disk(c.failingSync);
    if (!disk.Missing().empty())
        GTEST_SKIP() << disk.Missing();
    ASSERT_TRUE(disk.Mounted()) << "the file system did not mount in time";
    TempDir& dir = disk.Files();
    const Files before{{"V.000", dir.WriteRandom("V.000", 1000)},
                       {"V.BIN", dir.WriteRandom("V.BIN", (c.pieces - 1) * Full + 1000)}};

    const Outcome outcome = RunProgram(dir.Dir(), {"split", "V.BIN"});

    if (c.failingSync) {
        EXPECT_EQ(outcome.status, 1) << "the pieces were not on the disk";
        EXPECT_TRUE(SameFiles(Read(dir.Dir()), before));
    } else {
        EXPECT_EQ(outcome.status, 0) << outcome.err;
        EXPECT_TRUE(SameFiles(Read(dir.Dir()), Files{{"V.BIN", before.at("V.BIN")}} + PiecesOf(before.at("V.BIN")) +
                                                   Listed(PiecesOf(before.at("V.BIN")))));
    }
}

INSTANTIATE_TEST_SUITE_P(Disks, SplitOnADisk,
                         ::testing::Values(Disk{"KeepingFewPieces", false, 2},
                                           Disk{"KeepingManyPieces", false, 8},
                                           Disk{"FailingFewPieces", true, 2},
                                           Disk{"FailingManyPieces", true, 8}),
                         ByName());

// A system call of strace's log that has returned: its name, the path of its first descriptor
// (strace -y), and its whole line.
struct Call {
    std::string name;
    std::string path;
    std::string text;

    bool Succeeded() const { return text.ends_with(" = 0"); }
};

// With -f, each line begins with its thread's id, bare or as "[pid N]"; a call that another
// thread's interrupts is split into its "<unfinished ...>" and its "<... resumed>" part.
std::vector<Call> CallsOf(const std::string& log)
{
    static const std::regex threadLine(R"(^(?:\[pid +(\d+)\] |(\d+) +)?(.*)$)");
    static const std::regex call(R"(^(\w+)\((?:\d+<([^>]*)>)?.*$)");
    std::map<std::string, std::string> unfinished; // by thread
    std::vector<Call> calls;
    for (const std::string& line : LinesOf(Text(log))) {
        std::smatch parts;
        if (!std::regex_match(line, parts, threadLine))
            continue;
        const std::string thread = parts[1].matched ? parts[1].str() : parts[2].str();
        std::string text = parts[3];
        if (const std::size_t cut = text.find(" <unfinished ...>"); cut != std::string::npos) {
            unfinished[thread] = text.substr(0, cut);
            continue;
        }
        if (const std::size_t resumed = text.find(" resumed>"); text.starts_with("<... ") && resumed != std::string::npos) {
            text = unfinished[thread] + text.substr(resumed + 9);
            unfinished.erase(thread);
        }
        std::smatch match;
        if (std::regex_match(text, match, call))
            calls.push_back({match[1], match[2], text});
    }
    return calls;
}

bool IsSync(const Call& call)
{
    return call.name == "fsync" || call.name == "fdatasync" || call.name == "syncfs";
}

bool IsRename(const Call& call)
{
    return call.name == "rename" || call.name == "renameat" || call.name == "renameat2";
}

class WriteOnlyDirectory : public ::testing::TestWithParam<int> {};

// A user may split in a directory that he may write to but not read (mode 0333; for root every
// directory is readable, so the split runs as nobody): the directory cannot be opened, and the
// pieces and their names must reach the disk all the same, through the pieces' own descriptors.
TEST_P(WriteOnlyDirectory, ThePiecesAndTheirNamesAreSynced)
{
    if (const std::string missing = WithoutSecondUser(); !missing.empty())
        GTEST_SKIP() << missing;
    if (!Have("strace"))
        GTEST_SKIP() << "strace is missing";
    const int pieces = GetParam();
    TempDir dir;
    TempDir logs;
    const std::string contents = dir.WriteRandom("V.BIN", (pieces - 1) * Full + 1000);
    const passwd* nobody = getpwnam("nobody");
    ASSERT_EQ(chown(dir.Path("V.BIN").c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    ASSERT_EQ(chown(dir.Dir().c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    ASSERT_EQ(chmod(dir.Dir().c_str(), 0333), 0);
    const std::string log = logs.Path("strace.log");

    const Outcome outcome =
        RunCommand(dir.Dir(), {"strace", "-f", "-y", "-u", "nobody", "-o", log, "-e",
                               "trace=rename,renameat,renameat2,fsync,fdatasync,syncfs,openat", BRIXELON_PROGRAM,
                               "split", "V.BIN"});

    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_TRUE(SameFiles(Read(dir.Dir()), PiecesOf(contents) + Listed(PiecesOf(contents)) + Files{{"V.BIN", contents}}));
    const std::vector<Call> calls = CallsOf(log);
    const std::string directory = std::filesystem::canonical(dir.Dir()).string(); // as strace -y shows it
    // A sync through a descriptor of the directory or of a file in it, but the source.
    const auto syncHere = [&](const Call& call) {
        return IsSync(call) && call.Succeeded() && call.path != directory + "/V.BIN" &&
               (call.path == directory || call.path.starts_with(directory + "/"));
    };
    std::size_t firstRename = calls.size();
    std::size_t lastRename = calls.size();
    for (std::size_t i = 0; i < calls.size(); ++i)
        if (IsRename(calls[i]) && calls[i].Succeeded()) {
            firstRename = std::min(firstRename, i);
            lastRename = i;
        }
    ASSERT_LT(lastRename, calls.size()) << "no piece was renamed:\n" << Text(log);
    // Before the names: each piece synced, or the whole file system.
    bool syncedAsAWhole = false;
    std::set<std::string> synced;
    for (std::size_t i = 0; i < firstRename; ++i)
        if (syncHere(calls[i])) {
            syncedAsAWhole = syncedAsAWhole || calls[i].name == "syncfs";
            synced.insert(calls[i].path);
        }
    EXPECT_TRUE(syncedAsAWhole || synced.size() >= static_cast<std::size_t>(pieces))
        << "the pieces' data were not all synced before they were named:\n" << Text(log);
    // After the names: the directory's change.
    bool namesSynced = false;
    for (std::size_t i = lastRename + 1; i < calls.size(); ++i)
        namesSynced = namesSynced || syncHere(calls[i]);
    EXPECT_TRUE(namesSynced) << "nothing was synced after the pieces were named:\n" << Text(log);
}

INSTANTIATE_TEST_SUITE_P(Pieces, WriteOnlyDirectory, ::testing::Values(2, 8),
                         [](const auto& row) { return std::to_string(row.param) + "Pieces"; });

} // namespace
} // namespace brixelon::test
