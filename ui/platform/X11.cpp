/*
 * Speaks to the X server through xcb, on Qt's own connection for atoms and window frames and on a
 * separate one for the test made before Qt connects. xFrameExtents gets its atom from xAtom; both
 * wait for the server's reply, so neither is free to call often.
 */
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
