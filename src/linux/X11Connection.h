// Opening an X connection of one's own.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "core/Rect.h"
#include "ports/System.h"

struct _XDisplay;

namespace zest {

// True on a Wayland session (WAYLAND_DISPLAY set, or XDG_SESSION_TYPE is
// "wayland"): X clients then run on Xwayland, whose server sees neither the
// whole desktop nor the compositor's screen saver.
bool IsWaylandSession();

// Opens a connection to the X server `displayName` names, or DISPLAY when it
// is empty; nullptr when there is none. A refused connect is tried again a few times, a few
// milliseconds apart (at most about 30 ms in all): a busy server's listen queue refuses connects
// for a moment (seen here on 10-15% of connects to a fresh Xvfb), and a service without its
// connection would stay off for the whole run.
_XDisplay* OpenX11Display(const std::string& displayName = {});

// The pointer's position on the default root window and the button mask
// (one round trip); false when the pointer is on another screen.
bool QueryRootPointer(_XDisplay* display, TPoint& point, unsigned int& buttons);

// The monitor that has the hot corner, in root coordinates:
// CornerMonitorRect over the server's active RandR monitors; the whole root
// window without RandR 1.5. Up to two round trips. The hook and the input
// state report pointer positions in the chosen corner's frame of it.
TRect X11CornerMonitor(_XDisplay* display);

// Reads what waits on a connection that nobody else reads and takes keymap
// changes in, so that key code and keysym lookups on it use the current
// keymap. Other events are dropped.
void TakeKeymapChanges(_XDisplay* display);

// An X connection that services on several threads share: each use holds
// Mutex. Nobody else reads its events (see TakeKeymapChanges). Display is
// nullptr when there is no X server.
struct TX11Connection {
    TX11Connection();
    ~TX11Connection();
    TX11Connection(const TX11Connection&) = delete;
    TX11Connection& operator=(const TX11Connection&) = delete;

    std::mutex Mutex;
    _XDisplay* const Display;
};

using TSharedX11Connection = std::shared_ptr<TX11Connection>;

}  // namespace zest
