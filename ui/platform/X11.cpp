#include "ui/platform/X11.h"

#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace brixelon::ui {

xcb_connection_t* xConnection()
{
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

std::uint32_t xAtom(const char* name)
{
    xcb_connection_t* connection = xConnection();
    const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    std::uint32_t atom = XCB_ATOM_NONE;
    if (reply)
        atom = reply->atom;
    // The caller owns an xcb reply; free() accepts the null of a failed request.
    std::free(reply);
    return atom;
}

QMargins xFrameExtents(WId window)
{
    xcb_connection_t* connection = xConnection();
    const xcb_get_property_cookie_t cookie =
        xcb_get_property(connection, 0, static_cast<xcb_window_t>(window), xAtom("_NET_FRAME_EXTENTS"), XCB_ATOM_CARDINAL, 0, 4);
    xcb_get_property_reply_t* reply = xcb_get_property_reply(connection, cookie, nullptr);
    QMargins frame;
    // Four 32-bit numbers make 16 bytes; a property that is not set has format 0 and leaves the
    // margins zero.
    if (reply && reply->format == 32 && xcb_get_property_value_length(reply) == 16) {
        const auto* extents = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
        const auto side = [&](int at) { return static_cast<int>(extents[at]); };
        // Extents 1, 2, 30, 4 become QMargins(1, 30, 2, 4), in its order of left, top, right,
        // bottom.
        frame = QMargins(side(0), side(2), side(1), side(3)); // given as left, right, top, bottom
    }
    std::free(reply);
    return frame;
}

namespace {

// The Motif window manager hints, as window managers read them from _MOTIF_WM_HINTS.
enum : std::uint32_t {
    HintFunctions = 1,
    HintDecorations = 2,
    FunctionResize = 2,
    FunctionMove = 4,
    FunctionMinimise = 8,
    FunctionMaximise = 16,
    FunctionClose = 32,
    DecorBorder = 2,
    DecorResizeHandle = 4,
    DecorTitle = 8,
    DecorMenu = 16,
    DecorMinimise = 32,
    DecorMaximise = 64,
};

} // namespace

void xAskForFrame(const QWindow* window)
{
    Qt::WindowFlags flags = window->flags();
    const bool customised = flags.testFlag(Qt::CustomizeWindowHint);
    // A frameless window, or one without a title bar, keeps what Qt asked for.
    if (flags.testFlag(Qt::FramelessWindowHint) || (customised && !flags.testFlag(Qt::WindowTitleHint)))
        return;
    // Qt gives a window of its own kind all buttons unless told which.
    const Qt::WindowFlags buttons =
        Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint;
    if (window->type() == Qt::Window && !customised && !(flags & buttons))
        flags |= buttons;
    const bool resizable = window->minimumSize() != window->maximumSize();
    std::uint32_t functions = FunctionMove;
    std::uint32_t decorations = DecorBorder | DecorTitle;
    if (resizable) {
        functions |= FunctionResize;
        decorations |= DecorResizeHandle;
    }
    if (flags.testFlag(Qt::WindowSystemMenuHint))
        decorations |= DecorMenu;
    if (flags.testFlag(Qt::WindowMinimizeButtonHint)) {
        functions |= FunctionMinimise;
        decorations |= DecorMinimise;
    }
    if (flags.testFlag(Qt::WindowMaximizeButtonHint) && resizable) {
        functions |= FunctionMaximise;
        decorations |= DecorMaximise;
    }
    if (flags.testFlag(Qt::WindowCloseButtonHint))
        functions |= FunctionClose;
    const std::uint32_t hints[5] = {HintFunctions | HintDecorations, functions, decorations, 0, 0};
    const xcb_atom_t atom = xAtom("_MOTIF_WM_HINTS");
    xcb_change_property(xConnection(), XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(window->winId()), atom, atom,
                        32, 5, hints);
}

bool xDisplayAnswers()
{
    // Kept open until the program ends: an X server that loses its last client starts
    // afresh and turns away whoever connects in that moment, Qt included.
    struct Disconnect {
        void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
    };
    static const std::unique_ptr<xcb_connection_t, Disconnect> probe(xcb_connect(nullptr, nullptr));
    // xcb_connect() returns an object even on failure, so the error is asked of it instead of
    // testing for null.
    return xcb_connection_has_error(probe.get()) == 0;
}

} // namespace brixelon::ui
