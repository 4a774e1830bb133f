// Key injection on wlroots compositors, for the hot corner's chord.
#pragma once

#include <memory>
#include <string>

#include "ports/System.h"
#include "wayland/WaylandConnection.h"

struct zwp_virtual_keyboard_v1;
struct xkb_context;
struct xkb_keymap;
struct xkb_state;

namespace zest {

// Sends each press or release through a virtual keyboard of the seat
// (zwp_virtual_keyboard_v1), made at the first key. Its keymap is the seat's
// own, as the seat's keyboard sent it, so that the user's layout stays in
// force for the applications after the chord; only when the seat sends none
// is a keymap compiled from libxkbcommon's default rules (XKB_DEFAULT_*).
// After every change of a modifier the compositor is told the modifiers too.
//
// Keys: the keysyms of the chord's key table (core/ChordKeys.h), looked up
// at the first level of the first layout of that keymap (a keymap change is taken at the next
// question or key). A key the keymap lacks sends nothing rather than a wrong key, and CanType says
// so. When the connection breaks, the virtual keyboard goes with it; the next key makes a new one
// on the new connection.
//
// Thread-safe: each event is handed to the connection's thread and sent from
// there, in call order; the caller (the hot corner's worker) waits for that.
class TWaylandKeyInput : public IKeyInput, private IWaylandSeatObserver {
public:
    explicit TWaylandKeyInput(std::shared_ptr<TWaylandConnection> connection);
    ~TWaylandKeyInput() override;
    TWaylandKeyInput(const TWaylandKeyInput&) = delete;
    TWaylandKeyInput& operator=(const TWaylandKeyInput&) = delete;

    void Press(uint8_t virtualKey) override;
    void Release(uint8_t virtualKey) override;
    // True as well while no keymap can be had (no connection): then nothing
    // is sent, and no key is known to be missing.
    bool CanType(uint8_t virtualKey) override;

private:
    // The connection's thread.
    void Send(uint8_t virtualKey, bool pressed);
    bool Ready();
    void Drop();
    void ConnectionLost() override;

    std::shared_ptr<TWaylandConnection> FConnection;
    zwp_virtual_keyboard_v1* FKeyboard = nullptr;
    std::string FKeymapText;  // what the virtual keyboard was given
    xkb_context* FContext = nullptr;
    xkb_keymap* FKeymap = nullptr;
    xkb_state* FState = nullptr;
};

}  // namespace zest
