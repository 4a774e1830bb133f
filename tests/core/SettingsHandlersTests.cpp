// The settings store's restore and save handlers and the text forms of the
// values.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "core/JsonReader.h"
#include "core/JsonWriter.h"
#include "core/TextConversion.h"
#include "support/TestWorld.h"

namespace zest::test {
namespace {

using ::testing::HasSubstr;

// The conversion throws a std::runtime_error with exactly `message`.
void ExpectRejected(const std::function<void()>& conversion, const std::string& message) {
    // The failure line stands inside the try, after the call, so it runs only when the conversion
    // returned normally. It is non-fatal, which lets the callers' loops go on to their next text.
    // The exceptions std::stoi throws derive from std::logic_error, so one that slipped out of a
    // conversion would pass this catch and fail the test by itself.
    try {
        conversion();
        ADD_FAILURE() << "accepted: " << message;
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(error.what(), message);
    }
}

struct TBoolCase {
    const char* Text;
    bool Value;
};

TEST(SettingsText, BooleansReadFromTheirWordsInAnyCaseOrFromNumbers) {
    // The expected values follow the digits before the exponent and not a computed double:
    // "1E-400" is true although a double would round it to 0, and "0e10" is false because its
    // digits are zero. "99999999999999999999" is true although it does not fit 64 bits.
    const TBoolCase cases[] = {
        {"True", true},   {"TRUE", true},   {"true", true},   {"tRuE", true},
        {"False", false}, {"FALSE", false}, {"false", false}, {"1", true},
        {"-1", true},     {"+7", true},     {"2.5", true},    {"-0.5", true},
        {".5", true},     {"5.", true},     {"1e3", true},    {"1E-400", true},
        {"0", false},     {"-0", false},    {"+0", false},    {"000", false},
        {"0.0", false},   {"0e10", false},  {".0", false},    {"99999999999999999999", true},
    };
    for (const auto& c : cases) EXPECT_EQ(StrToBool(c.Text), c.Value) << c.Text;
}

TEST(SettingsText, OtherTextIsNotABoolean) {
    // strtod accepts several of these texts, among them " 1", "0x1", "inf" and "nan", so merely
    // handing the text to it would not do. "1e" and "1e+" lack the digits of their exponent, and
    // "-1-" begins like a number but has a rest that must not be ignored.
    for (const char* text : {"yes", "no", "", " 1", "1 ", "True ", "0x1", "1,5", "e3", ".", "-",
                             "+", "1e", "1e+", "inf", "nan", "T", "-1-", "1..2"}) {
        ExpectRejected([&] { StrToBool(text); },
                       "\"" + std::string(text) + "\" is not a valid boolean value");
    }
}

TEST(SettingsText, IntegersAreSigned32BitDecimals) {
    // One sign and leading zeros are accepted, and "-0" is plain 0. The last two rows are the ends
    // of the range; the texts one step outside them, 2147483648 and -2147483649, are among the
    // rejected ones below.
    const std::pair<const char*, int32_t> cases[] = {
        {"0", 0},
        {"25", 25},
        {"-5", -5},
        {"+5", 5},
        {"007", 7},
        {"-0", 0},
        {"2147483647", INT32_MAX},
        {"-2147483648", INT32_MIN},
    };
    for (const auto& [text, value] : cases) EXPECT_EQ(StrToInt(text), value) << text;
    // "2.5", "1e3" and "True" convert as Booleans in the table further up, yet none of them is an
    // integer. "5a" shows that text after the digits is not dropped. 99999999999999999999 does not
    // fit 64 bits either, so a range check made on a 64-bit result would come too late.
    for (const char* text : {"abc", "", " 5", "5 ", "+", "-", "+-5", "-+5", "2.5", "1e3", "0x10",
                             "2147483648", "-2147483649", "99999999999999999999", "5a", "True"}) {
        std::string expected = "\"";
        expected += text;
        expected += "\" is an invalid integer";
        ExpectRejected([&] { StrToInt(text); }, expected);
    }
}

// Both written forms are ones StrToBool accepts: "-1" reads back as true and "0" as false, so a
// saved mark survives the next restore.
TEST(SettingsText, BooleansAreWrittenAsMinusOneAndZero) {
    EXPECT_EQ(BoolToStr(true), "-1");
    EXPECT_EQ(BoolToStr(false), "0");
}

// A world whose settings file holds `members` under the entries' place, and
// that has run FormCreate.
struct TRestoredWorld : TTestWorld {
    // `members` is raw JSON text without the enclosing braces, such as "focus_time": "90". The
    // file has to be stored before FormCreate runs, because the restore happens there.
    explicit TRestoredWorld(const std::string& members) {
        StoreSettingsMembers(members);
        Main.FormCreate();
    }
    // Ends the form to make it save, then reads the entries' object back as compact JSON in the
    // file's order, so a comparison covers the order as well as the values. It belongs behind the
    // checks of the live values.
    std::string Saved() {
        Main.FormDestroy();
        const auto document =
            ParseJsonDocument(Sys.FileSystem.Files.at(SettingsFile()), SettingsFile());
        return FormatJson(document["TApplication"]["MainZestwatch"], false);
    }
    // Runs FormDestroy like Saved, so a test calls it last. The value is fetched as a string
    // because a save writes numbers and marks as strings too.
    std::string SavedEntry(const std::string& name) {
        Main.FormDestroy();
        const auto document =
            ParseJsonDocument(Sys.FileSystem.Files.at(SettingsFile()), SettingsFile());
        return document["TApplication"]["MainZestwatch"][name].get<std::string>();
    }
};

// A number entry, its field and its shared value.
struct TNumberEntry {
    const char* Name;
    std::function<TSpinEditEx&(TTestWorld&)> Field;
    std::function<int32_t(TTestWorld&)> Shared;
};

// The explicit reference return types matter: without them each lambda would return by value, and
// the result could not bind to the reference that Field promises. NumberRestore and ProgramValue
// both look entries up here, so a new number entry needs a row before either can name it.
const TNumberEntry kNumberEntries[] = {
    {"focus_time", [](TTestWorld& w) -> TSpinEditEx& { return w.Settings.FocusTimeLength; },
     [](TTestWorld& w) { return w.Globals.FocusTime; }},
    {"short_break", [](TTestWorld& w) -> TSpinEditEx& { return w.Settings.ShortBreakLength; },
     [](TTestWorld& w) { return w.Globals.ShortBreak; }},
    {"long_break", [](TTestWorld& w) -> TSpinEditEx& { return w.Settings.LongBreakLength; },
     [](TTestWorld& w) { return w.Globals.LongBreak; }},
    {"hot_corner_size", [](TTestWorld& w) -> TSpinEditEx& { return w.Settings.HotCornerSizeEdit; },
     [](TTestWorld& w) { return w.Globals.HotCornerSize; }},
    {"hot_corner_delay",
     [](TTestWorld& w) -> TSpinEditEx& { return w.Settings.HotCornerDelayEdit; },
     [](TTestWorld& w) { return w.Globals.HotCornerDelay.load(); }},
};

// The returned reference points into the constant table, so callers may keep it. An unknown name
// throws, which turns a mistyped entry in a case table into a failing test.
const TNumberEntry& NumberEntry(const std::string& name) {
    for (const auto& entry : kNumberEntries)
        if (name == entry.Name) return entry;
    throw std::logic_error("no entry " + name);
}

struct TNumberCase {
    const char* Entry;
    const char* Member;  // JSON text of the member
    int32_t Value;       // what the field shows and the shared value holds
};

// GoogleTest finds this overload through the namespace of TNumberCase; without it a failing case
// would be described by its raw bytes.
void PrintTo(const TNumberCase& c, std::ostream* os) {
    *os << c.Entry << " " << c.Member << " -> " << c.Value;
}

class NumberRestore : public ::testing::TestWithParam<TNumberCase> {};

// Follows one value to three places: with "focus_time": "90" the field gives 60, the shared value
// is 60 and the file ends up with "60". A limit applied at one place but not at the others fails
// one of the comparisons.
TEST_P(NumberRestore, GoesThroughTheFieldAndIsSavedAsTheFieldShowsIt) {
    const auto& c = GetParam();
    TRestoredWorld w(std::string("\"") + c.Entry + "\": " + c.Member);
    // The streamed Failures[0] is evaluated only when the assertion fails, so an empty list is not
    // indexed.
    ASSERT_TRUE(w.MainUi.Dialogs.Failures.empty()) << w.MainUi.Dialogs.Failures[0];
    const TNumberEntry& entry = NumberEntry(c.Entry);
    EXPECT_EQ(entry.Field(w).Value(), c.Value);
    EXPECT_EQ(entry.Shared(w), c.Value);
    EXPECT_EQ(w.SavedEntry(c.Entry), std::to_string(c.Value));
}

// The rows show the limits: 1 to 60 for focus_time, 1 to 20 for short_break, at most 30 for
// long_break, 0 to 100 for hot_corner_size and 100 to 3000 for hot_corner_delay. The ends of the
// 32-bit range convert and are then limited, so -2147483648 becomes 1 and 2147483647 becomes 3000.
// A text that does not convert is another matter and gives the entry's start value.
INSTANTIATE_TEST_SUITE_P(
    SettingsRestore, NumberRestore,
    ::testing::Values(
        TNumberCase{"focus_time", R"("90")", 60}, TNumberCase{"focus_time", R"("0")", 1},
        TNumberCase{"focus_time", R"("60")", 60}, TNumberCase{"focus_time", R"("+5")", 5},
        TNumberCase{"focus_time", "25", 25}, TNumberCase{"focus_time", R"("-2147483648")", 1},
        TNumberCase{"short_break", R"("25")", 20}, TNumberCase{"short_break", R"("-3")", 1},
        TNumberCase{"long_break", R"("31")", 30}, TNumberCase{"long_break", R"("007")", 7},
        TNumberCase{"hot_corner_size", R"("-5")", 0},
        TNumberCase{"hot_corner_size", R"("500")", 100},
        TNumberCase{"hot_corner_size", R"("40")", 40},
        TNumberCase{"hot_corner_delay", R"("50")", 100},
        TNumberCase{"hot_corner_delay", R"("3001")", 3000},
        TNumberCase{"hot_corner_delay", R"("2147483647")", 3000}));

TEST(SettingsRestore, TheFieldsShowTheLimitedValues) {
    TRestoredWorld w(R"("focus_time": "90", "hot_corner_size": "-5")");
    // The text is checked apart from the value because a field can hold a text outside its limits
    // and still give a limited value: a save test below puts "75" into this field and finds "60"
    // stored.
    EXPECT_EQ(w.SettingsUi.FocusTimeLength.Text(), "60");
    EXPECT_EQ(w.SettingsUi.HotCornerSizeEdit.Text(), "0");
}

TEST(SettingsRestore, TheHotCornerSizeDoesNotDependOnTheDelay) {
    // The delays lie below, at both ends of and above the range 100 to 3000. A limit that also
    // touched the size, or a rectangle built from the delay, would give something other than 40.
    for (const char* delay : {"50", "100", "3000", "99999"}) {
        TRestoredWorld w(std::string(R"("hot_corner_size": "40", "hot_corner_delay": ")") + delay +
                         "\"");
        EXPECT_EQ(w.Globals.HotCornerSize, 40) << delay;
        EXPECT_EQ(w.Main.HotCorner.HotCornerRect.Right, 40) << delay;
    }
}

struct TWinKeyCase {
    const char* Text;
    uint8_t Key;
    int Item;
    const char* Saved;
};

// A text that is none of the three names is a bad entry like any other: it
// is reported, the left Windows key stands in, and the file keeps the text.
TEST(SettingsRestore, TheFirstKeyTextsAreComparedExactly) {
    const TWinKeyCase cases[] = {
        {"VK_LMENU", VK_LMENU, 1, "VK_LMENU"},
        {"VK_LCONTROL", VK_LCONTROL, 2, "VK_LCONTROL"},
        {"VK_LWIN", VK_LWIN, 0, "VK_LWIN"},
        {"vk_lmenu", VK_LWIN, 0, "vk_lmenu"},
        {"VK_LControl", VK_LWIN, 0, "VK_LControl"},
        {" VK_LMENU", VK_LWIN, 0, " VK_LMENU"},
        {"", VK_LWIN, 0, ""},
        {"VK_RWIN", VK_LWIN, 0, "VK_RWIN"},
    };
    for (const auto& c : cases) {
        TRestoredWorld w(std::string(R"("winkey": ")") + c.Text + "\"");
        EXPECT_EQ(w.Globals.WinKey.load(), c.Key) << c.Text;
        EXPECT_EQ(w.SettingsUi.WinkeyRadioGroup.ItemIndex(), c.Item) << c.Text;
        const bool known = c.Key != VK_LWIN || c.Text == std::string("VK_LWIN");
        if (known) {
            EXPECT_TRUE(w.MainUi.Dialogs.Failures.empty()) << c.Text;
        } else {
            ASSERT_EQ(w.MainUi.Dialogs.Failures.size(), 1u) << c.Text;
            EXPECT_THAT(w.MainUi.Dialogs.Failures[0],
                        HasSubstr(std::string("winkey: \"") + c.Text +
                                  "\" is none of VK_LWIN, VK_LMENU and VK_LCONTROL; VK_LWIN is "
                                  "used instead."));
        }
        EXPECT_EQ(w.SavedEntry("winkey"), c.Saved) << c.Text;
    }
}

struct TCheckCase {
    const char* Member;
    bool Checked;
};

TEST(SettingsRestore, TheCheckMarksComeFromBooleansAndAreSavedAsMinusOneOrZero) {
    const TCheckCase cases[] = {{R"("true")", true},   {R"("TRUE")", true},   {R"("True")", true},
                                {R"("1")", true},      {R"("2.5")", true},    {"true", true},
                                {"2.5", true},         {"-1", true},          {R"("0")", false},
                                {R"("false")", false}, {R"("False")", false}, {"false", false},
                                {"0", false}};
    // Pointers to members are used because each case builds a new world, from whose MainUi the
    // item is then picked. hot_corner_active starts as True and the other two as False, so running
    // both outcomes through each name shows that the file's value counts and not the start text.
    const std::pair<const char*, FakeMenuItem TMainFakes::*> items[] = {
        {"hot_corner_active", &TMainFakes::HotCornerItem},
        {"prevent_sleep", &TMainFakes::PreventSleepItem},
        {"run_on_startup", &TMainFakes::StartupItem}};
    for (const auto& [name, item] : items) {
        for (const auto& c : cases) {
            TRestoredWorld w(std::string("\"") + name + "\": " + c.Member);
            ASSERT_TRUE(w.MainUi.Dialogs.Failures.empty()) << name << " " << c.Member;
            // The parentheses are required: a function call binds tighter than .*, so without them
            // Checked() would be applied to the pointer.
            EXPECT_EQ((w.MainUi.*item).Checked(), c.Checked) << name << " " << c.Member;
            EXPECT_EQ(w.SavedEntry(name), c.Checked ? "-1" : "0") << name << " " << c.Member;
        }
    }
}

TEST(SettingsRestore, ASaveAfterAnyRestoreWritesTheNormalisedForm) {
    TRestoredWorld w(
        R"("winkey": "VK_LCONTROL", "hot_corner_active": "TRUE", "prevent_sleep": "2.5",
           "run_on_startup": "false", "focus_time": "90", "short_break": 3, "long_break": "+12",
           "hot_corner_size": "500", "hot_corner_delay": "50")");
    // "2.5" becomes "-1", "90" becomes "60" and "+12" becomes "12". short_break stands last
    // although it came before long_break in the file: it was the bare number 3, and a save
    // replaces strings in place but moves other kinds to the end.
    EXPECT_EQ(w.Saved(),
              R"({"winkey":"VK_LCONTROL","hot_corner_active":"-1","prevent_sleep":"-1",)"
              R"("run_on_startup":"0","focus_time":"60","long_break":"12","hot_corner_size":"100",)"
              R"("hot_corner_delay":"100","short_break":"3"})");
}

// A user's file with every entry away from its start text.
const std::pair<const char*, const char*> kUserEntries[] = {
    {"winkey", "VK_LMENU"},   {"hot_corner_active", "0"}, {"prevent_sleep", "-1"},
    {"run_on_startup", "-1"}, {"focus_time", "45"},       {"short_break", "7"},
    {"long_break", "20"},     {"hot_corner_size", "40"},  {"hot_corner_delay", "500"},
};

// The program's value of an entry in the written form; for a number, the
// field and the shared value agree on it.
std::string ProgramValue(TTestWorld& w, const std::string& name) {
    const std::pair<const char*, IMenuItem*> marks[] = {
        {"hot_corner_active", &w.MainUi.HotCornerItem},
        {"prevent_sleep", &w.MainUi.PreventSleepItem},
        {"run_on_startup", &w.MainUi.StartupItem}};
    for (const auto& [mark, item] : marks)
        if (name == mark) return BoolToStr(item->Checked());
    if (name == "winkey") {
        const uint8_t key = w.Globals.WinKey.load();
        // A key other than VK_LMENU and VK_LCONTROL is given as "VK_LWIN", the same rule the save
        // follows.
        return key == VK_LMENU ? "VK_LMENU" : key == VK_LCONTROL ? "VK_LCONTROL" : "VK_LWIN";
    }
    const TNumberEntry& entry = NumberEntry(name);
    const int64_t value = entry.Field(w).Value();
    EXPECT_EQ(entry.Shared(w), value) << name;
    return std::to_string(value);
}

struct TBadEntryCase {
    const char* Entry;
    const char* Text;         // found in the file
    const char* UsedInstead;  // as the message names it
    const char* Value;        // the program's value instead, in the written form
};

void PrintTo(const TBadEntryCase& c, std::ostream* os) {
    *os << c.Entry << " \"" << c.Text << "\"";
}

class BadEntry : public ::testing::TestWithParam<TBadEntryCase> {};

// One entry that does not convert, among good ones: every other entry is
// applied, the bad one takes its start value (run_on_startup: what the
// startup entry says), one box names the setting, the text, the value used
// instead and the file, and the saves keep the text in the file.
TEST_P(BadEntry, CostsOnlyItselfIsReportedAndKeepsItsTextInTheFile) {
    const auto& c = GetParam();
    TTestWorld w;
    // The startup entry has to exist beforehand: it is what a bad run_on_startup falls back on,
    // and with the mark on it must still be there after the restore.
    const TPath startupEntry = "/home/u/.config/autostart/Zestwatch.desktop";
    w.Sys.FileSystem.Files[startupEntry] = "[Desktop Entry]";
    std::vector<std::pair<std::string, std::string>> entries;
    // Copies the user's entries and swaps the text of the one under test. The std::string makes ==
    // compare contents, since both names are plain pointers.
    for (const auto& [name, text] : kUserEntries)
        entries.emplace_back(name, name == std::string(c.Entry) ? c.Text : text);
    w.StoreSettings(entries);
    w.Main.FormCreate();

    ASSERT_EQ(w.MainUi.Dialogs.Failures.size(), 1u);
    const std::string& message = w.MainUi.Dialogs.Failures[0];
    EXPECT_THAT(message, HasSubstr("\"" + w.SettingsFile().Text() + "\""));
    EXPECT_THAT(message, HasSubstr(std::string(c.Entry) + ": \"" + c.Text + "\""));
    EXPECT_THAT(message, HasSubstr(std::string("; ") + c.UsedInstead + " is used instead."));
    for (const auto& [name, text] : kUserEntries)
        EXPECT_EQ(ProgramValue(w, name), name == std::string(c.Entry) ? c.Value : text) << name;
    EXPECT_TRUE(w.Sys.FileSystem.Files.count(startupEntry)) << "the startup entry stays";
    EXPECT_FALSE(w.MainUi.Timer1.Enabled());

    // Saves keep the text the user wrote, whatever else the user changes.
    const bool sleepIsBad = c.Entry == std::string("prevent_sleep");
    // The click must go to an item whose entry is not under test: a click on a bad entry's own
    // item releases it, and the save would write the new mark instead of the kept text.
    const char* const toggled = sleepIsBad ? "hot_corner_active" : "prevent_sleep";
    if (sleepIsBad)
        w.Main.HotCornerItemClick();
    else
        w.Main.PreventSleepItemClick();
    w.Main.FormDestroy();
    const auto document =
        ParseJsonDocument(w.Sys.FileSystem.Files.at(w.SettingsFile()), w.SettingsFile());
    const auto& saved = document["TApplication"]["MainZestwatch"];
    for (const auto& [name, text] : kUserEntries) {
        // Three outcomes: the bad entry keeps its text, the toggled mark is inverted ("0" becomes
        // "-1" for hot_corner_active, "-1" becomes "0" for prevent_sleep), and the others stay as
        // the user had them.
        const std::string expected = name == std::string(c.Entry) ? c.Text
                                     : name == std::string(toggled)
                                         ? (text == std::string("0") ? "-1" : "0")
                                         : text;
        EXPECT_EQ(saved[name].get<std::string>(), expected) << name;
    }
}

// "2147483648" is one more than INT32_MAX, so it fails to convert and long_break takes its start
// value 15; "31" converts and is limited to 30 instead. The empty text is a bad number and not an
// absent entry.
INSTANTIATE_TEST_SUITE_P(SettingsRestore, BadEntry,
                         ::testing::Values(TBadEntryCase{"hot_corner_size", "0x10", "20", "20"},
                                           TBadEntryCase{"focus_time", " 5", "1", "1"},
                                           TBadEntryCase{"short_break", "1e3", "1", "1"},
                                           TBadEntryCase{"long_break", "2147483648", "15", "15"},
                                           TBadEntryCase{"hot_corner_delay", "", "200", "200"},
                                           TBadEntryCase{"hot_corner_active", "yes", "True", "-1"},
                                           TBadEntryCase{"prevent_sleep", "on", "False", "0"},
                                           TBadEntryCase{"winkey", "VK_LALT", "VK_LWIN", "VK_LWIN"},
                                           TBadEntryCase{"run_on_startup", "yes",
                                                         "True (the startup entry exists)", "-1"}));

TEST(SettingsRestore, BadEntriesShareOneBoxAndEachIsReleasedWhenTheUserSetsIt) {
    TTestWorld w;
    w.StoreSettings({{"hot_corner_active", "yes"}, {"focus_time", "abc"}, {"long_break", "9"}});
    w.Main.FormCreate();
    ASSERT_EQ(w.MainUi.Dialogs.Failures.size(), 1u);
    EXPECT_EQ(w.MainUi.Dialogs.Failures[0],
              "Some settings in \"" + w.SettingsFile().Text() +
                  "\" could not be read:\n"
                  "hot_corner_active: \"yes\" is not a valid boolean value; True is used "
                  "instead.\n"
                  "focus_time: \"abc\" is an invalid integer; 1 is used instead.\n"
                  "The file keeps the text of each of these settings until you set it in the "
                  "program.");
    EXPECT_EQ(w.Globals.LongBreak, 9);
    EXPECT_EQ(w.Main.HeldEntries().size(), 2u);

    // The user switches the hot corner from the tray: that entry is theirs
    // again; "focus_time" keeps its text.
    w.Main.HotCornerItemClick();
    auto saved = [&](const char* name) {
        const auto document =
            ParseJsonDocument(w.Sys.FileSystem.Files.at(w.SettingsFile()), w.SettingsFile());
        return document["TApplication"]["MainZestwatch"][name].get<std::string>();
    };
    EXPECT_EQ(saved("hot_corner_active"), "0");
    EXPECT_EQ(saved("focus_time"), "abc");
    // An edit of the field sets it.
    w.SettingsUi.FocusTimeLength.FText = "30";
    // Setting FText changes only the fake's text; the form learns of the edit through this
    // handler, and the tick after it stands for the end of the settling period.
    w.Settings.FocusTimeLengthChange();
    w.Main.SaveTimerTick();
    EXPECT_EQ(saved("focus_time"), "30");
    EXPECT_TRUE(w.Main.HeldEntries().empty());
}

// Apply saves what the settings window shows: the five numbers and the first
// key become the user's, while a bad Boolean waits for its tray item.
TEST(SettingsRestore, ApplyReleasesEveryHeldEntryTheSettingsWindowShows) {
    TTestWorld w;
    w.StoreSettings({{"winkey", "VK_LALT"},
                     {"hot_corner_active", "yes"},
                     {"focus_time", "abc"},
                     {"short_break", "1e3"},
                     {"long_break", "0x10"},
                     {"hot_corner_size", " 5"},
                     {"hot_corner_delay", ""}});
    w.Main.FormCreate();
    ASSERT_EQ(w.MainUi.Dialogs.Failures.size(), 1u);
    EXPECT_EQ(w.Main.HeldEntries().size(), 7u);
    w.Settings.ApplySettingsButtonClick();
    const auto document =
        ParseJsonDocument(w.Sys.FileSystem.Files.at(w.SettingsFile()), w.SettingsFile());
    // The entries found as strings keep their places and take the start values the window shows,
    // while "yes" stays. prevent_sleep and run_on_startup were not in the file and are appended.
    EXPECT_EQ(FormatJson(document["TApplication"]["MainZestwatch"], false),
              R"({"winkey":"VK_LWIN","hot_corner_active":"yes","focus_time":"1",)"
              R"("short_break":"1","long_break":"15","hot_corner_size":"20",)"
              R"("hot_corner_delay":"200","prevent_sleep":"0","run_on_startup":"0"})");
    EXPECT_THAT(w.Main.HeldEntries(),
                ::testing::ElementsAre(::testing::Pair("hot_corner_active", "yes")));
}

TEST(SettingsRestore, TheStartupEntryFollowsTheRestoredMark) {
    {
        TRestoredWorld w(R"("run_on_startup": "0")");
        EXPECT_TRUE(w.Sys.StartupEntry.Created.empty());
    }
    TTestWorld w;
    const TPath entry = "/home/u/.config/autostart/Zestwatch.desktop";
    w.Sys.FileSystem.Files[entry] = "[Desktop Entry]";
    w.StoreSettingsMembers(R"("run_on_startup": "False")");
    w.Main.FormCreate();
    // A list of exactly one path also rules out that another file was deleted.
    EXPECT_THAT(w.Sys.FileSystem.Deleted, ::testing::ElementsAre(entry));
}

struct TSaveCase {
    uint8_t WinKey;
    const char* Text;
};

TEST(SettingsSave, TheFirstKeyIsSavedByItsValue) {
    // The last two values match none of the three keys; "VK_LWIN" is then saved, a text the next
    // restore can read.
    const TSaveCase cases[] = {{VK_LCONTROL, "VK_LCONTROL"},
                               {VK_LMENU, "VK_LMENU"},
                               {VK_LWIN, "VK_LWIN"},
                               {0x00, "VK_LWIN"},
                               {0xFF, "VK_LWIN"}};
    for (const auto& c : cases) {
        TTestWorld w;
        w.Globals.WinKey.store(c.WinKey);
        w.Main.ZestSettingsSaveProperties();
        EXPECT_EQ(w.Main.ZestSettings.ReadString("winkey"), c.Text);
    }
}

TEST(SettingsSave, NumbersComeFromTheFieldsAndMarksFromTheItems) {
    TTestWorld w;
    // These shared values disagree with the fields on purpose: 3 against "75" and 77 against "50".
    // The saved "60" and "50" can therefore only come from the fields.
    w.Globals.FocusTime = 3;
    w.Globals.HotCornerSize = 77;
    w.SettingsUi.FocusTimeLength.FText = "75";
    w.SettingsUi.ShortBreakLength.FText = "";
    w.SettingsUi.LongBreakLength.FText = "12";
    w.SettingsUi.HotCornerSizeEdit.FText = "50";
    w.SettingsUi.HotCornerDelayEdit.FText = "abc";
    w.MainUi.HotCornerItem.FChecked = false;
    w.MainUi.PreventSleepItem.FChecked = true;
    w.MainUi.StartupItem.FChecked = true;
    w.Main.ZestSettingsSaveProperties();
    // "75" is limited to 60, while the empty text and "abc" give the lower ends of their ranges, 1
    // and 100.
    EXPECT_THAT(
        w.Main.ZestSettings.StoredValues,
        ::testing::ElementsAre(std::pair<std::string, std::string>("winkey", "VK_LWIN"),
                               std::pair<std::string, std::string>("hot_corner_active", "0"),
                               std::pair<std::string, std::string>("prevent_sleep", "-1"),
                               std::pair<std::string, std::string>("run_on_startup", "-1"),
                               std::pair<std::string, std::string>("focus_time", "60"),
                               std::pair<std::string, std::string>("short_break", "1"),
                               std::pair<std::string, std::string>("long_break", "12"),
                               std::pair<std::string, std::string>("hot_corner_size", "50"),
                               std::pair<std::string, std::string>("hot_corner_delay", "100")));
}

TEST(SettingsSave, MarksChangedFromTheTrayAreSavedAtExit) {
    TRestoredWorld w(R"("prevent_sleep": "0")");
    w.Main.PreventSleepItemClick();
    EXPECT_EQ(w.SavedEntry("prevent_sleep"), "-1");
}

TEST(SettingsSave, AFailedWriteAtExitLeavesTheOldFileAndReachesTheCaller) {
    TTestWorld w;
    const std::string old = NestedSettings(R"("focus_time": "30")");
    w.Sys.FileSystem.Files[w.SettingsFile()] = old;
    w.Main.FormCreate();
    // Set after FormCreate, so that the restore works as usual and the failure hits the save
    // alone.
    w.Sys.FileSystem.Unwritable.insert(w.SettingsFile().Parent());
    w.SettingsUi.FocusTimeLength.FText = "45";
    try {
        w.Main.FormDestroy();
        FAIL();
    } catch (const std::runtime_error& error) {
        EXPECT_THAT(error.what(), HasSubstr(w.SettingsFile().Text()));
    }
    EXPECT_EQ(w.Sys.FileSystem.Files.at(w.SettingsFile()), old);
}

TEST(SettingsSave, ASecondInstanceWritesBackWhatItReadInTheNormalisedForm) {
    TTestWorld w;
    // The lock must be taken before UniqueInstanceCheck asks for it, and that check comes before
    // FormCreate, which then runs as the second instance.
    w.Sys.InstanceLock.Taken = true;
    w.Sys.FileSystem.Files[w.SettingsFile()] =
        R"({"mine": 1, "TApplication": {"MainZestwatch": {"hot_corner_active": "TRUE",)"
        R"( "focus_time": "90", "hot_corner_delay": "50", "winkey": "VK_LMENU"}}})";
    w.Main.UniqueInstanceCheck();
    w.Main.FormCreate();
    w.Main.FormDestroy();
    const auto document = ParseJsonDocument(w.Sys.FileSystem.Files.at(w.SettingsFile()), "f");
    // "90" is limited to 60 and "50" to 100, "mine" is carried over, and the five entries the file
    // lacked follow the four it had in table order.
    EXPECT_EQ(FormatJson(document, false),
              R"({"mine":1,"TApplication":{"MainZestwatch":{"hot_corner_active":"-1",)"
              R"("focus_time":"60","hot_corner_delay":"100","winkey":"VK_LMENU",)"
              R"("prevent_sleep":"0","run_on_startup":"0","short_break":"1","long_break":"15",)"
              R"("hot_corner_size":"20"}}})");
}

// Changes reach the file when made: menu items at once, the settings
// window's edits once they have settled (SaveTimer), Apply and the end at
// once; each of these saves includes the edits still settling.
TEST(SettingsSave, ChangesAreSavedWhenMadeAndEditsOnceTheySettle) {
    TTestWorld w;
    w.Main.FormCreate();
    auto writes = [&] {
        return std::count(w.Log.Calls.begin(), w.Log.Calls.end(),
                          "WriteFile " + w.SettingsFile().Text());
    };
    auto saved = [&](const char* name) {
        const auto document =
            ParseJsonDocument(w.Sys.FileSystem.Files.at(w.SettingsFile()), w.SettingsFile());
        return document["TApplication"]["MainZestwatch"][name].get<std::string>();
    };
    auto edit = [&](FakeTextField& field, const char* text, void (TSettingsForm::*change)()) {
        field.FText = text;
        (w.Settings.*change)();
    };

    // Typing: each edit starts the period again; nothing is written yet.
    edit(w.SettingsUi.FocusTimeLength, "3", &TSettingsForm::FocusTimeLengthChange);
    edit(w.SettingsUi.FocusTimeLength, "35", &TSettingsForm::FocusTimeLengthChange);
    EXPECT_TRUE(w.MainUi.SaveTimer.Enabled());
    // Two edits give two starts: the second restarted the period instead of letting the first run
    // out.
    EXPECT_EQ(w.MainUi.SaveTimer.Starts, 2);
    EXPECT_EQ(writes(), 0);
    w.Main.SaveTimerTick();
    EXPECT_FALSE(w.MainUi.SaveTimer.Enabled());
    EXPECT_EQ(writes(), 1);
    EXPECT_EQ(saved("focus_time"), "35");
    w.Main.SavePendingSettings();
    EXPECT_EQ(writes(), 1) << "nothing waits";

    // A menu item writes at once, with the edit still settling.
    edit(w.SettingsUi.ShortBreakLength, "4", &TSettingsForm::ShortBreakLengthChange);
    // The click's save takes the settling "4" along and stops the timer, so no later tick writes
    // the same edit again.
    w.Main.PreventSleepItemClick();
    EXPECT_EQ(writes(), 2);
    EXPECT_EQ(saved("prevent_sleep"), "-1");
    EXPECT_EQ(saved("short_break"), "4");
    EXPECT_FALSE(w.MainUi.SaveTimer.Enabled());
    w.Main.StartupItemClick();
    EXPECT_EQ(saved("run_on_startup"), "-1");
    w.Main.HotCornerItemClick();
    EXPECT_EQ(saved("hot_corner_active"), "0");
    // One write came from the tick and one from each of the three menu clicks.
    EXPECT_EQ(writes(), 4);

    // The first key, chosen in the window, settles like the numbers.
    w.SettingsUi.WinkeyRadioGroup.SetItemIndex(2);
    w.Settings.WinkeyRadioGroupClick();
    w.Settings.FormPaint();
    EXPECT_TRUE(w.MainUi.SaveTimer.Enabled());
    // An end that cannot wait for the timer saves what waits.
    w.Main.SavePendingSettings();
    EXPECT_EQ(saved("winkey"), "VK_LCONTROL");

    // Apply and the end save at once and stop the timer.
    edit(w.SettingsUi.LongBreakLength, "22", &TSettingsForm::LongBreakLengthChange);
    w.Settings.ApplySettingsButtonClick();
    EXPECT_FALSE(w.MainUi.SaveTimer.Enabled());
    EXPECT_EQ(saved("long_break"), "22");
    edit(w.SettingsUi.HotCornerDelayEdit, "900", &TSettingsForm::HotCornerDelayEditChange);
    // The edit to "900" is still settling when the form ends, so this save is its last chance to
    // reach the file.
    w.Main.FormDestroy();
    EXPECT_FALSE(w.MainUi.SaveTimer.Enabled());
    EXPECT_EQ(saved("hot_corner_delay"), "900");
}

TEST(SettingsSave, AFailedSaveOfAMenuChangeReachesTheCaller) {
    TTestWorld w;
    w.Main.FormCreate();
    w.Sys.FileSystem.Unwritable.insert(w.SettingsFile().Parent());
    // The failure passes through the click handler to the caller and the mark is not turned back,
    // so menu and file can differ until a later save succeeds.
    EXPECT_THROW(w.Main.PreventSleepItemClick(), std::runtime_error);
    EXPECT_TRUE(w.MainUi.PreventSleepItem.Checked()) << "the change itself stands";
}

}  // namespace
}  // namespace zest::test
