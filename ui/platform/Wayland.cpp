/*
 * Tests by a trial connection whether a Wayland compositor is listening. The socket's path is
 * built from the environment, connected to once and closed again, with nothing sent.
 */
#include "ui/platform/Wayland.h"

#include <QByteArray>
#include <QtGlobal>

#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace brixelon::ui {

namespace {

// As the Wayland library finds it: a name without a "/" lies in XDG_RUNTIME_DIR.
QByteArray socketPath()
{
    const QByteArray display = qgetenv("WAYLAND_DISPLAY");
    if (display.isEmpty() || display.startsWith('/'))
        return display;
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    return runtime.isEmpty() ? QByteArray() : runtime + '/' + display;
}

} // namespace

bool waylandDisplayAnswers()
{
    if (!qEnvironmentVariableIsEmpty("WAYLAND_SOCKET")) // a connection handed down, already made
        return true;
    const QByteArray path = socketPath();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The >= keeps one byte free for the closing zero, which the zeroed address already holds.
    if (path.isEmpty() || static_cast<std::size_t>(path.size()) >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
    const int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (probe < 0)
        return false;
    // A socket file left behind by a compositor that has ended refuses the connection, so finding
    // the file would not be enough.
    const bool answers = connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    close(probe);
    return answers;
}

} // namespace brixelon::ui
