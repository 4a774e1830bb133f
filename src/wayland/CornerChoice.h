// Which services watch the hot corner and send its chord, chosen once at
// start from what the session offers. No Wayland calls: main asks, this
// decides.
#pragma once

#include <string>
#include <string_view>

namespace zest {

enum class TCornerAdapter {
    X11,          // raw motion and XTest on the X server
    Wlroots,      // a layer-shell surface and a virtual keyboard
    KWin,         // a layer-shell surface and KWin's fake input
    Unsupported,  // a Wayland session that gives programs no way to do it
};

// What the session offers, as main found it.
struct TSessionOffer {
    bool WaylandSession = false;   // WAYLAND_DISPLAY set or XDG_SESSION_TYPE "wayland"
    bool WaylandAnswers = false;   // the compositor that WAYLAND_DISPLAY names answered
    bool LayerShell = false;       // zwlr_layer_shell_v1
    bool VirtualKeyboard = false;  // zwp_virtual_keyboard_manager_v1 and a seat
    bool KWinFakeInput = false;    // org_kde_kwin_fake_input, version 4 (keyboard_key)
};

TCornerAdapter ChooseCornerAdapter(const TSessionOffer& offer);

// What the user is told once when the hot corner cannot work on this desktop:
// names the desktop's own setting where it has one, and on KDE Plasma what to
// install (KWin gives its fake input only to the installed program).
// `currentDesktop` is XDG_CURRENT_DESKTOP (colon-separated names).
std::string UnsupportedCornerNotice(std::string_view currentDesktop);

}  // namespace zest
