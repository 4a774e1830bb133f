/*
 * Maps a virtual key to a keysym and searches an XKB keymap, compiled from text and cached, for a
 * keycode that types it.
 */
#include "wayland/ChordKeymap.h"

#include "core/ChordKeys.h"

namespace zest {

xkb_keysym_t ChordKeysym(uint8_t virtualKey) {
    const TChordKey* key = FindChordKey(virtualKey);
    return key ? key->Keysym : XKB_KEY_NoSymbol;
}

bool TypesAtFirstLevel(xkb_keymap* keymap, xkb_keycode_t keycode, xkb_keysym_t keysym) {
    const xkb_keysym_t* syms = nullptr;
    // Layout 0, level 0 only; a key can yield several symbols there, and one match is enough.
    const int count = xkb_keymap_key_get_syms_by_level(keymap, keycode, 0, 0, &syms);
    for (int i = 0; i < count; ++i)
        if (syms[i] == keysym) return true;
    return false;
}

xkb_keycode_t KeycodeAtFirstLevel(xkb_keymap* keymap, xkb_keysym_t keysym) {
    // An unknown virtual key arrives as NoSymbol and gets 0, the same answer as a keysym found on
    // no key.
    if (keysym == XKB_KEY_NoSymbol) return 0;
    for (xkb_keycode_t code = xkb_keymap_min_keycode(keymap);
         code <= xkb_keymap_max_keycode(keymap); ++code)
        if (TypesAtFirstLevel(keymap, code, keysym)) return code;
    return 0;
}

TCompiledKeymap::~TCompiledKeymap() {
    if (FKeymap) xkb_keymap_unref(FKeymap);
    if (FContext) xkb_context_unref(FContext);
}

xkb_keymap* TCompiledKeymap::Of(const std::string& text) {
    if (FKeymap && text == FText) return FKeymap;
    if (!FContext) FContext = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    if (!FContext) return nullptr;
    xkb_keymap* keymap = xkb_keymap_new_from_string(
        FContext, text.c_str(), XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS);
    // A failed compile leaves the cached keymap and its text paired.
    if (!keymap) return nullptr;
    // Pointers returned earlier are borrowed, so new text ends their validity unless the caller
    // holds a reference.
    if (FKeymap) xkb_keymap_unref(FKeymap);
    FKeymap = keymap;
    FText = text;
    return FKeymap;
}

}  // namespace zest
