// The keys the hot corner's chord can type, and what each is called on the
// systems whose key inputs type them. One table for every key input: the
// X11 and Wayland ones look a key up here instead of keeping lists of their
// own. Numbers only, so that the core stays free of X11 and Linux headers.
#pragma once

#include <cstdint>
#include <string_view>

#include "ports/System.h"

namespace zest {

struct TChordKey {
    uint8_t VirtualKey;
    // The X11 key symbol (keysymdef.h's XK_..., libxkbcommon's XKB_KEY_...)
    // that the key must type at the first level of the layout.
    uint32_t Keysym;
    // The Linux input event code (input-event-codes.h's KEY_...) of the key
    // on a standard keyboard; KWin's fake input sends these.
    uint32_t EvdevCode;
    // The key as the user is told about it when the layout lacks it.
    std::string_view Name;
};

// The first keys the user can choose, then Tab.
inline constexpr TChordKey kChordKeys[] = {
    {VK_LWIN, 0xffeb /* Super_L */, 125 /* KEY_LEFTMETA */, "the left Windows key (Super_L)"},
    {VK_LMENU, 0xffe9 /* Alt_L */, 56 /* KEY_LEFTALT */, "the left Alt key (Alt_L)"},
    {VK_LCONTROL, 0xffe3 /* Control_L */, 29 /* KEY_LEFTCTRL */,
     "the left Control key (Control_L)"},
    {VK_TAB, 0xff09 /* Tab */, 15 /* KEY_TAB */, "Tab"},
};

// The row of a virtual key; nullptr for a key the chord never types.
constexpr const TChordKey* FindChordKey(uint8_t virtualKey) {
    for (const TChordKey& key : kChordKeys)
        if (key.VirtualKey == virtualKey) return &key;
    return nullptr;
}

}  // namespace zest
