#pragma once

#include <QMargins>
#include <QWindow>

#include <cstdint>

struct xcb_connection_t;

namespace brixelon::ui {

// What the windows need of the X server beyond Qt: close requests and frames.

// The program's connection to the X server; null on another platform.
xcb_connection_t* xConnection();
// The atom of `name` on that connection.
std::uint32_t xAtom(const char* name);
// The frame that a window manager put round `window`, from its _NET_FRAME_EXTENTS; none
// while there is no frame.
QMargins xFrameExtents(WId window);
// Whether the display that DISPLAY names takes a client, before Qt tries and aborts.
bool xDisplayAnswers();
// Asks the window manager, in the window's Motif hints, for exactly the frame that works: the
// buttons and the window menu that its flags give it, and moving; resizing and maximising
// only where its size is not fixed, which Qt does not heed.
void xAskForFrame(const QWindow* window);

} // namespace brixelon::ui
