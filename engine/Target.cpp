#include "engine/Target.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string_view>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace brixelon {

namespace {

namespace fs = std::filesystem;

// As many as the kernel follows in one path.
constexpr int MostLinks = 40;
// Often enough that the join starts soon after a reader opens the fifo, seldom enough to cost
// nothing.
constexpr auto ReaderPoll = std::chrono::milliseconds(20);

std::deque<std::string> Components(std::string_view path)
{
    std::deque<std::string> components;
    for (std::size_t start = 0; start < path.size();) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        if (end > start)
            components.emplace_back(path.substr(start, end - start));
        start = end + 1;
    }
    return components;
}

// In a sticky directory that everyone may write to, such as /tmp, a link is followed only when
// it belongs to the follower or to the directory's owner: anybody else could lead the join's
// bytes through it into a file of the follower's choosing, or the follower's own, elsewhere.
void RefuseForeignLink(const struct stat& link, const fs::path& directory, const std::string& targetPath)
{
    if (link.st_uid == geteuid())
        return;
    struct stat parent {};
    if (stat(directory.empty() ? "." : directory.c_str(), &parent) != 0)
        throw EFCreateError(targetPath, errno);
    constexpr mode_t everyonesSticky = S_ISVTX | S_IWOTH;
    if ((parent.st_mode & everyonesSticky) == everyonesSticky && parent.st_uid != link.st_uid)
        throw EFCreateError(targetPath, TCause::ForeignLink);
}

// Whether `directory`, a path made of directories, is where the kernel lists this process's
// own descriptors: /proc/PID/fd, which /proc/self, /dev/fd and /dev/stdout lead to, or a thread's
// /proc/PID/task/TID/fd, which /proc/thread-self leads to.
bool IsOwnDescriptors(const fs::path& directory)
{
    const fs::path own = "/proc/" + std::to_string(getpid());
    const fs::path normal = directory.lexically_normal();
    return normal.filename() == "fd" &&
           (normal.parent_path() == own || normal.parent_path().parent_path() == own / "task");
}

// The number that `name` is, when it is digits only and could be a descriptor's.
std::optional<int> DescriptorNumber(const std::string& name)
{
    constexpr std::size_t MostDigits = 9;
    if (name.empty() || name.size() > MostDigits || name.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    return std::stoi(name);
}

// Where a target's path leads: a file, or one of this process's own descriptors.
struct TLeads {
    std::string path;    // the file, when it leads to none of the descriptors
    int descriptor = -1; // the descriptor, when it does
};

// The path that `targetPath` leads to when every link on the way is followed, as the kernel
// follows them; `targetPath` itself when none is met. The part before the next link is made
// of directories looked at, so that ".." in it may go back lexically. Where the way ends (a
// name that is missing, or a file with more behind it), the rest stays as it stands, to be
// made, or to fail, as it is. A way that ends at one of the process's own descriptors, open
// or not, leads to that descriptor: the kernel's link there would name its file, and not the
// open description, whose offset and O_APPEND a shell's redirection gave.
TLeads FollowLinks(const std::string& targetPath)
{
    fs::path walked = targetPath.starts_with('/') ? "/" : "";
    std::deque<std::string> left = Components(targetPath);
    int links = 0;
    while (!left.empty()) {
        if (left.size() == 1 && IsOwnDescriptors(walked))
            if (const std::optional<int> descriptor = DescriptorNumber(left.front()))
                return {{}, *descriptor};
        const fs::path here = walked / left.front();
        struct stat info {};
        if (lstat(here.c_str(), &info) != 0 || (!S_ISLNK(info.st_mode) && !S_ISDIR(info.st_mode) && left.size() > 1))
            break;
        left.pop_front();
        if (!S_ISLNK(info.st_mode)) {
            walked = here;
            continue;
        }
        if (++links > MostLinks)
            throw EFCreateError(targetPath, ELOOP);
        RefuseForeignLink(info, walked, targetPath);
        std::error_code error;
        const fs::path text = fs::read_symlink(here, error);
        if (error)
            throw EFCreateError(targetPath, error.value());
        if (text.is_absolute())
            walked = "/";
        const std::deque<std::string> more = Components(text.native());
        left.insert(left.begin(), more.begin(), more.end());
    }
    if (links == 0)
        return {targetPath};
    fs::path resolved = walked.lexically_normal();
    if (resolved == ".")
        resolved.clear();
    for (const std::string& name : left)
        resolved /= name;
    return {resolved.native()};
}

bool IsNull(dev_t device)
{
    return major(device) == 1 && minor(device) == 3; // on Linux, whatever its name
}

// The kernel lists its terminal drivers with their device numbers: a major and a minor or a
// range of minors.
bool IsTerminal(dev_t device)
{
    std::ifstream drivers("/proc/tty/drivers");
    for (std::string line; std::getline(drivers, line);) {
        std::istringstream fields(line);
        std::string driver, node, minors;
        unsigned int number = 0;
        if (!(fields >> driver >> node >> number >> minors) || number != major(device))
            continue;
        unsigned int first = 0;
        unsigned int last = 0;
        const int read = std::sscanf(minors.c_str(), "%u-%u", &first, &last);
        if (read >= 1 && minor(device) >= first && minor(device) <= (read == 2 ? last : first))
            return true;
    }
    return false;
}

// A pipe takes bytes as they come, and so do terminals and /dev/null. Any other device would
// take them as its own (a disk's blocks) or do what its opening does (a tape rewinds), so it
// is not even opened.
bool TakesAStream(const struct stat& info)
{
    return S_ISFIFO(info.st_mode) || (S_ISCHR(info.st_mode) && (IsNull(info.st_rdev) || IsTerminal(info.st_rdev)));
}

// Opens `path` once a fifo there has a reader, as a shell's redirection waits for one. (A pipe
// met through /proc, another process's descriptor, opens at once, with or without a reader.)
std::unique_ptr<TFileStream> OpenStream(const std::string& path, const struct stat& info,
                                        const std::function<void()>& waiting)
{
    for (;;) {
        try {
            return std::make_unique<TFileStream>(path, TFileMode::Stream);
        } catch (const EFCreateError& error) {
            if (error.Errno() != ENXIO || !S_ISFIFO(info.st_mode))
                throw;
        }
        if (waiting)
            waiting();
        std::this_thread::sleep_for(ReaderPoll);
    }
}

} // namespace

TTarget ChooseTarget(const std::string& targetPath, const std::function<void()>& waiting)
{
    if (targetPath == "-")
        return {{}, TFileStream::Streaming(STDOUT_FILENO, targetPath)};
    // Such a name would leave a directory, not name a file in it.
    if (targetPath.empty() || targetPath.ends_with('/'))
        throw EFCreateError(targetPath, EISDIR);
    const TLeads leads = FollowLinks(targetPath);
    if (leads.descriptor >= 0)
        return {{}, TFileStream::Streaming(leads.descriptor, targetPath)};
    // What the kernel finds there, also through the links of /proc to other processes'
    // descriptors, whose text names no file for a pipe.
    struct stat info {};
    if (stat(targetPath.c_str(), &info) != 0 || S_ISREG(info.st_mode))
        return {leads.path, nullptr};
    if (S_ISDIR(info.st_mode))
        throw EFCreateError(targetPath, EISDIR);
    if (!TakesAStream(info))
        throw EFCreateError(targetPath, TCause::NoTarget);
    return {{}, OpenStream(targetPath, info, waiting)};
}

} // namespace brixelon
