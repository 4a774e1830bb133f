// Desktop-wide pointer motion from the X server, for the hot corner.
#pragma once

#include <memory>

#include "ports/System.h"

struct _XDisplay;
class QSocketNotifier;

namespace zest {

// Observes the pointer through XInput 2 raw motion events on the root window
// (all master devices), on an X connection of its own whose socket the GUI
// thread's Qt event loop watches; the sink therefore runs on the GUI thread.
// Nothing is grabbed: the events reach every other client unchanged.
//
// Raw motion arrives well under a millisecond after the device moves and
// includes XTest input, but carries no position: the root position is
// queried once per batch of events. A pure pointer warp (XWarpPointer,
// `xdotool mousemove`) produces no raw motion and is not seen.
//
// GUI thread only. Needs a running Qt event loop (QCoreApplication or later).
class X11MouseHook : public IMouseHook {
public:
    X11MouseHook();
    ~X11MouseHook() override;
    X11MouseHook(const X11MouseHook&) = delete;
    X11MouseHook& operator=(const X11MouseHook&) = delete;

    // 0 on a Wayland session (the X server, if any, does not see the whole
    // desktop), without an X server, or without XInput 2.1. A second SetHook
    // replaces the first.
    THookHandle SetHook(IMouseHookSink& sink) override;
    void Unhook(THookHandle hook) override;
    // There is no chain on X: every client gets its own copy of the event.
    intptr_t CallNextHook(THookHandle hook, int code, uint32_t message,
                          const TPoint& point) override;

private:
    void ReadEvents();

    _XDisplay* FDisplay = nullptr;
    std::unique_ptr<QSocketNotifier> FNotifier;
    IMouseHookSink* FSink = nullptr;
    int FXiOpcode = 0;
    THookHandle FHandle = 0;
    THookHandle FLastHandle = 0;
};

}  // namespace zest
