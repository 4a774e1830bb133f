// The tables that every frontend walks: the tray menu, the settings window's
// fields and its first-key group, against what the program must show.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "core/FormTables.h"
#include "support/TestWorld.h"

namespace zest::test {
namespace {

// Holds the shared tables against literal copies, row by row, because frontends take order, texts
// and handlers straight from them and a changed row changes what the user sees. The menu, the
// settings fields and the first-key items are each checked for length first, then entry by entry.
// The small lookups that go with the tables are checked alongside: each row must be found again by
// its own values. One test goes further and builds a settings form from fake fields, to see that
// each row's field ends up behind the right spin edit.
TEST(FormTables, TrayMenuHoldsItsEntriesInOrderWithHandlersAndStartingMarks) {
    struct TExpected {
        TMenuLevel Level;
        const char* Caption;  // "-" for a separator
        // Null for a separator and also for an entry that opens a submenu; the caption tells the
        // two apart.
        TMainHandler Handler;
        TCheckItem Check;
        bool StartChecked;
    };
    using L = TMenuLevel;
    using C = TCheckItem;
    using M = TMainZestwatch;
    const TExpected expected[] = {
        {L::Tray, "About", &M::AboutItemClick, C::None, false},
        {L::Tray, "Open", &M::TrayIconClick, C::None, false},
        {L::Tray, "-", nullptr, C::None, false},
        {L::Tray, "Timer", nullptr, C::None, false},
        {L::Timer, "Start/Continue", &M::ResetCycleClick, C::None, false},
        {L::Timer, "-", nullptr, C::None, false},
        {L::Timer, "Reset Timer", &M::ResetTimerButtonClick, C::None, false},
        {L::Tray, "-", nullptr, C::None, false},
        {L::Tray, "Hot Corner Active", &M::HotCornerItemClick, C::HotCorner, true},
        {L::Tray, "Prevent Sleep", &M::PreventSleepItemClick, C::PreventSleep, false},
        {L::Tray, "Run on startup", &M::StartupItemClick, C::Startup, false},
        {L::Tray, "-", nullptr, C::None, false},
        {L::Tray, "Settings", &M::SettingsItemClick, C::None, false},
        {L::Tray, "Quit", &M::QuitItemClick, C::None, false},
    };
    // Stops the test on a difference, because the loop below indexes both tables with one counter.
    ASSERT_EQ(std::size(kTrayMenu), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const TMenuEntry& entry = kTrayMenu[i];
        const TExpected& want = expected[i];
        const bool separator = std::string(want.Caption) == "-";
        EXPECT_EQ(entry.Level, want.Level) << i;
        EXPECT_EQ(entry.Separator(), separator) << i;
        // The dash is only this test's mark for a separator, so it is not compared with the
        // entry's caption.
        if (!separator) {
            EXPECT_EQ(entry.Caption, want.Caption) << i;
        }
        // Derived and not listed: an entry with a caption but no handler, such as "Timer", must be
        // a submenu.
        EXPECT_EQ(entry.Submenu(), !separator && !want.Handler) << i;
        EXPECT_TRUE(entry.Handler == want.Handler) << i;
        EXPECT_EQ(entry.Check, want.Check) << i;
        EXPECT_EQ(entry.StartChecked, want.StartChecked) << i;
    }
    // Each check item has its own slot among the main window's three.
    std::array<int, kCheckItemCount> uses{};
    // Entries without a check are skipped. For the others at() throws on a slot outside the array,
    // and a result of 1, 1, 1 shows that no slot is shared or left unused.
    for (const TMenuEntry& entry : kTrayMenu)
        if (entry.Check != TCheckItem::None) ++uses.at(CheckSlot(entry.Check));
    EXPECT_EQ(uses, (std::array<int, kCheckItemCount>{1, 1, 1}));
}

TEST(FormTables, SettingsFieldsHaveTheirLabelsNamesStartTextsAndRanges) {
    struct TExpected {
        const char* Label;
        const char* Name;
        const char* StartText;
        int64_t Min, Max;
        int MaxLength;
        // A pointer to member names the spin edit without needing a form, so the table can be
        // checked before one exists.
        TSpinEditEx TSettingsForm::*Spin;
        TSettingsHandler Change;
    };
    using F = TSettingsForm;
    // MaxLength is a value of its own and does not follow from the range: a maximum of 60 goes
    // with 0 in the first row, a maximum of 30 with 60 in the third.
    const TExpected expected[] = {
        {"Focus time (min):", "FocusTimeLength", "25", 1, 60, 0, &F::FocusTimeLength,
         &F::FocusTimeLengthChange},
        {"Short break (min):", "ShortBreakLength", "5", 1, 20, 20, &F::ShortBreakLength,
         &F::ShortBreakLengthChange},
        {"Long break (min):", "LongBreakLength", "15", 1, 30, 60, &F::LongBreakLength,
         &F::LongBreakLengthChange},
        {"Hot corner size (px):", "HotCornerSizeEdit", "1", 0, 100, 3, &F::HotCornerSizeEdit,
         &F::HotCornerSizeEditChange},
        {"Hot corner delay (ms):", "HotCornerDelayEdit", "100", 100, 3000, 0,
         &F::HotCornerDelayEdit, &F::HotCornerDelayEditChange},
    };
    ASSERT_EQ(kFieldCount, std::size(expected));
    for (std::size_t row = 0; row < kFieldCount; ++row) {
        const TFieldEntry& entry = kSettingsFields[row];
        const TExpected& want = expected[row];
        EXPECT_EQ(entry.Label, want.Label) << row;
        EXPECT_EQ(entry.Name, want.Name) << row;
        EXPECT_EQ(entry.StartText, want.StartText) << row;
        EXPECT_EQ(entry.MinValue, want.Min) << row;
        EXPECT_EQ(entry.MaxValue, want.Max) << row;
        EXPECT_EQ(entry.MaxLength, want.MaxLength) << row;
        EXPECT_TRUE(entry.Spin == want.Spin) << row;
        EXPECT_TRUE(entry.Change == want.Change) << row;
        // Compares addresses: the lookup must return the table's own row, not an equal copy.
        EXPECT_EQ(&FieldEntryOf(want.Spin), &entry) << row;
    }
}

// A frontend hands its fields over in the order of the rows; each reaches the
// form as the field of its row, with that row's range.
TEST(FormTables, SettingsComponentsGiveEachRowsFieldToItsSpinEdit) {
    std::array<FakeTextField, kFieldCount> texts;
    std::array<ITextField*, kFieldCount> fields{};
    // The position in this array is the only link between a field and its row, so a frontend that
    // fills it in another order would mix up the settings.
    for (std::size_t row = 0; row < kFieldCount; ++row) fields[row] = &texts[row];
    FakeWindow window;
    FakeButton apply;
    FakeRadioGroup radio;
    TZestGlobals globals;
    TSettingsForm form(SettingsComponents(window, apply, fields, radio), globals);
    for (std::size_t row = 0; row < kFieldCount; ++row) {
        const TFieldEntry& entry = kSettingsFields[row];
        // Every field gets a text that no spin edit would write, and gets it again for each row. A
        // value that lands in the wrong field then shows up as a missing "x".
        for (FakeTextField& text : texts) text.FText = "x";
        (form.*entry.Spin).SetValue(entry.MaxValue + 1);
        // One above the maximum is cut back to it, so 61 for the focus time writes "60". This
        // shows the right field and the right range at once.
        for (std::size_t other = 0; other < kFieldCount; ++other)
            EXPECT_EQ(texts[other].FText,
                      other == row ? std::to_string(entry.MaxValue) : std::string("x"))
                << entry.Name << " wrote row " << other;
        EXPECT_EQ((form.*entry.Spin).MinValue(), entry.MinValue) << entry.Name;
        EXPECT_EQ((form.*entry.Spin).MaxLength(), entry.MaxLength) << entry.Name;
    }
}

TEST(FormTables, FirstKeyItemsHaveTheirCaptionsKeysAndFileTexts) {
    EXPECT_EQ(kFirstKeyGroupCaption, "Windows Key Position");
    const TFirstKeyEntry expected[] = {
        {"Default", 0x5B, "VK_LWIN"},
        {"Left Alt", 0xA4, "VK_LMENU"},
        {"Left Control", 0xA2, "VK_LCONTROL"},
    };
    // The loop reads both tables up to kFirstKeyCount, so a longer table must stop the test here.
    ASSERT_EQ(kFirstKeyCount, std::size(expected));
    for (std::size_t i = 0; i < kFirstKeyCount; ++i) {
        EXPECT_EQ(kFirstKeys[i].Caption, expected[i].Caption) << i;
        EXPECT_EQ(kFirstKeys[i].WinKey, expected[i].WinKey) << i;
        EXPECT_EQ(kFirstKeys[i].FileText, expected[i].FileText) << i;
        // Getting the same index back through caption, key and file text also shows that no
        // earlier item shares any of the three.
        EXPECT_EQ(FirstKeyWhere(&TFirstKeyEntry::Caption, expected[i].Caption), i);
        EXPECT_EQ(FirstKeyWhere(&TFirstKeyEntry::WinKey, expected[i].WinKey), i);
        EXPECT_EQ(FirstKeyWhere(&TFirstKeyEntry::FileText, expected[i].FileText), i);
    }
    // Anything else stands for the first item; letter case counts.
    EXPECT_EQ(FirstKeyWhere(&TFirstKeyEntry::Caption, std::string_view("left alt")), 0u);
    EXPECT_EQ(FirstKeyWhere(&TFirstKeyEntry::WinKey, uint8_t{0x42}), 0u);
    EXPECT_EQ(FirstKeyWhere(&TFirstKeyEntry::FileText, std::string_view("vk_lmenu")), 0u);
}

}  // namespace
}  // namespace zest::test
