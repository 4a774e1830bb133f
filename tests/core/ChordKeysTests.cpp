#include <gtest/gtest.h>

#include <set>
#include <string>

#include "core/ChordKeys.h"
#include "core/FormTables.h"
#include "core/HotCorner.h"

namespace zest::test {
namespace {

// Every key the chord can type: each first key the settings offer, then Tab.
// A first key added to the settings without a row here would be typed by no
// key input on Linux.
TEST(ChordKeys, EveryKeyTheChordCanTypeHasOneRowOfItsOwn) {
    std::set<uint8_t> chordKeys{VK_TAB};
    for (const TFirstKeyEntry& entry : kFirstKeys) chordKeys.insert(entry.WinKey);
    std::set<uint8_t> virtualKeys;
    std::set<uint32_t> keysyms;
    std::set<uint32_t> evdevCodes;
    for (const TChordKey& key : kChordKeys) {
        SCOPED_TRACE(key.Name);
        EXPECT_TRUE(chordKeys.count(key.VirtualKey)) << "a row for a key the chord never types";
        EXPECT_TRUE(virtualKeys.insert(key.VirtualKey).second) << "two rows for one key";
        EXPECT_TRUE(keysyms.insert(key.Keysym).second) << "two keys typing one keysym";
        EXPECT_TRUE(evdevCodes.insert(key.EvdevCode).second) << "two keys sending one code";
        EXPECT_NE(key.Keysym, 0u);
        EXPECT_NE(key.EvdevCode, 0u);
        // The notice of a missing key names this key.
        EXPECT_NE(THotCorner::MissingKeyText(key.VirtualKey).find(std::string(key.Name)),
                  std::string::npos);
    }
    for (uint8_t virtualKey : chordKeys) {
        const TChordKey* key = FindChordKey(virtualKey);
        ASSERT_NE(key, nullptr) << int(virtualKey);
        EXPECT_EQ(key->VirtualKey, virtualKey);
    }
}

// The key inputs send nothing for these rather than a guess.
TEST(ChordKeys, KeysOutsideTheChordHaveNoRow) {
    for (uint8_t virtualKey : {uint8_t{0}, VK_LBUTTON, VK_RBUTTON, VK_SHIFT, VK_CONTROL, VK_MENU,
                               VK_RWIN, uint8_t{0xFF}})
        EXPECT_EQ(FindChordKey(virtualKey), nullptr) << int(virtualKey);
}

}  // namespace
}  // namespace zest::test
