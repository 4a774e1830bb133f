// Key injection on KDE Plasma (KWin), for the hot corner's chord.
#pragma once

#include <bitset>
#include <cstdint>
#include <memory>
#include <mutex>

#include "ports/System.h"
#include "wayland/ChordKeymap.h"

struct wl_display;
struct wl_registry;
struct org_kde_kwin_fake_input;

namespace zest {

class TWaylandConnection;

// Sends each press or release with KWin's org_kde_kwin_fake_input (version 4,
// keyboard_key), on a Wayland connection of its own. KWin offers that
// interface only to a program whose installed desktop file lists it in
// X-KDE-Wayland-Interfaces (and names the installed executable in Exec=); a
// program run from its build tree does not get it.
//
// Keys, as the Linux input codes of the chord's key table (core/ChordKeys.h).
// Other keys send nothing. KWin applies its own keymap and modifiers to them, as to a
// keyboard's.
//
// Whether a key can be typed is asked of the seat's keymap (which KWin applies
// to these codes too): the key's code must type its key symbol (Super_L for
// KEY_LEFTMETA, ...) at the first level of the first layout.
//
// A connection that broke is made again at the next key or question, with a
// line on standard error.
//
// Thread-safe: the hot corner's workers call it; each call sends its one
// request before returning. It waits for the compositor only while the
// connection's socket is full (a second at most). Never leaves a key down: a key still pressed when
// the object goes is released then, and a release is always sent, also for a key whose press was
// not.
class TKWinFakeInputKeyInput : public IKeyInput {
public:
    // Connects to the compositor that WAYLAND_DISPLAY names and asks for the
    // interface (one round trip). nullptr when nothing answers.
    static std::unique_ptr<TKWinFakeInputKeyInput> Open();
    ~TKWinFakeInputKeyInput() override;
    TKWinFakeInputKeyInput(const TKWinFakeInputKeyInput&) = delete;
    TKWinFakeInputKeyInput& operator=(const TKWinFakeInputKeyInput&) = delete;

    // Whether the compositor offered org_kde_kwin_fake_input at version 4 or
    // later; without it Press and Release send nothing.
    bool Offered() const { return FFakeInput != nullptr; }

    void Press(uint8_t virtualKey) override;
    void Release(uint8_t virtualKey) override;
    // True while the seat's keymap is not known.
    bool CanType(uint8_t virtualKey) override;
    // Where the seat's keymap comes from; set once, before the first key.
    void UseSeatKeymapOf(std::shared_ptr<TWaylandConnection> connection);

    // The Linux input code sent for a virtual key; 0 for a key it does not send.
    static uint32_t LinuxKeyCode(uint8_t virtualKey);

    // The registry listener's entry point.
    void OnGlobal(wl_registry* registry, uint32_t name, const char* interface, uint32_t version);

private:
    TKWinFakeInputKeyInput() = default;
    // Connects and binds the interface; false when nothing answers. FMutex
    // held, or the object not yet shared.
    bool Connect();
    void Disconnect();
    // FMutex held: a broken connection replaced by a new one.
    void Mend();
    void Send(uint8_t virtualKey, bool pressed);

    std::shared_ptr<TWaylandConnection> FSeatConnection;
    TCompiledKeymap FKeymap;  // guarded by FMutex
    wl_display* FDisplay = nullptr;
    wl_registry* FRegistry = nullptr;
    org_kde_kwin_fake_input* FFakeInput = nullptr;
    std::mutex FMutex;       // one request at a time, in call order
    std::bitset<256> FDown;  // guarded by FMutex: virtual keys pressed
};

}  // namespace zest
