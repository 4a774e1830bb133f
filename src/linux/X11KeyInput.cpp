#include "linux/X11KeyInput.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <utility>

#include "core/ChordKeys.h"
#include "linux/X11Connection.h"

namespace zest {

namespace {

// The keysym that a virtual key stands for; NoSymbol when none.
KeySym KeysymOfVirtualKey(uint8_t virtualKey) {
    const TChordKey* key = FindChordKey(virtualKey);
    return key ? static_cast<KeySym>(key->Keysym) : NoSymbol;
}

// The key code that types `keysym` without a modifier: its keysym on the
// first level of the first group. A keysym found only on a shifted level (the
// stock keymap keeps a second Super_L there, on a key that types nothing by
// itself) does not count: pressing that key would not type it. 0 when none.
KeyCode UnshiftedKeycode(Display* display, KeySym keysym) {
    const KeyCode first = XKeysymToKeycode(display, keysym);
    if (first != 0 && XkbKeycodeToKeysym(display, first, 0, 0) == keysym) return first;
    int minCode = 0, maxCode = 0;
    XDisplayKeycodes(display, &minCode, &maxCode);
    for (int code = minCode; code <= maxCode; ++code)
        if (XkbKeycodeToKeysym(display, static_cast<KeyCode>(code), 0, 0) == keysym)
            return static_cast<KeyCode>(code);
    return 0;
}

}  // namespace

X11KeyInput::X11KeyInput(TSharedX11Connection connection) : FConnection(std::move(connection)) {
    std::lock_guard lock(FConnection->Mutex);
    int event, error, major, minor;
    if (FConnection->Display &&
        XTestQueryExtension(FConnection->Display, &event, &error, &major, &minor))
        FDisplay = FConnection->Display;
}

void X11KeyInput::Press(uint8_t virtualKey) { Send(virtualKey, true); }

void X11KeyInput::Release(uint8_t virtualKey) { Send(virtualKey, false); }

bool X11KeyInput::CanType(uint8_t virtualKey) {
    const KeySym keysym = KeysymOfVirtualKey(virtualKey);
    if (keysym == NoSymbol) return false;
    std::lock_guard lock(FConnection->Mutex);
    // Without XTest nothing is sent at all: there is no keymap to blame.
    if (!FDisplay) return true;
    TakeKeymapChanges(FDisplay);
    return UnshiftedKeycode(FDisplay, keysym) != 0;
}

void X11KeyInput::Send(uint8_t virtualKey, bool pressed) {
    const KeySym keysym = KeysymOfVirtualKey(virtualKey);
    if (keysym == NoSymbol) return;
    std::lock_guard lock(FConnection->Mutex);
    if (!FDisplay) return;
    TakeKeymapChanges(FDisplay);
    const KeyCode keycode = UnshiftedKeycode(FDisplay, keysym);
    if (keycode == 0) return;
    XTestFakeKeyEvent(FDisplay, keycode, pressed ? True : False, CurrentTime);
    // Synced: the server has taken the event in when the call returns, so
    // that the chord's gaps are the gaps the server sees, and the chord's
    // last event comes before anything another client sends afterwards.
    XSync(FDisplay, False);
}

}  // namespace zest
