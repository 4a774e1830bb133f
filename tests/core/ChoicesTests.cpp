// The optional choices: their entries in the settings file (absent until the
// user has them), their controls on the settings window's "More" page and
// the shared values they set.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/FormTables.h"
#include "core/JsonReader.h"
#include "support/SettingsFiles.h"
#include "support/TestWorld.h"

namespace zest::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// The choice's value as the shared values and the page's control hold it.
int SharedValue(const TTestWorld& w, std::size_t choice) { return kChoices[choice].Get(w.Globals); }

// A choice has either a check box or a radio group. A null slot in Checks means that the group
// holds it. A ticked box counts as 1, and a group's value is the index of its selected item, so
// both kinds compare directly with the shared value.
int ShownValue(TTestWorld& w, std::size_t choice) {
    const TChoiceControls& controls = w.Settings.Choices;
    if (controls.Checks[choice]) return controls.Checks[choice]->Checked() ? 1 : 0;
    return controls.Groups[choice]->ItemIndex();
}

// Shows `value` in the choice's control as a click of the user's would, and
// raises the change.
void UserSets(TTestWorld& w, std::size_t choice, int value) {
    const TChoiceControls& controls = w.Settings.Choices;
    if (controls.Checks[choice])
        controls.Checks[choice]->SetChecked(value != 0);
    else
        controls.Groups[choice]->SetItemIndex(value);
    // The change is raised by hand each time, even when the value equals the one already shown.
    // The tests that set a choice to its own default depend on this.
    w.Settings.ChoiceChange(choice);
}

// An unknown entry fails the test without stopping it. Index 0 is then returned so that the caller
// still has a valid index into kChoices.
std::size_t ChoiceIndex(const std::string& entry) {
    for (std::size_t i = 0; i < kChoiceCount; ++i)
        if (kChoices[i].Entry == entry) return i;
    ADD_FAILURE() << "no choice " << entry;
    return 0;
}

// The members of the written file's entry object, in their order.
std::vector<std::string> WrittenNames(const TTestWorld& w) {
    // at() throws when the settings file was never written, so a missing save fails the test
    // instead of passing as an empty list of names.
    const auto document = ParseJsonDocument(w.Sys.FileSystem.Files.at(w.SettingsFile()), "f");
    std::vector<std::string> names;
    for (const auto& member : document["TApplication"]["MainZestwatch"].items())
        names.push_back(member.key());
    return names;
}

// The marker for a missing entry keeps "not written" apart from "written as an empty text". The
// corner row with the text "" needs that difference.
std::string WrittenText(const TTestWorld& w, const std::string& entry) {
    const auto document = ParseJsonDocument(w.Sys.FileSystem.Files.at(w.SettingsFile()), "f");
    return document["TApplication"]["MainZestwatch"].value(entry, std::string("<absent>"));
}

// These are the entries that every save writes, in file order. Some tests compare the order
// exactly, and one inserts at index 5, which holds only while focus_time is the fifth name.
const std::vector<std::string> kNineEntries = {
    "winkey",      "hot_corner_active", "prevent_sleep",   "run_on_startup",  "focus_time",
    "short_break", "long_break",        "hot_corner_size", "hot_corner_delay"};

// Checks the table against a second copy of its contents, then sends each value through the text
// conversion and through the shared values and back.
TEST(Choices, TheTableHoldsEachEntryWithItsTextsDefaultAndSharedValue) {
    struct TExpected {
        const char* Entry;
        TChoiceKind Kind;
        std::vector<std::string> Texts;
        int Default;
    };
    using K = TChoiceKind;
    // The rows stand in the table's own order because the loop pairs them by index. A text's
    // position is its value, so "bottom-left" at position 2 must read as 2 and be written for 2.
    const TExpected expected[] = {
        {"notices", K::Group, {"boxes", "notifications"}, 0},
        {"pause_when_locked", K::Check, {"0", "-1"}, 0},
        {"corner_in_fullscreen", K::Check, {"0", "-1"}, 1},
        {"corner", K::Group, {"top-left", "top-right", "bottom-left", "bottom-right"}, 0},
        {"prevent_sleep_in_focus", K::Check, {"0", "-1"}, 0},
    };
    // This must stop the test when it fails, since the loop below uses the table's index on the
    // expected rows.
    ASSERT_EQ(std::size(kChoices), std::size(expected));
    TZestGlobals fresh;
    for (std::size_t i = 0; i < kChoiceCount; ++i) {
        const TChoiceEntry& choice = kChoices[i];
        EXPECT_EQ(choice.Entry, expected[i].Entry);
        EXPECT_EQ(choice.Kind, expected[i].Kind) << choice.Entry;
        // Also fatal: the inner loop runs to choice.Count and indexes Texts with it, so a count
        // that is too high would read past the end.
        ASSERT_EQ(choice.Count, static_cast<int>(expected[i].Texts.size())) << choice.Entry;
        EXPECT_EQ(choice.Default, expected[i].Default) << choice.Entry;
        // The default is what the shared values start with.
        EXPECT_EQ(choice.Get(fresh), choice.Default) << choice.Entry;
        EXPECT_FALSE(choice.Caption.empty()) << choice.Entry;
        for (int value = 0; value < choice.Count; ++value) {
            EXPECT_EQ(ChoiceText(choice, value), expected[i].Texts[value]) << choice.Entry;
            EXPECT_EQ(ChoiceValueOfText(choice, expected[i].Texts[value]), value) << choice.Entry;
            // Only a radio group shows a text for each value. A check box has just its caption,
            // which is checked above.
            if (choice.Kind == K::Group) {
                EXPECT_FALSE(choice.Items[value].empty()) << choice.Entry;
            }
            // A new set of globals for each value, so that a Set that does nothing is caught at
            // every value other than the default.
            TZestGlobals g;
            choice.Set(g, value);
            EXPECT_EQ(choice.Get(g), value) << choice.Entry;
        }
    }
}

TEST(Choices, AUserWhoNeverSetsThemHasTheFileWrittenAsWithoutThem) {
    // A fresh start, the settings window opened, a field applied and an edit
    // settled: the choices' controls show the defaults and no entry appears.
    TTestWorld w;
    w.Main.FormCreate();
    // This is the one check box that starts ticked, since corner_in_fullscreen is the only choice
    // whose default is 1.
    EXPECT_TRUE(w.SettingsUi.CornerInFullscreenCheck.Checked());
    EXPECT_FALSE(w.SettingsUi.PauseWhenLockedCheck.Checked());
    EXPECT_EQ(w.SettingsUi.CornerRadioGroup.ItemIndex(), 0);
    EXPECT_EQ(w.SettingsUi.NoticesRadioGroup.ItemIndex(), 0);
    w.Main.SettingsItemClick();
    w.Settings.ApplySettingsButtonClick();
    w.SettingsUi.LongBreakLength.FText = "15";
    w.Settings.LongBreakLengthChange();
    w.Main.SaveTimerTick();
    w.Main.FormDestroy();
    // The whole file is compared, so one added entry or a changed order fails here, even though
    // the window was opened, applied and edited on the way.
    EXPECT_EQ(w.Sys.FileSystem.Files.at(w.SettingsFile()),
              ReadTestData("first-exit-settings.json"));
    EXPECT_TRUE(w.Main.ChosenEntries().empty());
}

// An entry in the file: what it gives the shared value and the control, and
// what the next save writes of it (the same form as the other Booleans).
struct TReadCase {
    // Text is what the file holds at the start and Written what it holds after the exit. They
    // differ where a Boolean was read in another form: "True" gives 1 and comes back as "-1".
    const char* Entry;
    const char* Text;
    int Value;
    const char* Written;
};

// GoogleTest finds this by argument lookup and uses it to print the parameter, so a failing row
// shows as, for example, corner=top-right.
void PrintTo(const TReadCase& c, std::ostream* os) { *os << c.Entry << "=" << c.Text; }

class ChoiceInTheFile : public ::testing::TestWithParam<TReadCase> {};

TEST_P(ChoiceInTheFile, SetsTheValueAndTheControlAndIsWrittenBack) {
    const TReadCase& c = GetParam();
    TTestWorld w;
    w.StoreSettings({{"focus_time", "30"}, {c.Entry, c.Text}});
    w.Main.FormCreate();
    // The streamed message is evaluated only when the assertion fails, so Failures[0] is not read
    // from an empty list.
    ASSERT_TRUE(w.MainUi.Dialogs.Failures.empty()) << w.MainUi.Dialogs.Failures[0];
    const std::size_t choice = ChoiceIndex(c.Entry);
    EXPECT_EQ(SharedValue(w, choice), c.Value);
    EXPECT_EQ(ShownValue(w, choice), c.Value);
    // The others keep their defaults and stay out of the file.
    for (std::size_t i = 0; i < kChoiceCount; ++i)
        if (i != choice) {
            EXPECT_EQ(SharedValue(w, i), kChoices[i].Default) << kChoices[i].Entry;
        }
    // Nothing was edited, so the save made at exit is the one that has to carry the entry over.
    w.Main.FormDestroy();
    EXPECT_EQ(WrittenText(w, c.Entry), c.Written);
    std::vector<std::string> names = kNineEntries;
    names.insert(names.begin() + 5, c.Entry);  // in place, after focus_time
    std::vector<std::string> written = WrittenNames(w);
    // Ten is the nine usual entries plus the one that was read. The four choices missing from the
    // stored file must stay missing.
    EXPECT_EQ(written.size(), 10u);
    EXPECT_THAT(written, ::testing::UnorderedElementsAreArray(names));
}

INSTANTIATE_TEST_SUITE_P(Choices, ChoiceInTheFile,
                         ::testing::Values(TReadCase{"notices", "boxes", 0, "boxes"},
                                           TReadCase{"notices", "notifications", 1,
                                                     "notifications"},
                                           TReadCase{"pause_when_locked", "-1", 1, "-1"},
                                           TReadCase{"pause_when_locked", "0", 0, "0"},
                                           // Read as the other Booleans are, written in their form.
                                           TReadCase{"pause_when_locked", "True", 1, "-1"},
                                           TReadCase{"corner_in_fullscreen", "0", 0, "0"},
                                           TReadCase{"corner_in_fullscreen", "-1", 1, "-1"},
                                           TReadCase{"corner_in_fullscreen", "false", 0, "0"},
                                           TReadCase{"corner", "top-left", 0, "top-left"},
                                           TReadCase{"corner", "top-right", 1, "top-right"},
                                           TReadCase{"corner", "bottom-left", 2, "bottom-left"},
                                           TReadCase{"corner", "bottom-right", 3, "bottom-right"},
                                           TReadCase{"prevent_sleep_in_focus", "-1", 1, "-1"},
                                           TReadCase{"prevent_sleep_in_focus", "1", 1, "-1"}));

// A text that is none of the choice's: reported with the value used
// instead, held in the file until the user sets the choice.
struct TBadCase {
    // Reported need only be part of the message. SetTo is the value the user picks afterwards, and
    // WrittenAfter is the text that then replaces the bad one.
    const char* Entry;
    const char* Text;
    const char* Reported;
    int SetTo;
    const char* WrittenAfter;
};

void PrintTo(const TBadCase& c, std::ostream* os) { *os << c.Entry << "=" << c.Text; }

class BadChoiceText : public ::testing::TestWithParam<TBadCase> {};

TEST_P(BadChoiceText, CostsOnlyItselfAndIsHeldUntilTheUserSetsIt) {
    const TBadCase& c = GetParam();
    TTestWorld w;
    w.StoreSettings({{"focus_time", "30"}, {c.Entry, c.Text}});
    w.Main.FormCreate();
    // Exactly one message is expected: the bad text must not make the rest of the file unusable,
    // which the 30 read for focus_time confirms.
    ASSERT_EQ(w.MainUi.Dialogs.Failures.size(), 1u);
    EXPECT_THAT(w.MainUi.Dialogs.Failures[0], HasSubstr(c.Reported));
    EXPECT_EQ(w.Globals.FocusTime, 30);
    const std::size_t choice = ChoiceIndex(c.Entry);
    EXPECT_EQ(SharedValue(w, choice), kChoices[choice].Default);
    EXPECT_EQ(w.Main.HeldEntries().at(c.Entry), c.Text);

    // Saves keep the text, whatever else changes.
    w.SettingsUi.ShortBreakLength.FText = "7";
    // An edit of another field forces a save while the bad text is still held. The save has to
    // write the new 7 and leave the held text as it was.
    w.Settings.ShortBreakLengthChange();
    w.Main.SaveTimerTick();
    EXPECT_EQ(WrittenText(w, c.Entry), c.Text);
    EXPECT_EQ(WrittenText(w, "short_break"), "7");

    // In some rows SetTo is the default that is already in use, as with corner and 0. Setting it
    // must still release the held text, so the release cannot depend on the value having changed.
    UserSets(w, choice, c.SetTo);
    EXPECT_EQ(SharedValue(w, choice), c.SetTo);
    w.Main.SaveTimerTick();
    EXPECT_EQ(WrittenText(w, c.Entry), c.WrittenAfter);
}

// Choice texts match exactly: "Top-Left" fails by its case alone and " -1" by its leading space.
// The row with an empty corner text leaves off the end of the message, which a substring match
// allows.
INSTANTIATE_TEST_SUITE_P(
    Choices, BadChoiceText,
    ::testing::Values(
        TBadCase{"notices", "balloons",
                 "notices: \"balloons\" is none of boxes and notifications; boxes is used "
                 "instead.",
                 1, "notifications"},
        TBadCase{"corner", "Top-Left",
                 "corner: \"Top-Left\" is none of top-left, top-right, bottom-left and "
                 "bottom-right; top-left is used instead.",
                 3, "bottom-right"},
        TBadCase{"corner", "",
                 "corner: \"\" is none of top-left, top-right, bottom-left and bottom-right", 0,
                 "top-left"},
        TBadCase{"pause_when_locked", "yes",
                 "pause_when_locked: \"yes\" is not a valid boolean value; False is used "
                 "instead.",
                 1, "-1"},
        TBadCase{"corner_in_fullscreen", "on",
                 "corner_in_fullscreen: \"on\" is not a valid boolean value; True is used "
                 "instead.",
                 0, "0"},
        TBadCase{"prevent_sleep_in_focus", " -1",
                 "prevent_sleep_in_focus: \" -1\" is not a valid boolean value; False is used "
                 "instead.",
                 0, "0"}));

// "middle" is no corner, so the page shows the default, top-left. Apply takes what is shown as the
// user's choice and writes it at once, with no tick of the save timer.
TEST(Choices, ApplyReleasesAHeldChoiceToWhatThePageShows) {
    TTestWorld w;
    w.StoreSettings({{"corner", "middle"}});
    w.Main.FormCreate();
    w.Settings.ApplySettingsButtonClick();
    EXPECT_EQ(WrittenText(w, "corner"), "top-left");
    EXPECT_TRUE(w.Main.HeldEntries().empty());
}

// Each choice set on the page: the shared value follows at once, the entry
// is written once the edits have settled (or by Apply), after the nine.
class ChoiceSetOnThePage : public ::testing::TestWithParam<std::size_t> {};

// Each value gets a world of its own, so the choice starts out unset every time and the default is
// tried as a user's setting too.
TEST_P(ChoiceSetOnThePage, IsSavedAfterTheNineOnceSettled) {
    const std::size_t choice = GetParam();
    const TChoiceEntry& entry = kChoices[choice];
    for (int value = 0; value < entry.Count; ++value) {
        TTestWorld w;
        w.Main.FormCreate();
        UserSets(w, choice, value);
        EXPECT_EQ(SharedValue(w, choice), value);
        // Setting a choice changes the shared value at once but only starts the save timer. The
        // file must not exist until the tick.
        EXPECT_FALSE(w.Sys.FileSystem.Files.count(w.SettingsFile()));
        EXPECT_TRUE(w.MainUi.SaveTimer.Enabled());
        w.Main.SaveTimerTick();
        std::vector<std::string> names = kNineEntries;
        names.emplace_back(entry.Entry);
        // The order counts here: the nine come first and the newly set entry last.
        EXPECT_EQ(WrittenNames(w), names);
        // Even the default, once set, is the user's and stays written.
        EXPECT_EQ(WrittenText(w, std::string(entry.Entry)), ChoiceText(entry, value));
    }
}

// The entry serves as the test's name. GoogleTest accepts only letters, digits and underscores
// there, so a new entry with a hyphen would need converting.
INSTANTIATE_TEST_SUITE_P(Choices, ChoiceSetOnThePage,
                         ::testing::Range<std::size_t>(0, kChoiceCount),
                         [](const auto& info) { return std::string(kChoices[info.param].Entry); });

TEST(Choices, SeveralSetInOneSaveAreWrittenInTheTableOrder) {
    TTestWorld w;
    w.Main.FormCreate();
    // Set in the reverse of the table's order, so that a file written in the order of the edits
    // would fail.
    UserSets(w, ChoiceIndex("prevent_sleep_in_focus"), 1);
    UserSets(w, ChoiceIndex("corner"), 2);
    UserSets(w, ChoiceIndex("notices"), 1);
    w.Settings.ApplySettingsButtonClick();
    std::vector<std::string> names = kNineEntries;
    names.insert(names.end(), {"notices", "corner", "prevent_sleep_in_focus"});
    EXPECT_EQ(WrittenNames(w), names);
    EXPECT_EQ(w.Globals.Notices, TNotices::Notifications);
    EXPECT_EQ(w.Globals.Corner.load(), TCorner::BottomLeft);
    EXPECT_TRUE(w.Globals.PreventSleepInFocus);
}

TEST(Choices, AFileThatCannotBeUsedLeavesEveryChoiceAtItsDefaultAndAbsent) {
    TTestWorld w;
    // The comma after "notifications" makes this invalid JSON. Both choices in it are valid in
    // themselves, yet neither may be taken from a file that did not parse.
    w.Sys.FileSystem.Files[w.SettingsFile()] = R"({"TApplication": {"MainZestwatch": {
        "corner": "bottom-right", "notices": "notifications",}}})";
    // Starts from a value other than the default, so the test passes only if the start puts the
    // default back and does not merely leave the value alone.
    w.Globals.Corner.store(TCorner::TopRight);
    w.Main.FormCreate();
    ASSERT_EQ(w.MainUi.Dialogs.Failures.size(), 1u);
    for (std::size_t i = 0; i < kChoiceCount; ++i) {
        EXPECT_EQ(SharedValue(w, i), kChoices[i].Default) << kChoices[i].Entry;
        EXPECT_EQ(ShownValue(w, i), kChoices[i].Default) << kChoices[i].Entry;
    }
    EXPECT_TRUE(w.Main.ChosenEntries().empty());
    w.SettingsUi.FocusTimeLength.FText = "30";
    // Apply now writes a new file. The corner named in the unusable one must not reappear, because
    // the user never set it.
    w.Settings.ApplySettingsButtonClick();
    EXPECT_THAT(w.Sys.FileSystem.Files.at(w.SettingsFile()), Not(HasSubstr("\"corner\"")));
}

// With the instance lock taken the start ends early, yet its exit still writes the file. What it
// writes must come from the entries read: "boxes" stays although it is the default, and an entry
// that was absent stays absent.
TEST(Choices, AStartThatEndsAtOnceWritesBackTheChoicesItRead) {
    TTestWorld w;
    w.StoreSettings({{"corner", "bottom-right"}, {"notices", "boxes"}});
    w.Sys.InstanceLock.Taken = true;
    w.Main.UniqueInstanceCheck();
    w.Main.FormCreate();
    w.Main.FormDestroy();
    EXPECT_EQ(WrittenText(w, "corner"), "bottom-right");
    EXPECT_EQ(WrittenText(w, "notices"), "boxes");
    EXPECT_EQ(WrittenText(w, "pause_when_locked"), "<absent>");
}

}  // namespace
}  // namespace zest::test
