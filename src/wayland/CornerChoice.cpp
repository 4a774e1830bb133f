/*
 * Decides from plain flags which adapters the program uses, and picks the output whose corner
 * counts. ChooseDesktop lets ChooseCorner settle the corner first, because the full-screen choice
 * follows from it, while the sleep choice depends on the offer alone. Nothing here keeps state or
 * talks to a compositor.
 */
#include "wayland/CornerChoice.h"

namespace zest {
namespace {

// Compares whole entries, case and all: for "ubuntu:GNOME" the first turn cuts at 6 and drops
// seven characters, the second finds no colon and compares all of "GNOME".
bool Names(std::string_view desktops, std::string_view name) {
    while (!desktops.empty()) {
        const size_t colon = desktops.find(':');
        if (desktops.substr(0, colon) == name) return true;
        if (colon == std::string_view::npos) break;
        desktops.remove_prefix(colon + 1);
    }
    return false;
}

// The virtual keyboard wins when both ways to send keys are offered. A Wayland session with
// neither, or whose compositor did not answer, does not fall back to X11.
TCornerAdapter ChooseCorner(const TSessionOffer& offer) {
    if (offer.WaylandAnswers && offer.LayerShell) {
        if (offer.VirtualKeyboard) return TCornerAdapter::Wlroots;
        if (offer.KWinFakeInput) return TCornerAdapter::KWin;
    }
    if (offer.WaylandSession) return TCornerAdapter::Unsupported;
    return TCornerAdapter::X11;
}

}  // namespace

TDesktopChoice ChooseDesktop(const TSessionOffer& offer) {
    TDesktopChoice choice;
    choice.Corner = ChooseCorner(offer);
    // The inhibitor needs a surface of its own to hang on, which only the
    // layer shell gives without a window.
    if (offer.WaylandAnswers && offer.IdleInhibit && offer.LayerShell)
        choice.Sleep = TSleepAdapter::WaylandIdleAlso;
    // On a Wayland session X11 sees only Xwayland's windows.
    if (choice.Corner != TCornerAdapter::X11) choice.Fullscreen = TFullscreenAdapter::CannotTell;
    return choice;
}

std::string UnsupportedCornerNotice(std::string_view currentDesktop) {
    const char* const needs =
        " Zestwatch's hot corner needs an X11 session, KDE Plasma or a wlroots compositor (sway, "
        "Hyprland, labwc, river, Wayfire).";
    if (Names(currentDesktop, "GNOME"))
        return std::string(
                   "GNOME does not let programs watch a screen corner or send keys: this desktop "
                   "keeps its own hot corner (Settings > Multitasking > Hot Corner), which opens "
                   "the overview.") +
               needs;
    if (Names(currentDesktop, "KDE"))
        return "KDE Plasma lets only installed programs send keys, so Zestwatch's hot corner "
               "does nothing here. Install Zestwatch (its package, or cmake --install), whose "
               "desktop file zestwatch.desktop under share/applications lists "
               "org_kde_kwin_fake_input, and start the installed program.";
    return std::string(
               "This desktop does not let programs watch a screen corner, so Zestwatch's hot "
               "corner cannot work here.") +
           needs;
}

std::optional<size_t> ChooseCornerOutput(const std::vector<TOutputBox>& outputs) {
    std::optional<size_t> chosen;
    for (size_t i = 0; i < outputs.size(); ++i) {
        const TOutputBox& box = outputs[i];
        // The far edges are exclusive: an output at X -1920 that is 1920 wide ends at 0 and does
        // not contain the origin, so a neighbour at (0, 0) is chosen instead.
        if (box.X <= 0 && 0 < box.X + box.Width && box.Y <= 0 && 0 < box.Y + box.Height) return i;
        if (!chosen || box.X < outputs[*chosen].X ||
            (box.X == outputs[*chosen].X && box.Y < outputs[*chosen].Y))
            chosen = i;
    }
    return chosen;
}

}  // namespace zest
