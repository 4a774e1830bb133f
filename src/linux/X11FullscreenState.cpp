/*
 * Tells whether the active window is full-screen by reading window manager properties over xcb.
 * The first question opens the connection and looks up the atoms, which later questions reuse
 * under the same mutex. Each question then reads the supported list, the active window and that
 * window's state in turn, and missing information ends it early.
 */
#include "linux/X11FullscreenState.h"

#include <xcb/xcb.h>
#include <xcb/xproto.h>

#include <cstdlib>
#include <memory>
#include <string_view>
#include <vector>

namespace zest {
namespace {

template <typename T>
using TReply = std::unique_ptr<T, decltype(&std::free)>;

// The 32-bit values of a property of the given type; empty when the window
// or the property is missing or of another type.
std::vector<uint32_t> ReadValues(xcb_connection_t* connection, uint32_t window, uint32_t property,
                                 uint32_t type) {
    // A list of atoms longer than this is no window manager's.
    constexpr uint32_t MaxValues = 1024;
    // With no error pointer given, a failed request such as one for a destroyed window simply
    // yields a null reply.
    TReply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, window, property, type, 0, MaxValues),
            nullptr),
        &std::free);
    // A missing property comes back with type None, and one of another type with its real type and
    // no values.
    if (!reply || reply->type != type || reply->format != 32) return {};
    const auto* values = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
    // The length is in bytes: 12 bytes make three values.
    const int count = xcb_get_property_value_length(reply.get()) / 4;
    return std::vector<uint32_t>(values, values + count);
}

}  // namespace

X11FullscreenState::X11FullscreenState() = default;

X11FullscreenState::~X11FullscreenState() {
    if (FConnection) xcb_disconnect(FConnection);
}

bool X11FullscreenState::Connect() {
    // A connection that broke is kept, not reopened, so questions after that answer CannotTell.
    if (FConnection) return !xcb_connection_has_error(FConnection);
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &screenNumber);
    // xcb_connect returns an object even on failure, and that object must be released too.
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return false;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    // xcb has no direct lookup by screen number, so the iterator steps from screen 0 to the
    // default one.
    for (int i = 0; i < screenNumber && screens.rem; ++i) xcb_screen_next(&screens);
    if (!screens.rem) {
        xcb_disconnect(connection);
        return false;
    }
    // Stored only once a screen is found, so a failed attempt leaves the member null and the next
    // question tries again.
    FConnection = connection;
    FRoot = screens.data->root;
    // All four asked before the first answer is awaited: one round trip.
    constexpr std::string_view names[] = {"_NET_ACTIVE_WINDOW", "_NET_SUPPORTED", "_NET_WM_STATE",
                                          "_NET_WM_STATE_FULLSCREEN"};
    uint32_t* const atoms[] = {&FActiveWindow, &FSupported, &FState, &FFullscreen};
    xcb_intern_atom_cookie_t cookies[4];
    for (int i = 0; i < 4; ++i)
        cookies[i] =
            xcb_intern_atom(connection, 0, static_cast<uint16_t>(names[i].size()), names[i].data());
    for (int i = 0; i < 4; ++i) {
        TReply<xcb_intern_atom_reply_t> reply(
            xcb_intern_atom_reply(connection, cookies[i], nullptr), &std::free);
        *atoms[i] = reply ? reply->atom : 0;
    }
    return true;
}

TFullscreen X11FullscreenState::FocusedWindowFullscreen() {
    std::lock_guard lock(FMutex);
    // An atom of 0 means its lookup failed. FSupported needs no test here, as reading property 0
    // gives an empty list and so CannotTell below.
    if (!Connect() || !FActiveWindow || !FState || !FFullscreen) return TFullscreen::CannotTell;
    const std::vector<uint32_t> supported =
        ReadValues(FConnection, FRoot, FSupported, XCB_ATOM_ATOM);
    bool tells = false;
    for (uint32_t atom : supported) tells = tells || atom == FState;
    const std::vector<uint32_t> active =
        ReadValues(FConnection, FRoot, FActiveWindow, XCB_ATOM_WINDOW);
    if (!tells || active.empty()) return TFullscreen::CannotTell;
    // None: no window has the focus.
    if (active[0] == XCB_WINDOW_NONE) return TFullscreen::No;
    // A window that closed since the last read has no values, which counts as not full-screen.
    for (uint32_t atom : ReadValues(FConnection, active[0], FState, XCB_ATOM_ATOM))
        if (atom == FFullscreen) return TFullscreen::Yes;
    return TFullscreen::No;
}

}  // namespace zest
