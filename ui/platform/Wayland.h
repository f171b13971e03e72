#pragma once

namespace brixelon::ui {

// Whether the Wayland display that WAYLAND_DISPLAY (or WAYLAND_SOCKET; wayland-0 when neither
// is set) names takes a client, before Qt tries and aborts: a session's variables may outlive
// its compositor.
bool waylandDisplayAnswers();

} // namespace brixelon::ui
