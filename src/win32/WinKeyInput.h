// Keys sent to the system and the input state read from it.
#pragma once

#include <atomic>
#include <cstdint>

#include "ports/System.h"

namespace zest::win {

// SendInput, one keyboard event per call. Thread-safe.
class TWinKeyInput : public IKeyInput {
public:
    void Press(uint8_t virtualKey) override;
    void Release(uint8_t virtualKey) override;
    // Always true: an event injected by virtual-key code reaches the focused
    // window and the shell as that key whatever the keyboard layout, and no
    // layout takes the Windows, Alt, Control or Tab key away (layouts map
    // scan codes to the keys that type characters).
    bool CanType(uint8_t /*virtualKey*/) override { return true; }
};

// Thread-safe. The hot corner asks from its worker thread, which has no input
// queue of its own: the per-thread GetKeyState/GetKeyboardState would report
// that thread's empty state there, so the physical state is read instead.
class TWinInputState : public IInputState {
public:
    bool ButtonHeld(uint8_t virtualKey) override;
    bool GetKeyboardState(uint8_t table[256]) override;
    // In the frame of the chosen corner, as the hook reports it.
    bool GetCursorPos(TPoint& point) override;
    void SetCorner(TCorner corner) override { FCorner.store(corner); }
    // False while the input desktop is not this process's desktop (the secure
    // desktop of a locked workstation, a UAC prompt or the log-on screen
    // takes the input; the program's desktop can no longer be opened as the
    // input desktop then, or its name differs).
    bool MaySendKeys() override;

private:
    std::atomic<TCorner> FCorner{TCorner::TopLeft};
};

}  // namespace zest::win
