// The low-level mouse hook of the hot corner, on a thread of its own.
#pragma once

#include <atomic>
#include <cstdint>

#include "ports/System.h"

namespace zest::win {

// What the hook's watchdog looks at: the last event the hook procedure was
// given, and the system's last input with the pointer's place now. Ticks are
// GetTickCount values (they wrap after 49.7 days; only differences count).
struct THookActivity {
    uint32_t LastEventTick = 0;  // when the procedure last ran (or the hook was installed)
    TPoint LastEventPoint;       // the pointer as that event gave it
    uint32_t LastInputTick = 0;  // GetLastInputInfo
    TPoint Cursor;               // GetCursorPos now
    uint32_t Now = 0;
};

// The watchdog's rule: the system has removed the hook (or no longer calls
// it) when the hook has seen no event for `quiet` milliseconds although input
// arrived since its last event and the pointer is no longer where that event
// left it. Keyboard input alone, or a pointer that did not move, is no sign:
// a live hook sees nothing then either. (An event still on its way to a live
// hook at the moment of the look can make the rule answer yes; installing
// the hook afresh then costs nothing.)
bool HookLooksDead(const THookActivity& activity, uint32_t quiet);

// A screen point in the frame of `corner` of the primary monitor, the one
// with the corner (Windows places its top-left at (0, 0)): CornerFramePoint.
// The top-left frame is the screen's own; the others ask the monitor's size,
// so that a change of the display counts at once.
TPoint PrimaryCornerFramePoint(TCorner corner, const TPoint& screen);

struct THookThread;

// The desktop-wide low-level mouse hook (WH_MOUSE_LL), served by a thread of
// its own (the hook thread) at above-normal priority with its own message
// loop, so that a busy or blocked GUI thread never delays a mouse event or
// makes the system drop the hook (it removes, without telling, a low-level
// hook whose procedure does not return within LowLevelHooksTimeout). The
// sink runs on the hook thread only, one call at a time.
//
// A watchdog on the hook thread looks every second at the hook's activity and
// installs the hook afresh when HookLooksDead says so.
//
// SetHook, Unhook and the destructor are called on one thread (the GUI
// thread). One hook at a time: SetHook replaces a previous one.
class TWinMouseHook : public IMouseHook {
public:
    TWinMouseHook();
    ~TWinMouseHook() override;
    // Starts the hook thread and returns once it has installed the hook (a
    // handle of its own, not the system's, which the watchdog may replace), or
    // 0 when the system refused the hook or no thread could be started.
    THookHandle SetHook(IMouseHookSink& sink) override;
    // Ends the hook thread and waits for it: no call of the sink is running
    // or will begin once this returns.
    void Unhook(THookHandle hook) override;
    // Only inside the sink's call (where the event is handed over): passes on
    // the event record the system gave the hook, so the point is not used.
    // Elsewhere there is no event to pass on: returns 0.
    intptr_t CallNextHook(THookHandle hook, int code, uint32_t message,
                          const TPoint& point) override;
    // Any thread; the next event is reported in the new frame.
    void SetCorner(TCorner corner) override { FCorner.store(corner); }
    // How often the watchdog looks (1000 ms); set before SetHook.
    void SetWatchdogInterval(uint32_t milliseconds) { FWatchdogInterval = milliseconds; }
    // How often the watchdog has installed the hook afresh, for diagnostics.
    int Reinstalls() const { return FReinstalls.load(); }

private:
    void Stop();

    THookThread* FThread = nullptr;
    THookHandle FHandle = 0;  // of the installed hook, 0 when none
    std::atomic<int> FReinstalls{0};
    std::atomic<TCorner> FCorner{TCorner::TopLeft};
    THookHandle FNextHandle = 1;
    uint32_t FWatchdogInterval = 1000;
};

}  // namespace zest::win
