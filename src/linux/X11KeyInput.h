// Key injection through XTest, for the hot corner's chord.
#pragma once

#include "linux/X11Connection.h"
#include "ports/System.h"

namespace zest {

// Sends each press or release as one XTest key event, on an X connection of
// its own or one shared with the input state. Thread-safe (the hot corner's
// worker calls it): the connection is used under its mutex, and every event
// has reached the server when the call returns (one round trip), in call
// order.
//
// Keys: the keysyms of the chord's key table (core/ChordKeys.h), looked up
// in the current keymap at each event: the key whose first level types that
// keysym. A key that has no such key code there (or
// any other virtual key) sends nothing rather than a wrong key. Without an X
// server nothing is sent. Keymap changes (xmodmap, setxkbmap) are taken in
// from the connection's MappingNotify events before each lookup.
class X11KeyInput : public IKeyInput {
public:
    explicit X11KeyInput(TSharedX11Connection connection = std::make_shared<TX11Connection>());
    X11KeyInput(const X11KeyInput&) = delete;
    X11KeyInput& operator=(const X11KeyInput&) = delete;

    void Press(uint8_t virtualKey) override;
    void Release(uint8_t virtualKey) override;
    // The current keymap has a key that types the key's keysym (see above).
    // True without XTest or an X server, where nothing is sent anyway.
    bool CanType(uint8_t virtualKey) override;

private:
    void Send(uint8_t virtualKey, bool pressed);

    TSharedX11Connection FConnection;
    // The connection's display when the server has XTest, else nullptr.
    _XDisplay* FDisplay = nullptr;
};

}  // namespace zest
