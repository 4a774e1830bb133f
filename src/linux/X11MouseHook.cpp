#include "linux/X11MouseHook.h"

#include <QSocketNotifier>

#include "linux/X11Connection.h"

// Xlib last: its macros (None, Bool, Status, ...) clash with Qt's headers.
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

namespace zest {

X11MouseHook::X11MouseHook() = default;

X11MouseHook::~X11MouseHook() { Unhook(FHandle); }

THookHandle X11MouseHook::SetHook(IMouseHookSink& sink) {
    Unhook(FHandle);
    if (IsWaylandSession()) return 0;
    Display* display = OpenX11Display();
    if (!display) return 0;
    int opcode = 0, firstEvent = 0, firstError = 0;
    // Raw events reach every client on the root window from XInput 2.1 on.
    int major = 2, minor = 1;
    if (!XQueryExtension(display, "XInputExtension", &opcode, &firstEvent, &firstError) ||
        XIQueryVersion(display, &major, &minor) != Success || (major == 2 && minor < 1)) {
        XCloseDisplay(display);
        return 0;
    }
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, XI_RawMotion);
    XIEventMask mask{XIAllMasterDevices, static_cast<int>(sizeof bits), bits};
    XISelectEvents(display, DefaultRootWindow(display), &mask, 1);
    XSync(display, False);

    FDisplay = display;
    FSink = &sink;
    FXiOpcode = opcode;
    FNotifier = std::make_unique<QSocketNotifier>(ConnectionNumber(display), QSocketNotifier::Read);
    QObject::connect(FNotifier.get(), &QSocketNotifier::activated, [this] { ReadEvents(); });
    FHandle = ++FLastHandle;
    return FHandle;
}

void X11MouseHook::Unhook(THookHandle hook) {
    if (hook == 0 || hook != FHandle) return;
    FNotifier.reset();
    XCloseDisplay(FDisplay);
    FDisplay = nullptr;
    FSink = nullptr;
    FHandle = 0;
}

intptr_t X11MouseHook::CallNextHook(THookHandle, int, uint32_t, const TPoint&) { return 0; }

void X11MouseHook::ReadEvents() {
    // XPending also reads what the socket holds; events that the pointer
    // query below pulls in are taken by the next round, since the socket
    // notifier would not fire for them again.
    while (FDisplay) {
        bool moved = false;
        while (XPending(FDisplay) > 0) {
            XEvent event;
            XNextEvent(FDisplay, &event);
            // The cookie's data is never fetched: the event type is enough,
            // and Xlib drops unclaimed data on the next XNextEvent.
            if (event.xcookie.type == GenericEvent && event.xcookie.extension == FXiOpcode &&
                event.xcookie.evtype == XI_RawMotion)
                moved = true;
        }
        if (!moved) return;
        TPoint point;
        unsigned int buttons;
        if (QueryRootPointer(FDisplay, point, buttons))
            FSink->MouseHookProc(0, WM_MOUSEMOVE, point);
    }
}

}  // namespace zest
