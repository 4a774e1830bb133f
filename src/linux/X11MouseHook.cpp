#include "linux/X11MouseHook.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <system_error>
#include <thread>

#include "linux/X11Connection.h"

// Xlib last: its macros (None, Bool, Status, ...) clash with other headers.
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/Xrandr.h>

namespace zest {

// The connection is used by the GUI thread while the session is set up and
// torn down, and by the hook thread alone in between.
class X11MouseHook::TSession {
public:
    TSession(Display* display, int wakeFd, int xiOpcode, int randrEventBase,
             const std::atomic<TCorner>& corner, IMouseHookSink& sink)
        : FDisplay(display),
          FWakeFd(wakeFd),
          FXiOpcode(xiOpcode),
          FRandrEventBase(randrEventBase),
          FCorner(corner),
          FSink(sink) {}
    ~TSession() {
        if (FThread.joinable()) Stop();
        XCloseDisplay(FDisplay);
        close(FWakeFd);
    }
    TSession(const TSession&) = delete;
    TSession& operator=(const TSession&) = delete;

    // Throws std::system_error when no thread can be started.
    void Start() {
        FThread = std::thread([this] { Run(); });
    }
    // Returns once the hook thread has ended.
    void Stop() {
        FStopping.store(true);
        const uint64_t one = 1;
        while (write(FWakeFd, &one, sizeof one) < 0 && errno == EINTR) {
        }
        FThread.join();
    }

private:
    void Run();
    // Takes in every event that has arrived (XPending also reads what the
    // socket holds); true when there was raw motion among them. A change of
    // the monitors among them moves the corner.
    bool TakeEvents();
    // A change of the screen or its monitors: RandR's screen and CRTC/output
    // notices, and the root's ConfigureNotify, which is all that a monitor
    // set by a client (xrandr --setmonitor) announces.
    bool IsLayoutChange(XEvent& event) const;

    Display* const FDisplay;
    const int FWakeFd;
    const int FXiOpcode;
    // -1 without RandR.
    const int FRandrEventBase;
    // The hook thread's alone once it runs.
    TRect FMonitor;
    const std::atomic<TCorner>& FCorner;
    IMouseHookSink& FSink;
    std::atomic<bool> FStopping{false};
    std::thread FThread;
};

bool X11MouseHook::TSession::IsLayoutChange(XEvent& event) const {
    if (event.type == ConfigureNotify)
        return event.xconfigure.window == DefaultRootWindow(FDisplay);
    if (FRandrEventBase < 0) return false;
    return event.type == FRandrEventBase + RRScreenChangeNotify ||
           event.type == FRandrEventBase + RRNotify;
}

bool X11MouseHook::TSession::TakeEvents() {
    bool moved = false, layoutChanged = false;
    while (XPending(FDisplay) > 0) {
        XEvent event;
        XNextEvent(FDisplay, &event);
        // The cookie's data is never fetched: the event type is enough, and
        // Xlib drops unclaimed data on the next XNextEvent.
        if (event.xcookie.type == GenericEvent && event.xcookie.extension == FXiOpcode &&
            event.xcookie.evtype == XI_RawMotion) {
            moved = true;
        } else if (IsLayoutChange(event)) {
            XRRUpdateConfiguration(&event);
            layoutChanged = true;
        }
    }
    if (layoutChanged) {
        FMonitor = X11CornerMonitor(FDisplay);
        // The pointer may now be in the corner without having moved.
        moved = true;
    }
    return moved;
}

void X11MouseHook::TSession::Run() {
    FMonitor = X11CornerMonitor(FDisplay);
    pollfd fds[2] = {{ConnectionNumber(FDisplay), POLLIN, 0}, {FWakeFd, POLLIN, 0}};
    while (!FStopping.load()) {
        // Events that the pointer query pulls into Xlib's queue would not
        // make the socket readable again: the queue is emptied before every
        // sleep.
        if (TakeEvents()) {
            TPoint point;
            unsigned int buttons;
            if (QueryRootPointer(FDisplay, point, buttons))
                FSink.MouseHookProc(0, WM_MOUSEMOVE,
                                    CornerFramePoint(FCorner.load(), FMonitor, point));
            continue;
        }
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // A lost connection ends the hook quietly: Xlib would end the process
        // from this thread at the next read.
        if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) return;
    }
}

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
    const int wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd < 0 ||
        !XQueryExtension(display, "XInputExtension", &opcode, &firstEvent, &firstError) ||
        XIQueryVersion(display, &major, &minor) != Success || (major == 2 && minor < 1)) {
        if (wakeFd >= 0) close(wakeFd);
        XCloseDisplay(display);
        return 0;
    }
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, XI_RawMotion);
    XIEventMask mask{XIAllMasterDevices, static_cast<int>(sizeof bits), bits};
    const Window root = DefaultRootWindow(display);
    XISelectEvents(display, root, &mask, 1);
    int randrEventBase = -1, randrErrorBase = 0;
    if (XRRQueryExtension(display, &randrEventBase, &randrErrorBase))
        XRRSelectInput(
            display, root,
            RRScreenChangeNotifyMask | RRCrtcChangeNotifyMask | RROutputChangeNotifyMask);
    else
        randrEventBase = -1;
    XSelectInput(display, root, StructureNotifyMask);
    XSync(display, False);

    auto session =
        std::make_unique<TSession>(display, wakeFd, opcode, randrEventBase, FCorner, sink);
    try {
        session->Start();
    } catch (const std::system_error&) {
        return 0;
    }
    FSession = std::move(session);
    FHandle = ++FLastHandle;
    return FHandle;
}

void X11MouseHook::Unhook(THookHandle hook) {
    if (hook == 0 || hook != FHandle) return;
    FSession.reset();
    FHandle = 0;
}

void X11MouseHook::SetCorner(TCorner corner) { FCorner.store(corner); }

intptr_t X11MouseHook::CallNextHook(THookHandle, int, uint32_t, const TPoint&) { return 0; }

}  // namespace zest
