/*
 * Gives the engine's tests their surroundings: throwaway directories, small mounted file systems,
 * processes that hold locks or run under limits, and functions that build or read back contents.
 * The two disk classes mount over a TempDir's directory and unmount in their destructor, which
 * runs before that member deletes the directory. LockHolder and RunWithFileSizeLimit fork a child
 * that answers through a pipe. A directory, pipe or fork that fails throws; a disk that cannot be
 * mounted only leaves mounted_ false.
 */
#include "Fixture.h"

#include "engine/Checksums.h"

#include "engine/FileStream.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <stdexcept>
#include <tuple>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace brixelon::test {

TempDir::TempDir()
{
    // mkdtemp rewrites the six X in place, so pattern holds the real name only after the call. The
    // slash added then lets Path join names by plain concatenation and IsMountPoint append "..".
    std::string pattern = (fs::temp_directory_path() / "brixelon-engine-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp: " + std::string(std::strerror(errno)));
    dir_ = pattern + "/";
}

TempDir::~TempDir()
{
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
}

SmallDisk::SmallDisk(std::int64_t bytes)
{
    const std::string options = "size=" + std::to_string(bytes);
    mounted_ = mount("tmpfs", dir_.Dir().c_str(), "tmpfs", 0, options.c_str()) == 0;
}

SmallDisk::~SmallDisk()
{
    // MNT_DETACH takes the mount away even while a file on it is open; a directory still mounted
    // on could not be deleted.
    if (mounted_)
        umount2(dir_.Dir().c_str(), MNT_DETACH);
}

namespace {

// Runs a shell command quietly; its standard output on success.
std::optional<std::string> Ran(const std::string& command)
{
    FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
    if (!pipe)
        return std::nullopt;
    std::string output;
    char chunk[256];
    for (std::size_t got; (got = fread(chunk, 1, sizeof chunk, pipe)) > 0;)
        output.append(chunk, got);
    if (pclose(pipe) != 0)
        return std::nullopt;
    return output;
}

// Expects the trailing slash, as ".." is appended directly. A mounted file system has a device
// number of its own, so a directory that differs from its parent is a mount point; a failed stat
// counts as none.
bool IsMountPoint(const std::string& directory)
{
    struct stat own {}, above {};
    return stat(directory.c_str(), &own) == 0 && stat((directory + "..").c_str(), &above) == 0 &&
           own.st_dev != above.st_dev;
}

} // namespace

CaseBlindDisk::CaseBlindDisk(Kind kind)
{
    // The image lies in a directory of its own, because a mount on dir_ would cover it there.
    const std::string image = image_.Path("disk.img");
    const int fd = open(image.c_str(), O_WRONLY | O_CREAT, 0600);
    const bool made = fd >= 0 && ftruncate(fd, 32 << 20) == 0;
    if (fd >= 0)
        close(fd);
    if (!made)
        return;
    if (kind == Fat)
        mounted_ = Ran("mkfs.vfat " + image) && Mount("vfat", "fusefat -o rw+ " + image + " " + dir_.Dir());
    else
        mounted_ = Ran("mkfs.exfat " + image) && Mount("exfat", "");
}

// The kernel's driver first; a driver in user space where the kernel has none. exFAT's wants
// a block device, so its image is given one.
bool CaseBlindDisk::Mount(const std::string& kernelType, const std::string& userSpace)
{
    const std::string image = image_.Path("disk.img");
    if (Ran("mount -t " + kernelType + " -o loop " + image + " " + dir_.Dir()) && IsMountPoint(dir_.Dir()))
        return true;
    std::string command = userSpace;
    if (command.empty()) {
        const auto device = Ran("losetup -f --show " + image);
        if (!device)
            return false;
        // losetup prints the device's name and a newline, which is cut off. The name is stored
        // before the mount is tried, so the destructor detaches the device even if the mount
        // fails.
        loopDevice_ = device->substr(0, device->find('\n'));
        command = "mount.exfat-fuse " + loopDevice_ + " " + dir_.Dir();
    }
    return Ran(command + " >/dev/null") && IsMountPoint(dir_.Dir());
}

CaseBlindDisk::~CaseBlindDisk()
{
    // Asks the file system rather than mounted_, so a mount whose command reported failure is
    // taken down too. The loop device is in use until then, so it goes second.
    if (IsMountPoint(dir_.Dir()))
        umount2(dir_.Dir().c_str(), MNT_DETACH);
    if (!loopDevice_.empty())
        Ran("losetup -d " + loopDevice_);
}

std::string TempDir::WriteRandom(const std::string& name, std::int64_t size)
{
    // A seed of its own per file, so that no two files (and no two pieces) are alike.
    static std::uint64_t seed = 1;
    std::mt19937_64 random(seed++);
    std::string contents(static_cast<std::size_t>(size), '\0');
    std::size_t i = 0;
    // Whole words of 8 bytes first, then the rest one at a time: 20 bytes take two words and four
    // single draws. Size 0 draws nothing and writes an empty file.
    for (; i + 8 <= contents.size(); i += 8) {
        const std::uint64_t word = random();
        std::memcpy(contents.data() + i, &word, 8);
    }
    for (; i < contents.size(); ++i)
        contents[i] = static_cast<char>(random());
    Write(name, contents);
    return contents;
}

void TempDir::Write(const std::string& name, const std::string& contents)
{
    std::ofstream out(Path(name), std::ios::binary | std::ios::trunc);
    out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
    if (!out)
        throw std::runtime_error("cannot write " + Path(name));
}

std::string Piece(int number)
{
    char name[32];
    // Three digits are a minimum, not a limit: 7 gives ARCHIV.007 and 1000 gives ARCHIV.1000.
    std::snprintf(name, sizeof name, "ARCHIV.%03d", number);
    return name;
}

std::vector<std::string> Sorted(std::vector<std::string> names)
{
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> List(const std::string& directory)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory))
        names.push_back(entry.path().filename().string());
    return Sorted(std::move(names));
}

std::map<std::string, std::string> Listed(const std::map<std::string, std::string>& pieces)
{
    std::vector<std::string> names;
    for (const auto& [name, contents] : pieces)
        names.push_back(name);
    // As a split writes them: by number, 1000 after 999.
    const auto key = [](const std::string& name) {
        // The middle part is the length from the last dot on, so ARCHIV.999 (4) comes before
        // ARCHIV.1000 (5), while plain text order would put 1000 first.
        const std::size_t dot = name.rfind('.');
        return std::tuple(name.substr(0, dot), name.size() - dot, name);
    };
    std::sort(names.begin(), names.end(), [&](const std::string& a, const std::string& b) { return key(a) < key(b); });
    std::map<std::string, std::string> lists;
    for (const std::string& name : names) {
        const std::size_t slash = name.rfind('/') + 1;
        TSha256 hash;
        hash.Update(pieces.at(name).data(), pieces.at(name).size());
        lists[name.substr(0, slash) + "SHA256SUMS"] += Hex(hash.Digest()) + "  " + name.substr(slash) + "\n";
    }
    return lists;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::map<std::string, std::string> Contents(const TempDir& dir)
{
    std::map<std::string, std::string> contents;
    for (const std::string& name : dir.List())
        contents[name] = fs::is_directory(fs::symlink_status(dir.Path(name))) ? "/" : ReadFile(dir.Path(name));
    return contents;
}

bool Exists(const std::string& path)
{
    struct stat info {};
    return lstat(path.c_str(), &info) == 0;
}

std::int64_t FileSize(const std::string& path)
{
    struct stat info {};
    if (stat(path.c_str(), &info) != 0)
        return -1;
    return info.st_size;
}

bool IsReleased(const std::string& path)
{
    try {
        // Any stream error gives false, a missing file's included, so false means "held" only for
        // a file known to exist. The stream is gone again before the caller sees the result.
        TFileStream stream(path, TFileMode::OpenRead);
        return true;
    } catch (const EStreamError&) {
        return false;
    }
}

LockHolder::LockHolder(const std::string& path)
{
    int ready[2];
    if (pipe(ready) != 0)
        throw std::runtime_error("pipe");
    pid_ = fork();
    if (pid_ < 0)
        throw std::runtime_error("fork");
    if (pid_ == 0) {
        close(ready[0]);
        const int fd = open(path.c_str(), O_RDONLY);
        // flock without LOCK_NB waits, so a path already locked elsewhere would block the child,
        // and the constructor with it, until that lock goes.
        const char status = fd >= 0 && flock(fd, LOCK_EX) == 0 ? 'y' : 'n';
        (void)!write(ready[1], &status, 1);
        for (;;)
            pause();
    }
    // With the parent's own write end closed, a child that dies early ends the read with 0 instead
    // of leaving it waiting.
    close(ready[1]);
    char status = 'n';
    const bool told = read(ready[0], &status, 1) == 1;
    close(ready[0]);
    // The destructor does not run for a constructor that throws, so the child must be ended here.
    if (!told || status != 'y') {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
        throw std::runtime_error("the other process could not lock " + path);
    }
}

LockHolder::~LockHolder()
{
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
}

ChildOutcome RunWithFileSizeLimit(std::int64_t limit, const std::function<void()>& call)
{
    int report[2];
    if (pipe(report) != 0)
        throw std::runtime_error("pipe");
    const pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork");
    if (pid == 0) {
        close(report[0]);
        // Going past the limit raises SIGXFSZ, which kills by default; once ignored, the write
        // fails with EFBIG and can be reported. The limit counts for files, so the report still
        // passes through the pipe.
        signal(SIGXFSZ, SIG_IGN);
        const rlimit size{static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
        setrlimit(RLIMIT_FSIZE, &size);
        int code = ChildOutcome::Returned;
        std::string message, path;
        int errorNumber = 0;
        try {
            call();
        } catch (const EStreamError& error) {
            code = dynamic_cast<const EWriteError*>(&error) ? ChildOutcome::WriteError : ChildOutcome::OtherStreamError;
            message = error.what();
            path = error.Path();
            errorNumber = error.Errno();
        } catch (const std::exception& error) {
            code = ChildOutcome::OtherException;
            message = error.what();
        }
        // errno, path and message, each ended by a NUL, which none of them holds.
        const std::string sent = std::to_string(errorNumber) + '\0' + path + '\0' + message + '\0';
        (void)!write(report[1], sent.data(), sent.size());
        _exit(code); // no test framework teardown in the child
    }
    close(report[1]);
    std::string received;
    char chunk[512];
    // Drained before waitpid, so a report larger than the pipe's buffer cannot leave the child
    // stuck writing. The loop can end only because the parent's write end is closed above.
    for (ssize_t got; (got = read(report[0], chunk, sizeof chunk)) > 0;)
        received.append(chunk, static_cast<std::size_t>(got));
    close(report[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    std::vector<std::string> fields;
    for (std::size_t from = 0, end; (end = received.find('\0', from)) != std::string::npos; from = end + 1)
        fields.push_back(received.substr(from, end - from));
    if (!WIFEXITED(status) || WEXITSTATUS(status) > ChildOutcome::OtherException || fields.size() != 3)
        return {ChildOutcome::Died, received, {}, 0};
    return {static_cast<ChildOutcome::Kind>(WEXITSTATUS(status)), fields[2], fields[1], std::stoi(fields[0])};
}

// A failed EXPECT inside body is recorded only in the child's copy of memory, so body must signal
// failure by throwing or by its exit code.
int InChild(const std::function<void()>& body)
{
    const pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork");
    if (pid == 0) {
        const rlimit noCore{0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        try {
            body();
        } catch (...) {
            _exit(3);
        }
        _exit(0); // no test framework teardown in the child
    }
    int status = 0;
    pid_t ended = 0;
    // 3000 polls 10 ms apart make 30 seconds. waitpid gives 0 while the child runs and its pid
    // once it has ended, so ended is still 0 only after a timeout.
    for (int i = 0; i < 3000 && (ended = waitpid(pid, &status, WNOHANG)) == 0; ++i)
        usleep(10'000);
    if (ended == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        ADD_FAILURE() << "the child did not end";
    }
    // The raw wait status, not the exit code: 0 means exit code 0, but exit code 3 arrives as 768
    // on Linux and needs WEXITSTATUS.
    return status;
}

} // namespace brixelon::test
