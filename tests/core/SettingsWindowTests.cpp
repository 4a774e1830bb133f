// The settings window: its number fields, the first-key group and "Apply".
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "support/TestWorld.h"

namespace zest::test {
namespace {

// One row of the parsing table. Min and Max are both inclusive, and Value is what the text must
// read as after limiting.
struct TTextCase {
    const char* Text;
    int64_t Min, Max;
    int64_t Value;
};

// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// TTextCase. Without it a failing row would be printed as raw bytes.
void PrintTo(const TTextCase& c, std::ostream* os) {
    *os << "\"" << c.Text << "\" in [" << c.Min << ", " << c.Max << "] -> " << c.Value;
}

class FieldText : public ::testing::TestWithParam<TTextCase> {};

// ValueOfText is called without a window, so these rows pin down the parsing rule that the field
// tests below build on.
TEST_P(FieldText, ReadsAsANumberLimitedToTheRangeOrAsTheMinimum) {
    const auto& c = GetParam();
    EXPECT_EQ(TSpinEditEx::ValueOfText(c.Text, c.Min, c.Max), c.Value);
}

// Two rules meet here. Text that is a whole number, with blanks around it, a leading sign or
// leading zeros allowed, is limited to the range: "75" in 1 to 60 gives 60. Anything else gives
// the minimum, so "1e3" in 100 to 3000 gives 100, not 1000. Digits too long for 64 bits still
// count as a number and go to the end their sign points to: "99999999999999999999" gives 60, not
// 1.
INSTANTIATE_TEST_SUITE_P(
    SettingsWindow, FieldText,
    ::testing::Values(
        TTextCase{"75", 1, 60, 60}, TTextCase{"30", 1, 60, 30}, TTextCase{"0", 1, 60, 1},
        TTextCase{"-5", 0, 100, 0}, TTextCase{"", 100, 3000, 100}, TTextCase{"   ", 1, 20, 1},
        TTextCase{" 12 ", 1, 60, 12}, TTextCase{"\t7\t", 1, 20, 7}, TTextCase{"+5", 1, 60, 5},
        TTextCase{"007", 1, 60, 7}, TTextCase{"-", 1, 60, 1}, TTextCase{"+", 1, 60, 1},
        TTextCase{"+-5", 0, 100, 0}, TTextCase{"1e3", 100, 3000, 100}, TTextCase{"2.5", 1, 60, 1},
        TTextCase{"5x", 1, 60, 1}, TTextCase{"1 2", 1, 60, 1}, TTextCase{"abc", 1, 20, 1},
        TTextCase{"9223372036854775807", 1, 60, 60}, TTextCase{"-9223372036854775808", 0, 100, 0},
        TTextCase{"99999999999999999999", 1, 60, 60}, TTextCase{"-99999999999999999999", 0, 100, 0},
        TTextCase{"+99999999999999999999", 100, 3000, 3000}));

// A field of the window, its change handler and its shared value.
struct TField {
    const char* Name;
    // The pointers to members name a field without naming a world, so one constant row can be
    // applied to a new TTestWorld in each test.
    FakeTextField TSettingsFakes::*Text;
    TSpinEditEx TSettingsForm::*Edit;
    // The tests call this handler themselves after they set the text.
    void (TSettingsForm::*Change)();
    // A function rather than a member pointer, because HotCornerDelay has to be read with load()
    // while the other four are read directly.
    std::function<int32_t(const TZestGlobals&)> Shared;
    int64_t Min, Max;
    // Compared with what the edit reports and not derived from the range: LongBreakLength has 60
    // here but ends at 30.
    int MaxLength;
    const char* Before;  // the value before the restore
};

// The rows are filled by position, so a member added to or moved within TField has to be matched
// in all of them.
const TField kFields[] = {
    {"FocusTimeLength", &TSettingsFakes::FocusTimeLength, &TSettingsForm::FocusTimeLength,
     &TSettingsForm::FocusTimeLengthChange, [](const TZestGlobals& g) { return g.FocusTime; }, 1,
     60, 0, "25"},
    {"ShortBreakLength", &TSettingsFakes::ShortBreakLength, &TSettingsForm::ShortBreakLength,
     &TSettingsForm::ShortBreakLengthChange, [](const TZestGlobals& g) { return g.ShortBreak; }, 1,
     20, 20, "5"},
    {"LongBreakLength", &TSettingsFakes::LongBreakLength, &TSettingsForm::LongBreakLength,
     &TSettingsForm::LongBreakLengthChange, [](const TZestGlobals& g) { return g.LongBreak; }, 1,
     30, 60, "15"},
    {"HotCornerSizeEdit", &TSettingsFakes::HotCornerSizeEdit, &TSettingsForm::HotCornerSizeEdit,
     &TSettingsForm::HotCornerSizeEditChange, [](const TZestGlobals& g) { return g.HotCornerSize; },
     0, 100, 3, "1"},
    {"HotCornerDelayEdit", &TSettingsFakes::HotCornerDelayEdit, &TSettingsForm::HotCornerDelayEdit,
     &TSettingsForm::HotCornerDelayEditChange,
     [](const TZestGlobals& g) { return g.HotCornerDelay.load(); }, 100, 3000, 0, "100"},
};

// FormCreate is not called, so the texts seen are those from before a settings file is read.
TEST(SettingsWindow, FieldsHaveTheirRangesLimitsAndFirstValues) {
    for (const auto& f : kFields) {
        TTestWorld w;
        const TSpinEditEx& edit = w.Settings.*f.Edit;
        EXPECT_EQ(edit.MinValue(), f.Min) << f.Name;
        EXPECT_EQ(edit.MaxValue(), f.Max) << f.Name;
        EXPECT_EQ(edit.MaxLength(), f.MaxLength) << f.Name;
        EXPECT_EQ((w.SettingsUi.*f.Text).Text(), f.Before) << f.Name;
    }
}

TEST(SettingsWindow, SettingAValueLimitsItAndShowsIt) {
    for (const auto& f : kFields) {
        TTestWorld w;
        TSpinEditEx& edit = w.Settings.*f.Edit;
        // For FocusTimeLength this gives 0 to 1, 61 to 60, both ends unchanged and the middle (1 +
        // 60) / 2 = 30. The 64-bit extremes guard against narrowing before limiting: INT64_MAX cut
        // to 32 bits would usually be -1 and end at Min instead of Max.
        const std::pair<int64_t, int64_t> cases[] = {{f.Min - 1, f.Min},
                                                     {f.Max + 1, f.Max},
                                                     {f.Min, f.Min},
                                                     {f.Max, f.Max},
                                                     {INT64_MIN, f.Min},
                                                     {INT64_MAX, f.Max},
                                                     {(f.Min + f.Max) / 2, (f.Min + f.Max) / 2}};
        for (const auto& [value, shown] : cases) {
            edit.SetValue(value);
            EXPECT_EQ((w.SettingsUi.*f.Text).Text(), std::to_string(shown)) << f.Name << value;
            EXPECT_EQ(edit.Value(), shown) << f.Name << value;
        }
    }
}

// The limit applies to the shared value only. With "75" typed for FocusTimeLength, FocusTime
// becomes 60 while the field goes on showing "75", so a half-typed number is not rewritten under
// the user.
TEST(SettingsWindow, TypingChangesTheSharedValueAtOnceWhileTheTextStays) {
    for (const auto& f : kFields) {
        TTestWorld w;
        // The three steps share one world, and neighbouring results differ (60, 1, 2 for
        // FocusTimeLength), so a handler that did nothing would be noticed.
        const std::pair<std::string, int64_t> typed[] = {{std::to_string(f.Max + 15), f.Max},
                                                         {"", f.Min},
                                                         {std::to_string(f.Min + 1), f.Min + 1}};
        for (const auto& [text, value] : typed) {
            (w.SettingsUi.*f.Text).FText = text;
            (w.Settings.*f.Change)();
            EXPECT_EQ(f.Shared(w.Globals), value) << f.Name << " \"" << text << "\"";
            EXPECT_EQ((w.SettingsUi.*f.Text).Text(), text) << f.Name;
        }
    }
}

// FormPaint looks up the caption at the selected index, not the index itself. No selection (-1),
// an index past the end and an unknown caption all fall back to VK_LWIN.
TEST(SettingsWindow, PaintingSetsTheFirstKeyFromTheSelectedCaption) {
    struct TCase {
        std::vector<std::string> Items;
        int Index;
        uint8_t Key;
    };
    const std::vector<std::string> items{"Default", "Left Alt", "Left Control"};
    const TCase cases[] = {{items, 0, VK_LWIN},
                           {items, 1, VK_LMENU},
                           {items, 2, VK_LCONTROL},
                           {items, -1, VK_LWIN},
                           {items, 3, VK_LWIN},
                           // Captions are compared exactly.
                           {{"Default", "left alt", "Left Control "}, 1, VK_LWIN},
                           {{"Default", "left alt", "Left Control "}, 2, VK_LWIN},
                           {{"Left Control"}, 0, VK_LCONTROL}};
    for (const auto& c : cases) {
        TTestWorld w;
        // None of the cases expects 0x42, so a paint that left the key alone fails even where the
        // fallback is due.
        w.Globals.WinKey.store(0x42);
        w.SettingsUi.WinkeyRadioGroup.FItems = c.Items;
        w.SettingsUi.WinkeyRadioGroup.FIndex = c.Index;
        w.Settings.FormPaint();
        EXPECT_EQ(w.Globals.WinKey.load(), c.Key) << c.Index;
    }
}

TEST(SettingsWindow, AClickInTheGroupAsksForARepaint) {
    TTestWorld w;
    // The click only asks for the repaint. The key changes in FormPaint, which is why other tests
    // call both in this order.
    w.Settings.WinkeyRadioGroupClick();
    EXPECT_EQ(w.SettingsUi.Window.Invalidations, 1);
}

TEST(SettingsWindow, CreatingAndShowingEnableApply) {
    TTestWorld w;
    // Cleared before each of the two handlers, so that each must enable the button by itself.
    w.SettingsUi.ApplySettingsButton.FEnabled = false;
    w.Settings.FormCreate();
    EXPECT_TRUE(w.SettingsUi.ApplySettingsButton.Enabled());
    w.SettingsUi.ApplySettingsButton.FEnabled = false;
    w.Settings.FormShow();
    EXPECT_TRUE(w.SettingsUi.ApplySettingsButton.Enabled());
}

// A started program whose settings window the user edits.
struct TApplyWorld : TTestWorld {
    // The settings must be stored before FormCreate, which reads them. The stored size of 20 also
    // fixes the corner rectangle that a later Apply must not move.
    TApplyWorld() {
        StoreSettingsMembers(R"("hot_corner_size": "20")");
        Main.FormCreate();
        Main.SettingsItemClick();
    }
    // at() throws if nothing has been written, so a missing file fails the test instead of reading
    // as empty text.
    std::string File() { return Sys.FileSystem.Files.at(SettingsFile()); }
};

TEST(SettingsWindow, ApplyDisablesItselfCopiesTheFieldsAndSaves) {
    TApplyWorld w;
    // The change handlers are not called for these texts, so the shared values checked below can
    // only come from Apply. It limits them as typing does: "75" becomes 60 and the empty text 1.
    w.SettingsUi.FocusTimeLength.FText = "75";
    w.SettingsUi.ShortBreakLength.FText = "4";
    w.SettingsUi.LongBreakLength.FText = "";
    w.SettingsUi.HotCornerSizeEdit.FText = "50";
    w.SettingsUi.HotCornerDelayEdit.FText = "250";
    w.SettingsUi.WinkeyRadioGroup.FIndex = 2;
    w.Settings.WinkeyRadioGroupClick();
    w.Settings.FormPaint();                           // the repaint the click asked for
    EXPECT_EQ(w.Globals.WinKey.load(), VK_LCONTROL);  // at once, before Apply
    // Drops the start-up calls, so the check below proves that Apply makes one write and no other
    // logged call.
    w.Log.Calls.clear();
    w.Settings.ApplySettingsButtonClick();

    EXPECT_FALSE(w.SettingsUi.ApplySettingsButton.Enabled());
    EXPECT_EQ(w.Globals.FocusTime, 60);
    EXPECT_EQ(w.Globals.ShortBreak, 4);
    EXPECT_EQ(w.Globals.LongBreak, 1);
    EXPECT_EQ(w.Globals.HotCornerSize, 50);
    EXPECT_EQ(w.Globals.HotCornerDelay.load(), 250);
    EXPECT_THAT(w.Log.Calls,
                ::testing::ElementsAre("WriteFile /home/u/.config/zestwatch/settings.json"));
    const std::string file = w.File();
    for (const char* entry :
         {R"("winkey" : "VK_LCONTROL")", R"("focus_time" : "60")", R"("short_break" : "4")",
          R"("long_break" : "1")", R"("hot_corner_size" : "50")", R"("hot_corner_delay" : "250")"})
        EXPECT_THAT(file, ::testing::HasSubstr(entry));
    // The corner keeps the size it had at start-up.
    EXPECT_EQ(w.Main.HotCorner.HotCornerRect.Right, 20);

    // Apply stays disabled until the window is shown again.
    w.SettingsUi.FocusTimeLength.FText = "10";
    // Editing still updates the shared value but must not enable the button.
    w.Settings.FocusTimeLengthChange();
    EXPECT_FALSE(w.SettingsUi.ApplySettingsButton.Enabled());
    w.SettingsUi.Window.Hide();
    w.Main.SettingsItemClick();
    EXPECT_TRUE(w.SettingsUi.ApplySettingsButton.Enabled());
}

TEST(SettingsWindow, AChoiceLeftUnappliedIsWrittenAtExit) {
    TApplyWorld w;
    w.SettingsUi.WinkeyRadioGroup.FIndex = 1;
    w.Settings.WinkeyRadioGroupClick();
    w.Settings.FormPaint();
    EXPECT_EQ(w.Globals.WinKey.load(), VK_LMENU);
    // No Apply came before this. The paint has already put the key into the globals, and the save
    // at exit takes it from there.
    w.Main.FormDestroy();
    EXPECT_THAT(w.File(), ::testing::HasSubstr(R"("winkey" : "VK_LMENU")"));
}

TEST(SettingsWindow, AFailedApplyReachesTheCallerKeepsTheNewValuesAndCanBePressedAgain) {
    TApplyWorld w;
    const std::string old = w.File();
    // Blocks the folder rather than the file, so the save fails while the old text stays readable
    // for the comparison at the end.
    w.Sys.FileSystem.Unwritable.insert(w.SettingsFile().Parent());
    w.SettingsUi.FocusTimeLength.FText = "42";
    EXPECT_THROW(w.Settings.ApplySettingsButtonClick(), std::runtime_error);
    // The fields are copied before the save is tried, and a failed save does not roll them back.
    // Memory and file therefore differ until a later save succeeds.
    EXPECT_EQ(w.Globals.FocusTime, 42);
    EXPECT_TRUE(w.SettingsUi.ApplySettingsButton.Enabled()) << "to be pressed again";
    EXPECT_EQ(w.File(), old);
}

}  // namespace
}  // namespace zest::test
