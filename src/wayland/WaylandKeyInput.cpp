/*
 * Types keys through a virtual keyboard that carries the seat's keymap. Press, Release and CanType
 * run on the connection's thread and first go through Ready, which makes the keyboard when there
 * is none and takes over a changed seat keymap. Send then finds the key in FKeymap, sends it and
 * tracks the modifiers in FState. Keyboard, keymap and state go together when the connection is
 * lost; FContext is kept until destruction.
 */
#include "wayland/WaylandKeyInput.h"

#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <chrono>
#include <cstdlib>

#include "virtual-keyboard-unstable-v1-client.h"
#include "wayland/ChordKeymap.h"

namespace zest {
namespace {

// The keymap as a file the compositor can map; -1 on failure.
int KeymapFile(const std::string& text) {
    const int fd = memfd_create("zestwatch-keymap", MFD_CLOEXEC);
    if (fd < 0) return -1;
    // The compositor reads the terminating NUL too.
    const size_t size = text.size() + 1;
    size_t done = 0;
    while (done < size) {
        // A write may take only part of the text, so the loop goes on from done. For a text of 3
        // characters it ends after 4 bytes, the NUL included.
        const ssize_t n = write(fd, text.c_str() + done, size - done);
        if (n <= 0) {
            close(fd);
            return -1;
        }
        done += static_cast<size_t>(n);
    }
    return fd;
}

// Cut to 32 bits, the count wraps about every 49.7 days.
uint32_t NowMs() {
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

}  // namespace

TWaylandKeyInput::TWaylandKeyInput(std::shared_ptr<TWaylandConnection> connection)
    : FConnection(std::move(connection)) {
    FConnection->Run([this] { FConnection->AddObserver(this); });
}

TWaylandKeyInput::~TWaylandKeyInput() {
    FConnection->Run([this] {
        Drop();
        FConnection->RemoveObserver(this);
    });
    if (FContext) xkb_context_unref(FContext);
}

bool TWaylandKeyInput::CanType(uint8_t virtualKey) {
    bool can = true;
    FConnection->Run([&] {
        if (Ready()) can = KeycodeAtFirstLevel(FKeymap, ChordKeysym(virtualKey)) != 0;
    });
    return can;
}

void TWaylandKeyInput::ConnectionLost() { Drop(); }

void TWaylandKeyInput::Press(uint8_t virtualKey) {
    FConnection->Run([this, virtualKey] { Send(virtualKey, true); });
}

void TWaylandKeyInput::Release(uint8_t virtualKey) {
    FConnection->Run([this, virtualKey] { Send(virtualKey, false); });
}

void TWaylandKeyInput::Drop() {
    if (FKeyboard) zwp_virtual_keyboard_v1_destroy(FKeyboard);
    if (FState) xkb_state_unref(FState);
    if (FKeymap) xkb_keymap_unref(FKeymap);
    // Cleared so that a second Drop, as when the destructor follows a lost connection, releases
    // nothing twice, and so that Ready starts anew.
    FKeyboard = nullptr;
    FState = nullptr;
    FKeymap = nullptr;
    FKeymapText.clear();
}

// True when there is a keyboard with a keymap to type on. If a new keymap cannot be built or
// written to a file, a keyboard made earlier goes on with its old one.
bool TWaylandKeyInput::Ready() {
    if (!FConnection->KeyboardManager() || !FConnection->Seat()) return false;
    if (!FContext) FContext = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    if (!FContext) return false;
    const std::string& seatKeymap = FConnection->SeatKeymap();
    // Once the virtual keyboard has typed, the seat reports its keymap: the
    // same text, which changes nothing.
    if (FKeyboard && (seatKeymap.empty() || seatKeymap == FKeymapText)) return true;
    // A keyboard that is being typed on keeps its keymap until its keys are
    // up; a new seat keymap is taken between chords.
    if (FState && xkb_state_serialize_mods(FState, XKB_STATE_MODS_DEPRESSED) != 0) return true;
    std::string text = seatKeymap;
    xkb_keymap* keymap = nullptr;
    if (!text.empty())
        keymap = xkb_keymap_new_from_string(FContext, text.c_str(), XKB_KEYMAP_FORMAT_TEXT_V1,
                                            XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (!keymap) {
        keymap = xkb_keymap_new_from_names(FContext, nullptr, XKB_KEYMAP_COMPILE_NO_FLAGS);
        if (!keymap) return FKeyboard != nullptr;
        char* fallback = xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1);
        text = fallback ? fallback : "";
        std::free(fallback);
        // With a keyboard already made, this point is reached only when the seat's text does not
        // compile. Without the check, each key would hand the compositor the same fallback again.
        if (text == FKeymapText && FKeyboard) {
            xkb_keymap_unref(keymap);
            return true;
        }
    }
    const int fd = KeymapFile(text);
    if (fd < 0) {
        xkb_keymap_unref(keymap);
        return FKeyboard != nullptr;
    }
    if (!FKeyboard)
        FKeyboard = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(
            FConnection->KeyboardManager(), FConnection->Seat());
    zwp_virtual_keyboard_v1_keymap(FKeyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd,
                                   static_cast<uint32_t>(text.size() + 1));
    // libwayland duplicates the descriptor when it queues the request, so this copy can be closed
    // before the flush.
    close(fd);
    if (FState) xkb_state_unref(FState);
    if (FKeymap) xkb_keymap_unref(FKeymap);
    // FKeymap takes over the reference made above. The new state starts with no modifier down,
    // which fits, since none was held when the swap was allowed.
    FKeymap = keymap;
    FState = xkb_state_new(keymap);
    FKeymapText = std::move(text);
    return FState != nullptr;
}

void TWaylandKeyInput::Send(uint8_t virtualKey, bool pressed) {
    if (!Ready()) return;
    const xkb_keycode_t code = KeycodeAtFirstLevel(FKeymap, ChordKeysym(virtualKey));
    // Code 0 means the keymap lacks the key; going on would wrap the subtraction below. An XKB
    // code of 38 goes out as 30.
    if (code == 0) return;
    // Wayland key codes are evdev's: XKB's less 8.
    zwp_virtual_keyboard_v1_key(
        FKeyboard, NowMs(), code - 8,
        pressed ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED);
    const xkb_state_component changed =
        xkb_state_update_key(FState, code, pressed ? XKB_KEY_DOWN : XKB_KEY_UP);
    // The virtual keyboard protocol carries modifiers in a request of their own. Pressing or
    // releasing Ctrl changes the effective mask and comes through here; a letter typed while it is
    // held does not.
    if (changed & XKB_STATE_MODS_EFFECTIVE) {
        zwp_virtual_keyboard_v1_modifiers(
            FKeyboard, xkb_state_serialize_mods(FState, XKB_STATE_MODS_DEPRESSED),
            xkb_state_serialize_mods(FState, XKB_STATE_MODS_LATCHED),
            xkb_state_serialize_mods(FState, XKB_STATE_MODS_LOCKED),
            xkb_state_serialize_layout(FState, XKB_STATE_LAYOUT_EFFECTIVE));
    }
    // Requests wait in the client's buffer until flushed, so each key is pushed out at once.
    wl_display_flush(FConnection->Display());
}

}  // namespace zest
