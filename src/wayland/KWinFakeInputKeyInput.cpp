#include "wayland/KWinFakeInputKeyInput.h"

#include <poll.h>
#include <wayland-client.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/ChordKeys.h"
#include "fake-input-client.h"
#include "wayland/WaylandConnection.h"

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
    std::unique_ptr<TKWinFakeInputKeyInput> input(new TKWinFakeInputKeyInput);
    if (!input->Connect()) return nullptr;
    return input;
}

bool TKWinFakeInputKeyInput::Connect() {
    FDisplay = wl_display_connect(nullptr);
    if (!FDisplay) return false;
    FRegistry = wl_display_get_registry(FDisplay);
    wl_registry_add_listener(FRegistry, &RegistryListener, this);
    if (wl_display_roundtrip(FDisplay) < 0) {
        Disconnect();
        return false;
    }
    if (FFakeInput) {
        // KWin takes events only from a fake input that said who it is.
        org_kde_kwin_fake_input_authenticate(FFakeInput, "Zestwatch",
                                             "The hot corner sends a key chord");
        Flush(FDisplay);
    }
    return true;
}

void TKWinFakeInputKeyInput::Disconnect() {
    if (FFakeInput) org_kde_kwin_fake_input_destroy(FFakeInput);
    if (FRegistry) wl_registry_destroy(FRegistry);
    if (FDisplay) wl_display_disconnect(FDisplay);
    FFakeInput = nullptr;
    FRegistry = nullptr;
    FDisplay = nullptr;
}

void TKWinFakeInputKeyInput::Mend() {
    if (FDisplay && wl_display_get_error(FDisplay) == 0) return;
    const int error = FDisplay ? wl_display_get_error(FDisplay) : 0;
    Disconnect();
    // The compositor let go of the keys of the dead connection's device.
    FDown.reset();
    if (!Connect()) return;
    std::fprintf(stderr,
                 "zestwatch: KWin closed the connection of the hot corner's keys (%s); a new "
                 "connection took its place.\n",
                 std::strerror(error ? error : EPIPE));
}

void TKWinFakeInputKeyInput::UseSeatKeymapOf(std::shared_ptr<TWaylandConnection> connection) {
    FSeatConnection = std::move(connection);
}

bool TKWinFakeInputKeyInput::CanType(uint8_t virtualKey) {
    const uint32_t code = LinuxKeyCode(virtualKey);
    if (code == 0) return false;
    std::string text;
    if (FSeatConnection) FSeatConnection->Run([&] { text = FSeatConnection->SeatKeymap(); });
    std::lock_guard<std::mutex> lock(FMutex);
    Mend();
    xkb_keymap* keymap = text.empty() ? nullptr : FKeymap.Of(text);
    // Wayland key codes are evdev's: XKB's less 8.
    return !keymap || TypesAtFirstLevel(keymap, code + 8, ChordKeysym(virtualKey));
}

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
    FFakeInput = nullptr;
    // The releases reach the compositor before the connection closes.
    if (FDisplay) wl_display_roundtrip(FDisplay);
    Disconnect();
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
    const TChordKey* key = FindChordKey(virtualKey);
    return key ? key->EvdevCode : 0;
}

void TKWinFakeInputKeyInput::Press(uint8_t virtualKey) { Send(virtualKey, true); }

void TKWinFakeInputKeyInput::Release(uint8_t virtualKey) { Send(virtualKey, false); }

void TKWinFakeInputKeyInput::Send(uint8_t virtualKey, bool pressed) {
    const uint32_t code = LinuxKeyCode(virtualKey);
    std::lock_guard<std::mutex> lock(FMutex);
    Mend();
    if (!FFakeInput || code == 0) return;
    org_kde_kwin_fake_input_keyboard_key(
        FFakeInput, code, pressed ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED);
    FDown[virtualKey] = pressed;
    Flush(FDisplay);
}

}  // namespace zest
