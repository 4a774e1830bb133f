// X11 window properties that Qt offers no flag for, and the X11 helpers of
// the Qt adapters.
#pragma once

#include <xcb/xcb.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>

class QWidget;

namespace zest {

// Qt's own connection to the X server; null when the session is not X11.
xcb_connection_t* QtXcbConnection();

// Interns the names with one round trip: every request is sent before the
// first reply is awaited. XCB_ATOM_NONE for a name the server refused.
template <size_t N>
std::array<xcb_atom_t, N> Atoms(xcb_connection_t* connection, const char* const (&names)[N]) {
    std::array<xcb_intern_atom_cookie_t, N> cookies;
    for (size_t i = 0; i < N; ++i)
        cookies[i] =
            xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(names[i])), names[i]);
    std::array<xcb_atom_t, N> atoms;
    for (size_t i = 0; i < N; ++i) {
        std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
            xcb_intern_atom_reply(connection, cookies[i], nullptr), &std::free);
        atoms[i] = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    }
    return atoms;
}

// Adds _NET_WM_STATE_SKIP_TASKBAR and _NET_WM_STATE_SKIP_PAGER to the window's
// _NET_WM_STATE. The window must have its native window and be unmapped (a
// mapped window's state belongs to the window manager). Does nothing when the
// session is not X11.
void X11SetSkipTaskbar(QWidget& window);

}  // namespace zest
