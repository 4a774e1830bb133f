#include "wayland/CornerChoice.h"

namespace zest {
namespace {

bool Names(std::string_view desktops, std::string_view name) {
    while (!desktops.empty()) {
        const size_t colon = desktops.find(':');
        if (desktops.substr(0, colon) == name) return true;
        if (colon == std::string_view::npos) break;
        desktops.remove_prefix(colon + 1);
    }
    return false;
}

}  // namespace

TCornerAdapter ChooseCornerAdapter(const TSessionOffer& offer) {
    if (offer.WaylandAnswers && offer.LayerShell && offer.VirtualKeyboard)
        return TCornerAdapter::Wlroots;
    if (offer.WaylandSession) return TCornerAdapter::Unsupported;
    return TCornerAdapter::X11;
}

std::string UnsupportedCornerNotice(std::string_view currentDesktop) {
    std::string text =
        "This desktop does not let programs watch a screen corner, so Zestwatch's hot corner "
        "cannot work here.";
    if (Names(currentDesktop, "GNOME"))
        text += " GNOME has a hot corner of its own: Settings > Multitasking > Hot Corner.";
    else if (Names(currentDesktop, "KDE"))
        text +=
            " Plasma has screen edges of its own: System Settings > Workspace Behavior > Screen "
            "Edges.";
    return text;
}

}  // namespace zest
