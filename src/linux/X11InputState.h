// Mouse buttons, modifier keys and the pointer position from the X server.
#pragma once

#include <atomic>

#include "linux/X11Connection.h"
#include "ports/System.h"

namespace zest {

// Answers from an X connection (its own, or one shared with the key input),
// one round trip per question unless said otherwise. Thread-safe: the
// connection is used under its mutex (the hot corner's workers and the hook
// thread both ask). Without an X server neither the keyboard nor the pointer
// can be read.
class X11InputState : public IInputState {
public:
    explicit X11InputState(TSharedX11Connection connection = std::make_shared<TX11Connection>());
    X11InputState(const X11InputState&) = delete;
    X11InputState& operator=(const X11InputState&) = delete;

    // VK_LBUTTON: button 1, VK_RBUTTON: button 3.
    bool ButtonHeld(uint8_t virtualKey) override;
    // Both buttons from one pointer query.
    bool LeftOrRightButtonHeld() override;
    // The keys held (XQueryKeymap), by the keysym of their first level: Shift
    // (16, 0xA0 left, 0xA1 right), Control (17, 0xA2, 0xA3), Alt (18, 0xA4,
    // 0xA5; AltGr counts as right Alt), Super_L (91), Super_R (92). Other
    // entries stay 0.
    bool GetKeyboardState(uint8_t table[256]) override;
    // The pointer's position on the root window in the chosen corner's frame
    // of the corner monitor (X11CornerMonitor, asked at each call), as the
    // hook reports it.
    bool GetCursorPos(TPoint& point) override;
    void SetCorner(TCorner corner) override { FCorner.store(corner); }
    // False while the screen saver is on (MIT-SCREEN-SAVER, when the server
    // has it) or another client holds the keyboard: a grab of the keyboard
    // on the root window answers AlreadyGrabbed or GrabFrozen. A grab that
    // succeeds is released at once (the focused window sees a focus out and
    // in, marked as a grab). Up to three round trips. False without an X
    // server.
    bool MaySendKeys() override;

private:
    bool QueryPointer(TPoint& point, unsigned int& buttons);
    // One of the buttons in the X button mask is held.
    bool ButtonsHeld(unsigned int mask);

    TSharedX11Connection FConnection;
    std::atomic<TCorner> FCorner{TCorner::TopLeft};
};

}  // namespace zest
