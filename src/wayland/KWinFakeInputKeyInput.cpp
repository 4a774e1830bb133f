#include "wayland/KWinFakeInputKeyInput.h"

#include <linux/input-event-codes.h>
#include <poll.h>
#include <wayland-client.h>

#include <cerrno>
#include <cstring>

#include "fake-input-client.h"

namespace zest {
namespace {

constexpr uint32_t KeyboardKeySince = 4;

void Global(void* data, wl_registry* registry, uint32_t name, const char* interface,
            uint32_t version) {
    static_cast<TKWinFakeInputKeyInput*>(data)->OnGlobal(registry, name, interface, version);
}

void GlobalRemove(void*, wl_registry*, uint32_t) {}

const wl_registry_listener RegistryListener = {Global, GlobalRemove};

// Sends what is buffered. A compositor that is slow to read fills the socket;
// then this waits until it reads again, for at most a second each time, so
// that no request (a release above all) is left in the buffer.
void Flush(wl_display* display) {
    while (wl_display_flush(display) < 0 && errno == EAGAIN) {
        pollfd socket = {wl_display_get_fd(display), POLLOUT, 0};
        if (poll(&socket, 1, 1000) <= 0) return;
    }
}

}  // namespace

std::unique_ptr<TKWinFakeInputKeyInput> TKWinFakeInputKeyInput::Open() {
    wl_display* display = wl_display_connect(nullptr);
    if (!display) return nullptr;
    std::unique_ptr<TKWinFakeInputKeyInput> input(new TKWinFakeInputKeyInput(display));
    input->FRegistry = wl_display_get_registry(display);
    wl_registry_add_listener(input->FRegistry, &RegistryListener, input.get());
    if (wl_display_roundtrip(display) < 0) return nullptr;
    if (input->FFakeInput) {
        // KWin takes events only from a fake input that said who it is.
        org_kde_kwin_fake_input_authenticate(input->FFakeInput, "Zestwatch",
                                             "The hot corner sends a key chord");
        Flush(display);
    }
    return input;
}

TKWinFakeInputKeyInput::TKWinFakeInputKeyInput(wl_display* display) : FDisplay(display) {}

TKWinFakeInputKeyInput::~TKWinFakeInputKeyInput() {
    {
        std::lock_guard<std::mutex> lock(FMutex);
        for (unsigned key = 0; key < FDown.size(); ++key)
            if (FDown[key] && FFakeInput)
                org_kde_kwin_fake_input_keyboard_key(FFakeInput, LinuxKeyCode(key),
                                                     WL_KEYBOARD_KEY_STATE_RELEASED);
        FDown.reset();
    }
    if (FFakeInput) org_kde_kwin_fake_input_destroy(FFakeInput);
    if (FRegistry) wl_registry_destroy(FRegistry);
    // The releases reach the compositor before the connection closes.
    wl_display_roundtrip(FDisplay);
    wl_display_disconnect(FDisplay);
}

void TKWinFakeInputKeyInput::OnGlobal(wl_registry* registry, uint32_t name, const char* interface,
                                      uint32_t version) {
    if (std::strcmp(interface, org_kde_kwin_fake_input_interface.name) != 0 ||
        version < KeyboardKeySince || FFakeInput)
        return;
    FFakeInput = static_cast<org_kde_kwin_fake_input*>(
        wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, KeyboardKeySince));
}

uint32_t TKWinFakeInputKeyInput::LinuxKeyCode(uint8_t virtualKey) {
    switch (virtualKey) {
        case VK_LWIN:
            return KEY_LEFTMETA;
        case VK_LMENU:
            return KEY_LEFTALT;
        case VK_LCONTROL:
            return KEY_LEFTCTRL;
        case VK_TAB:
            return KEY_TAB;
        default:
            return 0;
    }
}

void TKWinFakeInputKeyInput::Press(uint8_t virtualKey) { Send(virtualKey, true); }

void TKWinFakeInputKeyInput::Release(uint8_t virtualKey) { Send(virtualKey, false); }

void TKWinFakeInputKeyInput::Send(uint8_t virtualKey, bool pressed) {
    const uint32_t code = LinuxKeyCode(virtualKey);
    std::lock_guard<std::mutex> lock(FMutex);
    if (!FFakeInput || code == 0) return;
    org_kde_kwin_fake_input_keyboard_key(
        FFakeInput, code, pressed ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED);
    FDown[virtualKey] = pressed;
    Flush(FDisplay);
}

}  // namespace zest
