// The chord's keys in an XKB keymap, for the Wayland key inputs.
#pragma once

#include <xkbcommon/xkbcommon.h>

#include <cstdint>
#include <string>

namespace zest {

// The key symbol a virtual key of the chord stands for (see ChordKeys);
// XKB_KEY_NoSymbol for any other.
xkb_keysym_t ChordKeysym(uint8_t virtualKey);

// Whether `keysym` is on the first level of the first layout of `keycode`.
bool TypesAtFirstLevel(xkb_keymap* keymap, xkb_keycode_t keycode, xkb_keysym_t keysym);

// The first key code that types `keysym` at the first level of the first
// layout; 0 when none does.
xkb_keycode_t KeycodeAtFirstLevel(xkb_keymap* keymap, xkb_keysym_t keysym);

// A keymap compiled from its XKB text, kept while the text stays the same.
// One thread at a time.
class TCompiledKeymap {
public:
    TCompiledKeymap() = default;
    ~TCompiledKeymap();
    TCompiledKeymap(const TCompiledKeymap&) = delete;
    TCompiledKeymap& operator=(const TCompiledKeymap&) = delete;

    // The keymap of `text`; nullptr when it does not compile.
    xkb_keymap* Of(const std::string& text);

private:
    xkb_context* FContext = nullptr;
    xkb_keymap* FKeymap = nullptr;
    std::string FText;
};

}  // namespace zest
