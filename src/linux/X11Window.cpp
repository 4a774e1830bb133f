/*
 * Merges two atoms into a window's state property over Qt's own connection: the current list is
 * read, missing atoms are appended and the whole list is written back, so states already set
 * survive.
 */
#include "linux/X11Window.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QWidget>
#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace zest {

xcb_connection_t* QtXcbConnection() {
    // Null before the application object exists as well as on another platform.
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

void X11SetSkipTaskbar(QWidget& window) {
    xcb_connection_t* connection = QtXcbConnection();
    if (!connection) return;
    const auto id = static_cast<xcb_window_t>(window.winId());
    const auto [state, skipTaskbar, skipPager] = Atoms(
        connection, {"_NET_WM_STATE", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"});
    const xcb_atom_t wanted[] = {skipTaskbar, skipPager};
    if (state == XCB_ATOM_NONE) return;

    std::vector<xcb_atom_t> atoms;
    // The length counts 32-bit units, so this asks for up to 1024 atoms.
    const xcb_get_property_cookie_t cookie =
        xcb_get_property(connection, 0, id, state, XCB_ATOM_ATOM, 0, 1024);
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(connection, cookie, nullptr), &std::free);
    // A window without the property yields type None and format 0; the list then starts out empty.
    if (reply && reply->format == 32 && reply->type == XCB_ATOM_ATOM) {
        const auto* data = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
        // The length is in bytes: 8 bytes are 2 atoms.
        atoms.assign(data, data + xcb_get_property_value_length(reply.get()) / 4);
    }
    bool changed = false;
    for (xcb_atom_t atom : wanted) {
        if (atom == XCB_ATOM_NONE) continue;
        if (std::find(atoms.begin(), atoms.end(), atom) != atoms.end()) continue;
        atoms.push_back(atom);
        changed = true;
    }
    if (!changed) return;
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, state, XCB_ATOM_ATOM, 32,
                        static_cast<uint32_t>(atoms.size()), atoms.data());
    // xcb buffers requests; without the flush this one could wait there unsent.
    xcb_flush(connection);
}

}  // namespace zest
