// Key injection on KDE Plasma (KWin), for the hot corner's chord.
#pragma once

#include <bitset>
#include <cstdint>
#include <memory>

#include "ports/System.h"
#include "wayland/ChordKeymap.h"
#include "wayland/WaylandConnection.h"

namespace zest {

// Sends each press or release with KWin's org_kde_kwin_fake_input (version 4,
// keyboard_key) that the connection bound. KWin offers that interface only to
// a program whose installed desktop file lists it in
// X-KDE-Wayland-Interfaces (and names the installed executable in Exec=); a
// program run from its build tree does not get it.
//
// Keys, as the Linux input codes of the chord's key table (core/ChordKeys.h).
// Other keys send nothing. KWin applies its own keymap and modifiers to them,
// as to a keyboard's.
//
// Whether a key can be typed is asked of the seat's keymap (which KWin applies
// to these codes too): the key's code must type its key symbol (Super_L for
// KEY_LEFTMETA, ...) at the first level of the first layout.
//
// When the connection breaks, the compositor lets go of the keys it held
// down; on the new connection the fake input says who it is again before the
// next key.
//
// Thread-safe: each event is handed to the connection's thread and sent from
// there, in call order; the caller (the hot corner's worker) waits for that,
// and while the connection's socket is full, for the compositor to read (a
// second at most). Never leaves a key down: a key still pressed when the
// object goes is released then, and a release is always sent, also for a key
// whose press was not.
class TKWinFakeInputKeyInput : public IKeyInput, private IWaylandSeatObserver {
public:
    // Says who it is to KWin at once when the connection has the interface.
    explicit TKWinFakeInputKeyInput(std::shared_ptr<TWaylandConnection> connection);
    // Releases the keys still down and waits until KWin has them.
    ~TKWinFakeInputKeyInput() override;
    TKWinFakeInputKeyInput(const TKWinFakeInputKeyInput&) = delete;
    TKWinFakeInputKeyInput& operator=(const TKWinFakeInputKeyInput&) = delete;

    void Press(uint8_t virtualKey) override;
    void Release(uint8_t virtualKey) override;
    // True while the seat's keymap is not known.
    bool CanType(uint8_t virtualKey) override;

    // The Linux input code sent for a virtual key; 0 for a key it does not send.
    static uint32_t LinuxKeyCode(uint8_t virtualKey);

private:
    // The connection's thread.
    void Authenticate();
    void Send(uint8_t virtualKey, bool pressed);
    void ConnectionLost() override;
    void Reconnected() override;

    std::shared_ptr<TWaylandConnection> FConnection;
    // The connection's thread only.
    TCompiledKeymap FKeymap;
    std::bitset<256> FDown;  // virtual keys pressed
};

}  // namespace zest
