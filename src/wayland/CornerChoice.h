// Which services watch the hot corner and send its chord, and which keep the
// screen awake, chosen once at start from what the session offers. No Wayland
// calls: main asks, this decides.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zest {

enum class TCornerAdapter {
    X11,          // raw motion and XTest on the X server
    Wlroots,      // a layer-shell surface and a virtual keyboard
    KWin,         // a layer-shell surface and KWin's fake input
    Unsupported,  // a Wayland session that gives programs no way to do it
};

enum class TSleepAdapter {
    Session,          // the D-Bus screen saver and logind requests, XScreenSaverSuspend
    WaylandIdleAlso,  // those, and an idle inhibitor on a layer-shell surface
};

// What the session offers, as main found it.
struct TSessionOffer {
    bool WaylandSession = false;   // WAYLAND_DISPLAY set or XDG_SESSION_TYPE "wayland"
    bool WaylandAnswers = false;   // the compositor that WAYLAND_DISPLAY names answered
    bool LayerShell = false;       // zwlr_layer_shell_v1
    bool VirtualKeyboard = false;  // zwp_virtual_keyboard_manager_v1 and a seat
    bool KWinFakeInput = false;    // org_kde_kwin_fake_input, version 4 (keyboard_key)
    bool IdleInhibit = false;      // zwp_idle_inhibit_manager_v1
};

// Who says whether the focused window is full-screen. On Wayland nobody: the
// corner's surface lies on the Top layer, which wlroots compositors and KWin
// draw beneath a full-screen window, so no visit reaches the corner there.
enum class TFullscreenAdapter {
    X11,         // the window manager's EWMH properties
    CannotTell,  // nobody: the chord is sent as without the choice
};

struct TDesktopChoice {
    TCornerAdapter Corner = TCornerAdapter::X11;
    TSleepAdapter Sleep = TSleepAdapter::Session;
    TFullscreenAdapter Fullscreen = TFullscreenAdapter::X11;
};

TDesktopChoice ChooseDesktop(const TSessionOffer& offer);

// What the user is told once when the hot corner cannot work on this desktop:
// names the desktop's own setting where it has one, and on KDE Plasma what to
// install (KWin gives its fake input only to the installed program).
// `currentDesktop` is XDG_CURRENT_DESKTOP (colon-separated names).
std::string UnsupportedCornerNotice(std::string_view currentDesktop);

// An output's place in the compositor's layout, in logical pixels.
struct TOutputBox {
    int32_t X = 0;
    int32_t Y = 0;
    int32_t Width = 0;
    int32_t Height = 0;
};

// Which output's top-left corner is the hot corner: the one that contains
// the layout's origin (0, 0); when none does, the left-most one, the
// top-most of those on a tie, so that the corner always lies where a pointer
// can go. The first in `outputs` wins among equals; nullopt when there is
// none.
std::optional<size_t> ChooseCornerOutput(const std::vector<TOutputBox>& outputs);

}  // namespace zest
