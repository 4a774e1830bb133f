/*
 * Opens Xlib connections and asks the basic questions about pointer, monitors and keymap on them.
 * TX11Connection owns one display for its lifetime, while the free functions work on a display
 * passed in and take no lock themselves. Those functions expect a non-null display, so callers
 * check for a failed open first.
 */
#include "linux/X11Connection.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace zest {

bool IsWaylandSession() {
    const char* waylandDisplay = std::getenv("WAYLAND_DISPLAY");
    const char* sessionType = std::getenv("XDG_SESSION_TYPE");
    return (waylandDisplay && *waylandDisplay) ||
           (sessionType && std::strcmp(sessionType, "wayland") == 0);
}

_XDisplay* OpenX11Display(const std::string& displayName) {
    const char* name = displayName.empty() ? std::getenv("DISPLAY") : displayName.c_str();
    if (!name || !*name) return nullptr;
    std::chrono::milliseconds pause(2);
    // Four attempts with pauses of 2, 4 and 8 ms between them, 14 ms of sleep in all; the last
    // failure returns without sleeping.
    for (int attempt = 0;; ++attempt) {
        if (Display* display = XOpenDisplay(name)) return display;
        if (attempt == 3) return nullptr;
        std::this_thread::sleep_for(pause);
        pause *= 2;
    }
}

TX11Connection::TX11Connection() : Display(OpenX11Display()) {}

TX11Connection::~TX11Connection() {
    if (Display) XCloseDisplay(Display);
}

bool QueryRootPointer(_XDisplay* display, TPoint& point, unsigned int& buttons) {
    Window root, child;
    int rootX, rootY, windowX, windowY;
    // The child window and window-relative position are required by the call but not used.
    if (!XQueryPointer(display, DefaultRootWindow(display), &root, &child, &rootX, &rootY, &windowX,
                       &windowY, &buttons))
        return false;
    point = {rootX, rootY};
    return true;
}

TRect X11CornerMonitor(_XDisplay* display) {
    const int screen = DefaultScreen(display);
    // Right and bottom are origin plus size, as for the monitors below: a 1920 wide monitor at x
    // 1920 spans 1920 to 3840.
    const TRect root{0, 0, DisplayWidth(display, screen), DisplayHeight(display, screen)};
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    // Monitors came with RandR 1.5; before that (and with no monitor active)
    // the root window is all there is to go by.
    if (!XRRQueryExtension(display, &eventBase, &errorBase) ||
        !XRRQueryVersion(display, &major, &minor) || major < 1 || (major == 1 && minor < 5))
        return root;
    int count = 0;
    // True asks for active monitors only.
    XRRMonitorInfo* monitors = XRRGetMonitors(display, DefaultRootWindow(display), True, &count);
    std::vector<TRect> rects;
    for (int i = 0; i < count; ++i)
        rects.push_back({monitors[i].x, monitors[i].y, monitors[i].x + monitors[i].width,
                         monitors[i].y + monitors[i].height});
    if (monitors) XRRFreeMonitors(monitors);
    return rects.empty() ? root : CornerMonitorRect(rects);
}

void TakeKeymapChanges(_XDisplay* display) {
    // XNextEvent blocks on an empty queue, so it is called only while XPending counts something.
    while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == MappingNotify) XRefreshKeyboardMapping(&event.xmapping);
    }
}

}  // namespace zest
