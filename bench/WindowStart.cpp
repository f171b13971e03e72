// Measures the windows' start: from the exec of brixelon to its first window on the screen
// and to the first drawing in it, against a Qt Widgets hello world, on an X server of its own. Run through ./scripts/bench
// --only window; see usage() for the options.

#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <poll.h>
#include <sched.h>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// A child that neither maps a window nor ends within this has failed.
constexpr auto Patience = std::chrono::seconds(20);

[[noreturn]] void fail(const std::string& what)
{
    throw std::runtime_error(what);
}

[[noreturn]] void failWithErrno(const std::string& what)
{
    fail(what + ": " + std::strerror(errno));
}

struct Options {
    int pairs = 100;
    int mounts = 0; // tmpfs mounts added for the runs, seen by them alone
};

void usage()
{
    std::printf("usage: brixelon_window_bench [--pairs P] [--mounts N]\n"
                "  --pairs P   runs of each program in alternating pairs (default 100)\n"
                "  --mounts N  N more tmpfs mounts while they run, in a mount namespace of this\n"
                "              process's own (needs root)\n");
}

int number(const char* text, int min, int max, const char* option)
{
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || value < min || value > max)
        fail(std::string(option) + " wants a number from " + std::to_string(min) + " to " + std::to_string(max) +
             ", not '" + text + "'");
    return static_cast<int>(value);
}

Options parse(int argc, char** argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "-h" || arg == "--help") {
            usage();
            std::exit(0);
        }
        if (i + 1 >= argc)
            fail("unknown option or missing value: " + arg);
        if (arg == "--pairs")
            options.pairs = number(argv[++i], 1, 10000, "--pairs");
        else if (arg == "--mounts")
            options.mounts = number(argv[++i], 1, 10000, "--mounts");
        else
            fail("unknown option: " + arg);
    }
    return options;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

int allowedCores()
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    return sched_getaffinity(0, sizeof allowed, &allowed) == 0 ? CPU_COUNT(&allowed) : 0;
}

int mountCount()
{
    std::ifstream table("/proc/self/mountinfo");
    int lines = 0;
    for (std::string line; std::getline(table, line);)
        ++lines;
    return lines;
}

pid_t spawn(const std::vector<std::string>& args, char** environment, int keptFd = -1)
{
    std::vector<char*> argv;
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Qt's notes on a missing runtime directory and the like are not the figures.
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    if (keptFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, keptFd, keptFd); // clears its close-on-exec
    pid_t pid = 0;
    const int error = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environment);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0)
        fail("cannot start " + args[0] + ": " + std::strerror(error));
    return pid;
}

// Ends a program started here and waits until it is gone.
void endChild(pid_t pid) noexcept
{
    kill(pid, SIGTERM);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

// Tmpfs mounts in a directory of /tmp, in a mount namespace of this process's own: the
// programs started from here see them, the rest of the machine does not.
class TMounts {
public:
    explicit TMounts(int count)
    {
        if (count == 0)
            return;
        if (unshare(CLONE_NEWNS) != 0)
            failWithErrno("unshare(CLONE_NEWNS), which --mounts needs");
        if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            failWithErrno("making / private");
        char pattern[] = "/tmp/brixelon-mounts-XXXXXX";
        if (!mkdtemp(pattern))
            failWithErrno("mkdtemp in /tmp");
        base_ = pattern;
        for (int n = 0; n < count; ++n) {
            const std::string dir = base_ + "/" + std::to_string(n);
            if (mkdir(dir.c_str(), 0700) != 0)
                failWithErrno("mkdir " + dir);
            dirs_.push_back(dir);
            if (mount("none", dir.c_str(), "tmpfs", 0, "size=64k") != 0)
                failWithErrno("mount -t tmpfs none " + dir);
            mounted_.push_back(dir);
        }
    }
    ~TMounts()
    {
        for (const std::string& dir : mounted_)
            umount2(dir.c_str(), MNT_DETACH);
        for (const std::string& dir : dirs_)
            rmdir(dir.c_str());
        if (!base_.empty())
            rmdir(base_.c_str());
    }
    TMounts(const TMounts&) = delete;
    TMounts& operator=(const TMounts&) = delete;

private:
    std::string base_;
    std::vector<std::string> dirs_;
    std::vector<std::string> mounted_;
};

// An Xvfb of the benchmark's own, on the first free display, which it names.
class TXServer {
public:
    TXServer()
    {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0)
            failWithErrno("pipe");
        pid_ = spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-nolisten", "tcp", "-screen", "0",
                      "1280x1024x24"},
                     environ, fds[1]);
        close(fds[1]);
        std::string number;
        for (char c; read(fds[0], &c, 1) == 1 && c != '\n';)
            number += c;
        close(fds[0]);
        if (number.empty()) {
            endChild(pid_);
            fail("Xvfb did not start");
        }
        display_ = ":" + number;
    }
    ~TXServer() { endChild(pid_); }
    TXServer(const TXServer&) = delete;
    TXServer& operator=(const TXServer&) = delete;

    const std::string& display() const { return display_; }

private:
    pid_t pid_ = 0;
    std::string display_;
};

// When a program's first window appears on the screen and when the program first draws into
// it, as the X server tells its clients: a top-level window is a child of the root, mapped
// when it shows, and the DAMAGE extension reports drawing into a window from when it was
// created, before the program can draw.
class TWindowWatch {
public:
    explicit TWindowWatch(const std::string& display) : connection_(xcb_connect(display.c_str(), nullptr))
    {
        xcb_connection_t* x = connection_.get();
        if (xcb_connection_has_error(x))
            fail("cannot connect to the X server " + display);
        const xcb_query_extension_reply_t* damage = xcb_get_extension_data(x, &xcb_damage_id);
        if (!damage || !damage->present)
            fail("the X server " + display + " has no DAMAGE extension");
        damageNotify_ = damage->first_event + XCB_DAMAGE_NOTIFY;
        std::free(xcb_damage_query_version_reply(x, xcb_damage_query_version(x, 1, 1), nullptr));
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(x)).data;
        const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_generic_error_t* error =
            xcb_request_check(x, xcb_change_window_attributes_checked(x, screen->root, XCB_CW_EVENT_MASK, &mask));
        if (error) {
            std::free(error);
            fail("cannot watch the root window of " + display);
        }
    }

    struct TShown {
        xcb_window_t window = 0;
        Clock::time_point mapped;
        Clock::time_point drawn;
    };

    // The first window mapped from now on, and when it was mapped and first drawn into;
    // fails once `pid` has ended without one.
    TShown nextShown(pid_t pid)
    {
        TShown shown;
        bool drawn = false;
        waitFor(pid, [&](const xcb_generic_event_t* event, Clock::time_point at) {
            const int type = event->response_type & 0x7f;
            if (type == XCB_CREATE_NOTIFY) {
                const auto* created = reinterpret_cast<const xcb_create_notify_event_t*>(event);
                watchDrawing(created->window);
            } else if (type == XCB_MAP_NOTIFY && !shown.window) {
                const auto* mapped = reinterpret_cast<const xcb_map_notify_event_t*>(event);
                if (!mapped->override_redirect)
                    shown = {mapped->window, at, at};
            } else if (type == damageNotify_ && shown.window &&
                       reinterpret_cast<const xcb_damage_notify_event_t*>(event)->drawable == shown.window) {
                shown.drawn = at;
                drawn = true;
            }
            return drawn;
        });
        return shown;
    }

    // Once the X server has taken `window` away: the next run finds the server as it was.
    void waitUntilDestroyed(xcb_window_t window)
    {
        waitFor(0, [&](const xcb_generic_event_t* event, Clock::time_point) {
            return (event->response_type & 0x7f) == XCB_DESTROY_NOTIFY &&
                   reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window == window;
        });
    }

private:
    // A damage object lives as long as its window.
    void watchDrawing(xcb_window_t window)
    {
        xcb_connection_t* x = connection_.get();
        xcb_damage_create(x, xcb_generate_id(x), window, XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
        xcb_flush(x);
    }

    template <typename Wanted>
    void waitFor(pid_t pid, Wanted wanted)
    {
        const Clock::time_point deadline = Clock::now() + Patience;
        pollfd watched{xcb_get_file_descriptor(connection_.get()), POLLIN, 0};
        for (;;) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(connection_.get())) {
                const bool found = wanted(event, Clock::now());
                std::free(event);
                if (found)
                    return;
            }
            if (xcb_connection_has_error(connection_.get()))
                fail("the X server went away");
            int status = 0;
            if (pid > 0 && waitpid(pid, &status, WNOHANG) == pid)
                fail("a program ended (status " + std::to_string(status) + ") before it showed a window");
            if (Clock::now() > deadline)
                fail("no window within " + std::to_string(Patience.count()) + " s");
            poll(&watched, 1, 100);
        }
    }

    struct TDisconnect {
        void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
    };
    std::unique_ptr<xcb_connection_t, TDisconnect> connection_;
    int damageNotify_ = 0;
};

// The environment of the programs timed: this one's, on the benchmark's X server alone.
class TEnvironment {
public:
    explicit TEnvironment(const std::string& display)
    {
        for (char** variable = environ; *variable; ++variable) {
            const std::string entry = *variable;
            const std::string name = entry.substr(0, entry.find('='));
            if (name != "DISPLAY" && name != "WAYLAND_DISPLAY" && name != "WAYLAND_SOCKET" && name != "QT_QPA_PLATFORM")
                entries_.push_back(entry);
        }
        entries_.push_back("DISPLAY=" + display);
        for (std::string& entry : entries_)
            pointers_.push_back(entry.data());
        pointers_.push_back(nullptr);
    }
    char** get() { return pointers_.data(); }

private:
    std::vector<std::string> entries_;
    std::vector<char*> pointers_;
};

struct TProgram {
    std::string name;
    std::string path;
};

struct TTimes {
    double mapped; // seconds from the exec to the first window mapped
    double drawn;  // and to the first drawing into it
};

// From the exec of `program` to the X server's news of its first window, then the program ended.
TTimes timeToWindow(const TProgram& program, TWindowWatch& watch, TEnvironment& environment)
{
    const Clock::time_point start = Clock::now();
    const pid_t pid = spawn({program.path}, environment.get());
    const TWindowWatch::TShown shown = watch.nextShown(pid);
    endChild(pid);
    watch.waitUntilDestroyed(shown.window);
    const auto since = [start](Clock::time_point at) { return std::chrono::duration<double>(at - start).count(); };
    return {since(shown.mapped), since(shown.drawn)};
}

// The median, the least and the most of `values`, each times `scale`, with `decimals`.
void printLine(const std::string& name, const std::vector<double>& values, double scale, int decimals,
               const char* note = "")
{
    std::printf("  %-26s %10.*f %10.*f %10.*f%s\n", name.c_str(), decimals, scale * median(values), decimals,
                scale * *std::min_element(values.begin(), values.end()), decimals,
                scale * *std::max_element(values.begin(), values.end()), note);
}

// Each program's times and the per-pair ratios of brixelon's to the hello world's.
struct TSeries {
    std::vector<double> times[2];
    std::vector<double> ratios;

    void add(double mine, double hello)
    {
        times[0].push_back(mine);
        times[1].push_back(hello);
        ratios.push_back(mine / hello);
    }
};

int run(const Options& options)
{
    const TMounts mounts(options.mounts);
    const TXServer server;
    TWindowWatch watch(server.display());
    TEnvironment environment(server.display());
    const TProgram programs[] = {{"brixelon", BRIXELON_PROGRAM}, {"Qt hello world", HELLO_PROGRAM}};

    std::printf("windows' start: from the exec to the first window mapped and to the first drawing in it,\n"
                "under Xvfb %s, %d runs of each in alternating pairs (+1 warm-up); %d mounts (%d added)\n"
                "cores: %u in the machine, %d this process may use\n\n",
                server.display().c_str(), options.pairs, mountCount(), options.mounts,
                std::thread::hardware_concurrency(), allowedCores());
    std::fflush(stdout);
    TSeries mapped, drawn;
    for (int round = 0; round <= options.pairs; ++round) {
        const int first = round % 2; // neither always meets what the other leaves behind
        TTimes pair[2];
        pair[first] = timeToWindow(programs[first], watch, environment);
        pair[1 - first] = timeToWindow(programs[1 - first], watch, environment);
        if (round == 0) // the first run of each reads its libraries from the disk
            continue;
        mapped.add(pair[0].mapped, pair[1].mapped);
        drawn.add(pair[0].drawn, pair[1].drawn);
    }
    for (const auto& [what, series] : {std::pair{"to the first window mapped", &mapped},
                                       std::pair{"to the first drawing in it", &drawn}}) {
        std::printf("  %-26s %10s %10s %10s   (%s)\n", "program", "median ms", "min ms", "max ms", what);
        for (int k = 0; k < 2; ++k)
            printLine(programs[k].name, series->times[k], 1000, 1);
        printLine("brixelon / hello world", series->ratios, 1, 2, "   (median of per-pair ratios; min, max)\n");
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    try {
        return run(parse(argc, argv));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "brixelon_window_bench: FAILED: %s\n", e.what());
        return 1;
    }
}
