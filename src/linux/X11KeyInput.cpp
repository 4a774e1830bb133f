#include "linux/X11KeyInput.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <utility>

#include "linux/X11Connection.h"

namespace zest {

namespace {

// The keysym that a virtual key stands for; NoSymbol when none.
KeySym KeysymOfVirtualKey(uint8_t virtualKey) {
    switch (virtualKey) {
        case VK_LWIN:
            return XK_Super_L;
        case VK_LMENU:
            return XK_Alt_L;
        case VK_LCONTROL:
            return XK_Control_L;
        case VK_TAB:
            return XK_Tab;
        default:
            return NoSymbol;
    }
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

void X11KeyInput::Send(uint8_t virtualKey, bool pressed) {
    const KeySym keysym = KeysymOfVirtualKey(virtualKey);
    if (keysym == NoSymbol) return;
    std::lock_guard lock(FConnection->Mutex);
    if (!FDisplay) return;
    TakeKeymapChanges(FDisplay);
    const KeyCode keycode = XKeysymToKeycode(FDisplay, keysym);
    if (keycode == 0) return;
    XTestFakeKeyEvent(FDisplay, keycode, pressed ? True : False, CurrentTime);
    XFlush(FDisplay);
}

}  // namespace zest
