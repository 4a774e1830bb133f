// Desktop-wide pointer motion from the X server, for the hot corner.
#pragma once

#include <atomic>
#include <memory>

#include "ports/System.h"

namespace zest {

// Observes the pointer through XInput 2 raw motion events on the root window
// (all master devices), on an X connection of its own that a hook thread of
// its own reads: the sink runs on that thread, one call at a time. Nothing is
// grabbed: the events reach every other client unchanged.
//
// Raw motion arrives well under a millisecond after the device moves and
// includes XTest input, but carries no position: the root position is
// queried once per batch of events. Positions are reported in the chosen
// corner's frame of the corner monitor (X11CornerMonitor), which the hook
// thread looks up again whenever the server announces a change of the screen
// or its monitors; such a change is also reported as a move, since the pointer may
// now be in the corner. A pure pointer warp (XWarpPointer,
// `xdotool mousemove`) produces no raw motion and is not seen.
//
// SetHook and Unhook on the GUI thread. At rest the hook thread sleeps in
// poll() on its connection and a wake-up descriptor, without a timeout: no
// wake-ups while the pointer does not move.
class X11MouseHook : public IMouseHook {
public:
    X11MouseHook();
    ~X11MouseHook() override;
    X11MouseHook(const X11MouseHook&) = delete;
    X11MouseHook& operator=(const X11MouseHook&) = delete;

    // 0 on a Wayland session (the X server, if any, does not see the whole
    // desktop), without an X server, without XInput 2.1, or when the hook
    // thread cannot be started. A second SetHook replaces the first.
    THookHandle SetHook(IMouseHookSink& sink) override;
    // Any thread; the next batch of motion is reported in the new frame.
    void SetCorner(TCorner corner) override;
    // Wakes the hook thread and waits for it to end (after a sink call in
    // progress).
    void Unhook(THookHandle hook) override;
    // There is no chain on X: every client gets its own copy of the event.
    intptr_t CallNextHook(THookHandle hook, int code, uint32_t message,
                          const TPoint& point) override;

private:
    // One installed hook: its connection, wake-up descriptor and thread.
    class TSession;

    std::atomic<TCorner> FCorner{TCorner::TopLeft};
    std::unique_ptr<TSession> FSession;
    THookHandle FHandle = 0;
    THookHandle FLastHandle = 0;
};

}  // namespace zest
