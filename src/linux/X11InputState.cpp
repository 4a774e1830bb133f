/*
 * Answers questions about buttons, modifiers, pointer and keyboard availability from the shared X
 * connection. Each public question ends up taking the connection's mutex once, then tests for a
 * missing display before using it. Pointer questions go through QueryPointer, and the corner is
 * kept in an atomic so that setting it needs no lock.
 */
#include "linux/X11InputState.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>
#include <X11/keysym.h>

#include <cstring>
#include <utility>

#include "linux/X11Connection.h"

namespace zest {

namespace {

constexpr uint8_t VK_LSHIFT = 0xA0, VK_RSHIFT = 0xA1, VK_RCONTROL = 0xA3, VK_RMENU = 0xA5;

// Either side of a modifier sets the shared Generic entry, and Sided tells which one it was. The
// Super keys have no shared entry, so both fields are the same.
struct TKeyEntries {
    uint8_t Generic;
    uint8_t Sided;
};

// The table entries that a held key with this keysym sets; {0, 0} for none.
TKeyEntries EntriesOfKeysym(KeySym keysym) {
    switch (keysym) {
        case XK_Shift_L:
            return {VK_SHIFT, VK_LSHIFT};
        case XK_Shift_R:
            return {VK_SHIFT, VK_RSHIFT};
        case XK_Control_L:
            return {VK_CONTROL, VK_LCONTROL};
        case XK_Control_R:
            return {VK_CONTROL, VK_RCONTROL};
        case XK_Alt_L:
        case XK_Meta_L:
            return {VK_MENU, VK_LMENU};
        case XK_Alt_R:
        case XK_Meta_R:
        case XK_ISO_Level3_Shift:
            return {VK_MENU, VK_RMENU};
        case XK_Super_L:
            return {VK_LWIN, VK_LWIN};
        case XK_Super_R:
            return {VK_RWIN, VK_RWIN};
        default:
            return {0, 0};
    }
}

}  // namespace

X11InputState::X11InputState(TSharedX11Connection connection)
    : FConnection(std::move(connection)) {}

bool X11InputState::QueryPointer(TPoint& point, unsigned int& buttons) {
    // The caller must already hold the connection's mutex, which is not recursive, so it is not
    // taken here.
    return FConnection->Display && QueryRootPointer(FConnection->Display, point, buttons);
}

bool X11InputState::ButtonsHeld(unsigned int mask) {
    std::lock_guard lock(FConnection->Mutex);
    TPoint point;
    unsigned int buttons = 0;
    // One reply carries the whole button mask, so a mask of two buttons is true when either is
    // held.
    return QueryPointer(point, buttons) && (buttons & mask) != 0;
}

bool X11InputState::ButtonHeld(uint8_t virtualKey) {
    switch (virtualKey) {
        case VK_LBUTTON:
            return ButtonsHeld(Button1Mask);
        case VK_RBUTTON:
            return ButtonsHeld(Button3Mask);
        default:
            return false;
    }
}

bool X11InputState::LeftOrRightButtonHeld() { return ButtonsHeld(Button1Mask | Button3Mask); }

bool X11InputState::GetCursorPos(TPoint& point) {
    std::lock_guard lock(FConnection->Mutex);
    unsigned int buttons = 0;
    if (!QueryPointer(point, buttons)) return false;
    // Asked afresh: a monitor added or moved during the wait counts.
    point = CornerFramePoint(FCorner.load(), X11CornerMonitor(FConnection->Display), point);
    return true;
}

bool X11InputState::MaySendKeys() {
    std::lock_guard lock(FConnection->Mutex);
    Display* display = FConnection->Display;
    if (!display) return false;
    const Window root = DefaultRootWindow(display);
    int eventBase = 0, errorBase = 0;
    // A server without the extension skips this test and the grab alone decides.
    if (XScreenSaverQueryExtension(display, &eventBase, &errorBase)) {
        XScreenSaverInfo info{};
        if (XScreenSaverQueryInfo(display, root, &info) && info.state == ScreenSaverOn)
            return false;
    }
    const int grab = XGrabKeyboard(display, root, False, GrabModeAsync, GrabModeAsync, CurrentTime);
    if (grab == GrabSuccess) {
        // Synced, so that the keyboard is free again for every client once
        // this returns.
        XUngrabKeyboard(display, CurrentTime);
        XSync(display, False);
    }
    // Other failures, such as GrabNotViewable, do not show that another client has the keyboard,
    // so they count as free.
    return grab != AlreadyGrabbed && grab != GrabFrozen;
}

bool X11InputState::GetKeyboardState(uint8_t table[256]) {
    std::lock_guard lock(FConnection->Mutex);
    if (!FConnection->Display) return false;
    // Must come before the keysym lookups below, which would otherwise use the old keymap after a
    // layout change.
    TakeKeymapChanges(FConnection->Display);
    char keys[32];
    XQueryKeymap(FConnection->Display, keys);
    // Cleared only once a display is known, so a false return leaves the caller's table untouched.
    std::memset(table, 0, 256);
    // X key codes start at 8. The bitmap holds one bit per code: code 50 is bit 2 of byte 6.
    for (int keycode = 8; keycode < 256; ++keycode) {
        if (!(keys[keycode / 8] & (1 << (keycode % 8)))) continue;
        const TKeyEntries entries = EntriesOfKeysym(
            XkbKeycodeToKeysym(FConnection->Display, static_cast<KeyCode>(keycode), 0, 0));
        if (entries.Generic == 0) continue;
        // The high bit marks a held key, as in the Win32 table. Right Shift sets entries 16 and
        // 0xA1; with left Shift also down, 0xA0 is set as well.
        table[entries.Generic] = 0x80;
        table[entries.Sided] = 0x80;
    }
    return true;
}

}  // namespace zest
