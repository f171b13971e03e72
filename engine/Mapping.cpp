/*
 * Maps part of a file into memory and runs a callback over such bytes so that a SIGBUS becomes an
 * exception. TouchMapped installs the process-wide handler once, then leaves its jump point in a
 * thread-local pointer, which Caught follows back on the same thread.
 */
#include "engine/Mapping.h"

#include "engine/FileStream.h"

#include <cerrno>
#include <csetjmp>
#include <csignal>
#include <mutex>
#include <sys/mman.h>
#include <unistd.h>

namespace brixelon {

namespace {

// Where the thread that touches a mapping goes back to when the touch meets a SIGBUS.
thread_local sigjmp_buf* touching = nullptr;
struct sigaction before {};

void Caught(int signal, siginfo_t* info, void* context)
{
    // Null outside TouchMapped, so a SIGBUS met elsewhere goes to the earlier action.
    if (touching)
        siglongjmp(*touching, 1);
    // Not in a touch: the program's own fault, which ends it as it would have.
    if (before.sa_flags & SA_SIGINFO)
        before.sa_sigaction(signal, info, context);
    sigaction(SIGBUS, &before, nullptr);
    raise(signal);
}

void CatchOnce()
{
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction catching {};
        catching.sa_sigaction = Caught;
        // SA_NODEFER keeps SIGBUS unblocked in the handler, so the raise in Caught takes effect at
        // once.
        catching.sa_flags = SA_SIGINFO | SA_NODEFER;
        sigemptyset(&catching.sa_mask);
        if (sigaction(SIGBUS, &catching, &before) != 0)
            throw EWriteError("SIGBUS", errno);
    });
}

} // namespace

TMappedWindow::TMappedWindow(int fd, std::int64_t offset, std::int64_t length, const std::string& shownPath)
{
    const std::int64_t page = sysconf(_SC_PAGESIZE);
    // mmap needs a page-aligned offset: with 4096-byte pages, offset 10000 and length 100 map 1908
    // bytes from 8192.
    first_ = offset / page * page;
    length_ = static_cast<std::size_t>(offset + length - first_);
    void* mapped = mmap(nullptr, length_, PROT_READ | PROT_WRITE, MAP_SHARED, fd, first_);
    if (mapped == MAP_FAILED)
        throw EWriteError(shownPath, errno);
    start_ = static_cast<char*>(mapped);
}

TMappedWindow::~TMappedWindow()
{
    munmap(start_, length_);
}

void TouchMapped(void (*touch)(void* context, const char* bytes, std::size_t length), void* context,
                 const char* bytes, std::size_t length, const std::string& shownPath)
{
    CatchOnce();
    sigjmp_buf back;
    // Returns 0 at first, and 1 when Caught jumps back.
    if (sigsetjmp(back, 1) != 0) {
        touching = nullptr;
        throw EWriteError(shownPath, EIO);
    }
    touching = &back;
    touch(context, bytes, length);
    touching = nullptr;
}

} // namespace brixelon
