/*
 * Sends the chord's keys through KWin's fake input, with every use of the connection handed to its
 * thread by Run. Press and Release both end in Send, which notes in FDown what is held so that the
 * destructor can let it go. The object observes the connection because a new connection brings a
 * new fake input, which has to be authenticated before it types.
 */
#include "wayland/KWinFakeInputKeyInput.h"

#include <wayland-client.h>

#include "core/ChordKeys.h"
#include "fake-input-client.h"

namespace zest {

TKWinFakeInputKeyInput::TKWinFakeInputKeyInput(std::shared_ptr<TWaylandConnection> connection)
    : FConnection(std::move(connection)) {
    FConnection->Run([this] {
        FConnection->AddObserver(this);
        Authenticate();
    });
}

// Releasing, flushing and leaving the observer list are one task, so no loss or reconnection can
// come between them; until then the connection holds a bare pointer to this object.
TKWinFakeInputKeyInput::~TKWinFakeInputKeyInput() {
    FConnection->Run([this] {
        if (org_kde_kwin_fake_input* fakeInput = FConnection->FakeInput())
            for (unsigned key = 0; key < FDown.size(); ++key)
                if (FDown[key])
                    org_kde_kwin_fake_input_keyboard_key(fakeInput, LinuxKeyCode(key),
                                                         WL_KEYBOARD_KEY_STATE_RELEASED);
        FDown.reset();
        FConnection->FlushWaiting();
        FConnection->RemoveObserver(this);
    });
    // The releases reach the compositor before the connection can close.
    FConnection->RoundTrip();
}

void TKWinFakeInputKeyInput::Authenticate() {
    // KWin takes events only from a fake input that said who it is.
    if (org_kde_kwin_fake_input* fakeInput = FConnection->FakeInput()) {
        org_kde_kwin_fake_input_authenticate(fakeInput, "Zestwatch",
                                             "The hot corner sends a key chord");
        FConnection->FlushWaiting();
    }
}

void TKWinFakeInputKeyInput::ConnectionLost() {
    // The compositor let go of the keys of the dead connection's device.
    FDown.reset();
}

void TKWinFakeInputKeyInput::Reconnected() { Authenticate(); }

bool TKWinFakeInputKeyInput::CanType(uint8_t virtualKey) {
    // Zero marks a key outside the chord's table. KEY_LEFTMETA is 125 and is looked up below as
    // XKB key 133.
    const uint32_t code = LinuxKeyCode(virtualKey);
    if (code == 0) return false;
    // Stays true when Run returns without running the task.
    bool can = true;
    FConnection->Run([&] {
        const std::string& text = FConnection->SeatKeymap();
        xkb_keymap* keymap = text.empty() ? nullptr : FKeymap.Of(text);
        // Wayland key codes are evdev's: XKB's less 8.
        can = !keymap || TypesAtFirstLevel(keymap, code + 8, ChordKeysym(virtualKey));
    });
    return can;
}

uint32_t TKWinFakeInputKeyInput::LinuxKeyCode(uint8_t virtualKey) {
    const TChordKey* key = FindChordKey(virtualKey);
    return key ? key->EvdevCode : 0;
}

void TKWinFakeInputKeyInput::Press(uint8_t virtualKey) {
    FConnection->Run([this, virtualKey] { Send(virtualKey, true); });
}

void TKWinFakeInputKeyInput::Release(uint8_t virtualKey) {
    FConnection->Run([this, virtualKey] { Send(virtualKey, false); });
}

void TKWinFakeInputKeyInput::Send(uint8_t virtualKey, bool pressed) {
    const uint32_t code = LinuxKeyCode(virtualKey);
    org_kde_kwin_fake_input* fakeInput = FConnection->FakeInput();
    if (!fakeInput || code == 0) return;
    org_kde_kwin_fake_input_keyboard_key(
        fakeInput, code, pressed ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED);
    // Set only after the event was handed to libwayland; a byte always fits the 256 bits.
    FDown[virtualKey] = pressed;
    FConnection->FlushWaiting();
}

}  // namespace zest
