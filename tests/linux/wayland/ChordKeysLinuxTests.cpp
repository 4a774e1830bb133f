// The chord's key table against the system's own headers: the core writes the
// key symbols and input codes as plain numbers.
#include <gtest/gtest.h>
#include <linux/input-event-codes.h>
#include <xkbcommon/xkbcommon.h>

#include <string>

#include "core/ChordKeys.h"

namespace zest {
namespace {

struct TSystemKey {
    uint8_t VirtualKey;
    xkb_keysym_t Keysym;
    const char* KeysymName;
    uint32_t EvdevCode;
};

TEST(ChordKeysOnLinux, RowsHoldTheSystemsKeysymsAndInputCodes) {
    const TSystemKey expected[] = {
        {VK_LWIN, XKB_KEY_Super_L, "Super_L", KEY_LEFTMETA},
        {VK_LMENU, XKB_KEY_Alt_L, "Alt_L", KEY_LEFTALT},
        {VK_LCONTROL, XKB_KEY_Control_L, "Control_L", KEY_LEFTCTRL},
        {VK_TAB, XKB_KEY_Tab, "Tab", KEY_TAB},
    };
    ASSERT_EQ(std::size(kChordKeys), std::size(expected));
    for (const TSystemKey& system : expected) {
        SCOPED_TRACE(system.KeysymName);
        const TChordKey* key = FindChordKey(system.VirtualKey);
        ASSERT_NE(key, nullptr);
        EXPECT_EQ(key->Keysym, system.Keysym);
        char name[64] = {};
        xkb_keysym_get_name(key->Keysym, name, sizeof name);
        EXPECT_EQ(std::string(name), system.KeysymName);
        EXPECT_EQ(key->EvdevCode, system.EvdevCode);
    }
}

}  // namespace
}  // namespace zest
