/*
 * Lists, syncs and locks directories, builds the hidden temporary names beside a file, and removes
 * files from several threads. A TDirectory works through one descriptor, opened for reading where
 * that is permitted and otherwise only for finding names; readable_ records which, and without it
 * syncs, listing and locks do nothing. Both ways of listing end in NamesOf, which owns the
 * descriptor it is given. TTemporaryNames fixes its stem once, so that the names Path makes are
 * those Left finds again.
 */
#include "engine/Directory.h"

#include "engine/FileStream.h"
#include "engine/Names.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace brixelon {

namespace {

// Often enough that a waiting split goes on soon after a join has read its set, seldom enough
// to cost nothing.
constexpr auto LockPoll = std::chrono::milliseconds(20);

std::string Shown(const std::string& directory)
{
    return directory.empty() ? "." : directory;
}

// FAT reports the bytes of a name in UTF-16 units; no name in a directory exceeds 255 bytes on
// the file systems that Linux knows.
std::size_t NameMax(const std::string& directory)
{
    // pathconf gives -1 for a failure as well as for no limit; both fall back to NAME_MAX.
    const long limit = pathconf(Shown(directory).c_str(), _PC_NAME_MAX);
    return limit > 0 ? std::min<std::size_t>(static_cast<std::size_t>(limit), NAME_MAX) : NAME_MAX;
}

// FNV-1a: a short mark that tells two long names apart.
std::string Mark(const std::string& name)
{
    std::uint32_t hash = 2166136261u;
    for (const char c : name)
        hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    char mark[16];
    // Padded to eight digits, so a mark is 9 bytes whatever the hash.
    std::snprintf(mark, sizeof mark, "~%08x", hash);
    return mark;
}

struct CloseDirectory {
    void operator()(DIR* directory) const { closedir(directory); }
};

// The names in the directory open as `fd`, which this takes over, read from its start.
std::vector<std::string> NamesOf(int fd, const std::string& shown)
{
    const std::unique_ptr<DIR, CloseDirectory> listing(fdopendir(fd));
    if (!listing) {
        // fdopendir takes the descriptor over only when it succeeds, so here it is still ours to
        // close; errno is kept first because close may change it.
        const int error = errno;
        close(fd);
        throw EFOpenError(shown, error);
    }
    // A duplicated descriptor shares its read position with the original, so a second listing of
    // one TDirectory would otherwise start where the first ended.
    rewinddir(listing.get());
    std::vector<std::string> names;
    for (;;) {
        // readdir returns null both at the end and on failure; only an errno cleared beforehand
        // tells them apart.
        errno = 0;
        const dirent* entry = readdir(listing.get());
        if (!entry) {
            if (errno != 0)
                throw EReadError(shown, errno);
            return names;
        }
        names.emplace_back(entry->d_name);
    }
}

} // namespace

std::vector<std::string> DirectoryNames(const std::string& path)
{
    const int fd = open(Shown(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        throw EFOpenError(Shown(path), errno);
    return NamesOf(fd, Shown(path));
}

TDirectory::TDirectory(const std::string& path)
    : path_(path), fd_(open(Shown(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)), readable_(fd_ >= 0)
{
    // readable_ was settled by the first open and stays false when this one succeeds.
    if (fd_ < 0 && errno == EACCES)
        fd_ = open(Shown(path).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0)
        throw EFOpenError(Shown(path), errno);
}

TDirectory::~TDirectory()
{
    if (fd_ >= 0)
        close(fd_);
}

void TDirectory::Sync() const
{
    // Some file systems (FUSE ones among them) keep no directory of their own to sync.
    if (readable_ && fsync(fd_) != 0 && errno != EINVAL && errno != ENOSYS)
        throw EWriteError(Shown(path_), errno);
}

void TDirectory::SyncFileSystem() const
{
    if (readable_ && syncfs(fd_) != 0)
        throw EWriteError(Shown(path_), errno);
}

std::vector<std::string> TDirectory::Names() const
{
    if (!readable_)
        return {};
    const int own = fcntl(fd_, F_DUPFD_CLOEXEC, 0); // closedir closes what it reads
    if (own < 0)
        throw EFOpenError(Shown(path_), errno);
    return NamesOf(own, Shown(path_));
}

void TDirectory::Lock(TLock kind, const std::function<void()>& waiting)
{
    if (!readable_)
        return;
    // Non-blocking, so that the loop can call `waiting` between attempts; if that throws, the wait
    // ends without the lock.
    const int operation = (kind == Exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB;
    while (flock(fd_, operation) != 0) {
        // A file system without locks (some network ones) is worked in without.
        if (errno != EWOULDBLOCK && errno != EINTR)
            return;
        if (waiting)
            waiting();
        std::this_thread::sleep_for(LockPoll);
    }
}

bool TDirectory::IgnoresCase(const std::string& name) const
{
    const std::string other = OtherAsciiCase(name);
    struct stat asNamed {};
    struct stat asOther {};
    // Links are not followed, or a link "A" to a file "a" would pass for the same entry. A name
    // that has no other case gives false.
    return other != name && fstatat(fd_, name.c_str(), &asNamed, AT_SYMLINK_NOFOLLOW) == 0 &&
           fstatat(fd_, other.c_str(), &asOther, AT_SYMLINK_NOFOLLOW) == 0 && asNamed.st_dev == asOther.st_dev &&
           asNamed.st_ino == asOther.st_ino;
}

void TDirectory::Unlock() const
{
    if (readable_)
        flock(fd_, LOCK_UN);
}

namespace {

constexpr std::string_view TemporarySuffix = ".tmp";

} // namespace

TTemporaryNames::TTemporaryNames(const std::string& path, std::size_t longestMark)
    : directory_(path.substr(0, path.rfind('/') + 1))
{
    // Without a slash rfind gives npos, and npos + 1 is 0: the directory is empty and the whole
    // path is the name.
    const std::string name = path.substr(directory_.size());
    const std::size_t reserve = 1 + 1 + longestMark + TemporarySuffix.size(); // "." name "." mark ".tmp"
    // With a limit of 255 and marks of up to 3 bytes, 9 are reserved and 246 remain. A name of 250
    // bytes then keeps its first 237, followed by the 9 of its hash mark. The inner min keeps the
    // unsigned difference from wrapping.
    const std::size_t room = NameMax(directory_) - std::min(NameMax(directory_), reserve);
    // Built up a character at a time: GCC 12 warns wrongly of "." + name, and of = ".".
    stem_.push_back('.');
    if (name.size() <= room) {
        stem_ += name;
    } else {
        const std::string mark = Mark(name);
        stem_ += name.substr(0, room - std::min(room, mark.size()));
        stem_ += mark;
    }
    stem_ += '.';
}

std::string TTemporaryNames::Path(std::string_view mark) const
{
    std::string path = directory_ + stem_;
    path += mark;
    path += TemporarySuffix;
    return path;
}

std::vector<std::string> TTemporaryNames::Left(const std::vector<std::string>& listed,
                                               const std::function<bool(std::string_view)>& isMark) const
{
    std::vector<std::string> left;
    for (const std::string& name : listed) {
        const std::string_view candidate(name);
        // The size must exceed stem and suffix together, so the mark is never empty and the two
        // cannot share a dot: with the stem ".a.", ".a.7.tmp" yields "7", while ".a.tmp" passes
        // both other tests and would make the length below wrap.
        if (candidate.size() > stem_.size() + TemporarySuffix.size() && candidate.starts_with(stem_) &&
            candidate.ends_with(TemporarySuffix) &&
            isMark(candidate.substr(stem_.size(), candidate.size() - stem_.size() - TemporarySuffix.size())))
            left.push_back(directory_ + name);
    }
    return left;
}

void RemoveFiles(const std::vector<std::string>& paths, int threads)
{
    RemoveFilesAt(AT_FDCWD, paths, {}, threads);
}

void RemoveFilesAt(int directory, const std::vector<std::string>& paths, const std::string& shownDirectory,
                   int threads)
{
    std::atomic<std::size_t> next{0};
    std::mutex mutex;
    std::string failedPath;
    int failedError = 0;
    const auto remove = [&] {
        // The shared counter hands each index to one thread alone. A failure does not stop the
        // rest; the first one recorded is reported at the end.
        for (std::size_t i; (i = next++) < paths.size();) {
            if (unlinkat(directory, paths[i].c_str(), 0) == 0 || errno == ENOENT)
                continue;
            const int error = errno;
            const std::lock_guard lock(mutex);
            if (failedPath.empty()) {
                failedPath = shownDirectory + paths[i];
                failedError = error;
            }
        }
    };
    std::vector<std::jthread> helpers;
    // The calling thread works too, so 8 threads and 5 paths give min(7, 2) = 2 helpers, and a
    // single path none.
    const std::size_t helping = std::min<std::size_t>(static_cast<std::size_t>(std::max(threads, 1)) - 1, paths.size() / 2);
    try {
        for (std::size_t i = 0; i < helping; ++i)
            helpers.emplace_back(remove);
    } catch (const std::system_error&) {
        // With fewer threads it only takes longer.
    }
    remove();
    // Destroying the helpers joins them; after that the failure can be read without the mutex.
    helpers.clear();
    if (!failedPath.empty())
        throw EDeleteError(failedPath, failedError);
}

} // namespace brixelon
