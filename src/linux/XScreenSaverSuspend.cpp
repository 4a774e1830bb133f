/*
 * Opens an X connection to suspend and closes it to resume, so a non-null FDisplay is itself the
 * record that the suspension holds.
 */
#include "linux/XScreenSaverSuspend.h"

#include "linux/X11Connection.h"

// Xlib last: its macros (None, Bool, Status, ...) clash with other headers.
#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

#include <utility>

namespace zest {

TXScreenSaverSuspend::TXScreenSaverSuspend(std::string displayName)
    : FDisplayName(std::move(displayName)) {}

TXScreenSaverSuspend::~TXScreenSaverSuspend() { SetSuspended(false); }

bool TXScreenSaverSuspend::SetSuspended(bool suspended) {
    if (!suspended) {
        if (FDisplay) {
            XScreenSaverSuspend(FDisplay, False);
            XCloseDisplay(FDisplay);
            FDisplay = nullptr;
        }
        return true;
    }
    // The server counts suspend requests per client; a repeated call sends none, so one resume is
    // enough.
    if (FDisplay) return true;
    if (IsWaylandSession()) return false;
    Display* display = OpenX11Display(FDisplayName);
    if (!display) return false;
    // Version 1.0 is refused; 1.1 and 2.0 pass.
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    // Suspend exists from version 1.1 of the extension.
    if (!XScreenSaverQueryExtension(display, &eventBase, &errorBase) ||
        !XScreenSaverQueryVersion(display, &major, &minor) || major < 1 ||
        (major == 1 && minor < 1)) {
        XCloseDisplay(display);
        return false;
    }
    XScreenSaverSuspend(display, True);
    // Xlib buffers the request; this sends it and waits until the server has processed it.
    XSync(display, False);
    FDisplay = display;
    return true;
}

}  // namespace zest
