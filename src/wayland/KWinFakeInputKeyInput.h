// Key injection on KDE Plasma (KWin), for the hot corner's chord.
#pragma once

#include <bitset>
#include <cstdint>
#include <memory>
#include <mutex>

#include "ports/System.h"

struct wl_display;
struct wl_registry;
struct org_kde_kwin_fake_input;

namespace zest {

// Sends each press or release with KWin's org_kde_kwin_fake_input (version 4,
// keyboard_key), on a Wayland connection of its own. KWin offers that
// interface only to a program whose installed desktop file lists it in
// X-KDE-Wayland-Interfaces (and names the installed executable in Exec=); a
// program run from its build tree does not get it.
//
// Keys, as Linux input codes: VK_LWIN -> KEY_LEFTMETA, VK_LMENU ->
// KEY_LEFTALT, VK_LCONTROL -> KEY_LEFTCTRL, VK_TAB -> KEY_TAB. Other keys send
// nothing. KWin applies its own keymap and modifiers to them, as to a
// keyboard's.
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

    // The Linux input code sent for a virtual key; 0 for a key it does not send.
    static uint32_t LinuxKeyCode(uint8_t virtualKey);

    // The registry listener's entry point.
    void OnGlobal(wl_registry* registry, uint32_t name, const char* interface, uint32_t version);

private:
    explicit TKWinFakeInputKeyInput(wl_display* display);
    void Send(uint8_t virtualKey, bool pressed);

    wl_display* FDisplay;
    wl_registry* FRegistry = nullptr;
    org_kde_kwin_fake_input* FFakeInput = nullptr;
    std::mutex FMutex;       // one request at a time, in call order
    std::bitset<256> FDown;  // guarded by FMutex: virtual keys pressed
};

}  // namespace zest
