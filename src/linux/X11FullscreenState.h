// Whether the focused window is full-screen, from the window manager's EWMH
// properties on the X server.
#pragma once

#include <cstdint>
#include <mutex>

#include "ports/System.h"

struct xcb_connection_t;

namespace zest {

// The root window's _NET_ACTIVE_WINDOW, then that window's _NET_WM_STATE
// holding _NET_WM_STATE_FULLSCREEN: three round trips on an xcb connection of
// its own, whose errors come back with the replies (a window that goes away
// between the two is no concern of the process's Xlib error handler).
// Thread-safe. CannotTell without an X server or when no window manager
// names an active window (no _NET_ACTIVE_WINDOW on the root, or no
// _NET_WM_STATE in its _NET_SUPPORTED).
class X11FullscreenState : public IFullscreenState {
public:
    X11FullscreenState();
    ~X11FullscreenState() override;
    X11FullscreenState(const X11FullscreenState&) = delete;
    X11FullscreenState& operator=(const X11FullscreenState&) = delete;

    TFullscreen FocusedWindowFullscreen() override;

private:
    // Opened on the first question (with the choice left on, never), under
    // FMutex. False when there is no X server or the connection broke.
    bool Connect();

    std::mutex FMutex;
    xcb_connection_t* FConnection = nullptr;
    uint32_t FRoot = 0;
    uint32_t FActiveWindow = 0;
    uint32_t FSupported = 0;
    uint32_t FState = 0;
    uint32_t FFullscreen = 0;
};

}  // namespace zest
