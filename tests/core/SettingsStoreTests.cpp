// The settings store: the file's reading, its written form, and what a save
// keeps of the document.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "core/JsonReader.h"
#include "core/JsonWriter.h"
#include "support/SettingsFiles.h"
#include "support/TestWorld.h"

namespace zest::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Pair;

// Joins lines with CR LF, as the written form breaks them.
std::string CrLf(std::initializer_list<const char*> lines) {
    std::string text;
    for (const char* line : lines) {
        // The break goes in front of each line but the first, so the result has none at its end.
        // An empty string at the front would leave no trace, because the test looks at the text
        // gathered so far.
        if (!text.empty()) text += "\r\n";
        text += line;
    }
    return text;
}

// The written file of a document that holds only the entry "winkey".
std::string NestedSettingsWritten(const std::string& winkey) {
    // Spelled out instead of made with FormatJson, so the tests do not compare the writer with
    // itself: two spaces per level, a space on both sides of the colon, CR LF breaks and no break
    // after the last brace.
    return "{\r\n  \"TApplication\" : {\r\n    \"MainZestwatch\" : {\r\n      \"winkey\" : \"" +
           winkey + "\"\r\n    }\r\n  }\r\n}";
}

// A store on an in-memory file, with one entry of our own choosing.
struct TStoreWorld {
    FakeFileSystem FileSystem;
    FakeClock Clock;
    // Has to stay below FileSystem and Clock: members are initialised in the order of their
    // declaration, and the store is built from both.
    TJSONPropStorage Store{FileSystem, Clock};
    const TPath File = "/cfg/settings.json";
    TStoreWorld() {
        Store.JSONFileName = File;
        FileSystem.Directories.insert("/cfg");
    }
};

TEST(SettingsStore, EntriesStartWithTheirStartTextsInTableOrder) {
    TTestWorld w;
    // No FormCreate has run at this point; the table is filled as soon as the world is built.
    EXPECT_THAT(
        w.Main.ZestSettings.StoredValues,
        ElementsAre(Pair("winkey", "VK_LWIN"), Pair("hot_corner_active", "True"),
                    Pair("prevent_sleep", "False"), Pair("run_on_startup", "False"),
                    Pair("focus_time", "1"), Pair("short_break", "1"), Pair("long_break", "15"),
                    Pair("hot_corner_size", "20"), Pair("hot_corner_delay", "200")));
    EXPECT_EQ(w.Main.ZestSettings.ReadString("absent"), "");
    w.Main.ZestSettings.WriteString("extra", "x");
    EXPECT_EQ(w.Main.ZestSettings.StoredValues.back(),
              std::make_pair(std::string("extra"), std::string("x")));
}

TEST(SettingsStore, WithoutAFileTheStartTextsApplyAndNothingIsWrittenBeforeExit) {
    TTestWorld w;
    w.Main.FormCreate();
    EXPECT_EQ(w.Globals.FocusTime, 1);
    EXPECT_EQ(w.Globals.ShortBreak, 1);
    EXPECT_EQ(w.Globals.LongBreak, 15);
    EXPECT_EQ(w.Globals.HotCornerSize, 20);
    EXPECT_EQ(w.Globals.HotCornerDelay.load(), 200);
    EXPECT_EQ(w.Globals.WinKey.load(), VK_LWIN);
    EXPECT_EQ(w.SettingsUi.WinkeyRadioGroup.ItemIndex(), 0);
    EXPECT_TRUE(w.MainUi.HotCornerItem.Checked());
    EXPECT_FALSE(w.MainUi.PreventSleepItem.Checked());
    EXPECT_FALSE(w.MainUi.StartupItem.Checked());
    // FormCreate neither creates a file nor reports that there is none; the first file comes with
    // the first save.
    EXPECT_TRUE(w.Sys.FileSystem.Files.empty());
    EXPECT_TRUE(w.MainUi.Dialogs.Failures.empty());
}

TEST(SettingsStore, FirstExitOfAFreshInstallationWritesTheExpectedFileByteForByte) {
    TTestWorld w;
    w.Main.FormCreate();
    w.Main.FormDestroy();
    // The expected bytes come from a data file, so a change to the written form, to the table's
    // order or to a start text has to be made there too.
    EXPECT_EQ(w.Sys.FileSystem.Files.at(w.SettingsFile()),
              ReadTestData("first-exit-settings.json"));
}

// What a member of the file gives an entry.
struct TMemberCase {
    const char* Member;  // JSON text of the member's value
    const char* Text;    // the entry's text afterwards
};

void PrintTo(const TMemberCase& c, std::ostream* os) {
    *os << c.Member << " -> \"" << c.Text << "\"";
}

class MemberText : public ::testing::TestWithParam<TMemberCase> {};

TEST_P(MemberText, GivesTheEntryItsText) {
    TStoreWorld s;
    // The start text makes a member that gives nothing distinguishable from one that gives an
    // empty text: null leaves "start", while an empty JSON string leaves "".
    s.Store.StoredValues = {{"entry", "start"}};
    s.FileSystem.Files[s.File] = NestedSettings(std::string(R"("entry": )") + GetParam().Member);
    s.Store.Restore();
    EXPECT_EQ(s.Store.ReadString("entry"), GetParam().Text);
}

// 9007199254740993 is 2 to the 53rd plus 1, which a double cannot hold, and 18446744073709551615
// is the largest unsigned 64-bit value, so integers must not pass through a double. 25.0 gives
// "25" and 1e3 gives "1000", texts the integer conversion accepts, although it rejects "1e3"
// itself when that stands in quotes.
INSTANTIATE_TEST_SUITE_P(
    SettingsStore, MemberText,
    ::testing::Values(TMemberCase{R"("25")", "25"}, TMemberCase{R"("")", ""},
                      TMemberCase{R"("Grüße \"x\"")", "Grüße \"x\""},
                      // Numbers give their text; integers stay exact.
                      TMemberCase{"25", "25"}, TMemberCase{"-7", "-7"},
                      TMemberCase{"9007199254740993", "9007199254740993"},
                      TMemberCase{"18446744073709551615", "18446744073709551615"},
                      TMemberCase{"2.5", "2.5"}, TMemberCase{"25.0", "25"},
                      TMemberCase{"1e3", "1000"}, TMemberCase{"1e300", "1e+300"},
                      TMemberCase{"-0.0", "-0"},
                      // JSON literals read like the Boolean texts.
                      TMemberCase{"true", "True"}, TMemberCase{"false", "False"},
                      // Objects, arrays and null count as absent.
                      TMemberCase{"{}", "start"}, TMemberCase{R"({"a": "1"})", "start"},
                      TMemberCase{"[]", "start"}, TMemberCase{R"(["25"])", "start"},
                      TMemberCase{"null", "start"}));

TEST(SettingsStore, OnlyTheEntriesAtTheirPlaceAreReadAndNamesAreCaseSensitive) {
    TStoreWorld s;
    s.Store.StoredValues = {{"focus_time", "1"}, {"short_break", "1"}, {"long_break", "15"}};
    // focus_time stands at the top level, under a lower-case mainzestwatch and as Focus_Time; none
    // of the three counts, so it stays "1". short_break lies in a MainZestwatch outside
    // TApplication. long_break is 20 one level too high and 22 at its place, and 22 is taken.
    s.FileSystem.Files[s.File] =
        R"({"focus_time": "30", "MainZestwatch": {"short_break": "9"},
            "TApplication": {"long_break": "20", "mainzestwatch": {"focus_time": "40"},
                             "MainZestwatch": {"Focus_Time": "50", "long_break": "22"}}})";
    s.Store.Restore();
    EXPECT_THAT(s.Store.StoredValues, ElementsAre(Pair("focus_time", "1"), Pair("short_break", "1"),
                                                  Pair("long_break", "22")));
}

TEST(SettingsStore, EnclosingMembersThatAreNotObjectsHoldNoEntries) {
    // Each document is an object at the top, so the restore does not fail; the odd part lies
    // further in. The second holds a MainZestwatch object with a real entry inside an array, which
    // must not be searched.
    for (const char* file : {R"({"TApplication": "MainZestwatch"})",
                             R"({"TApplication": [{"MainZestwatch": {"winkey": "VK_LMENU"}}]})",
                             R"({"TApplication": {"MainZestwatch": ["winkey", "VK_LMENU"]}})",
                             R"({"TApplication": {"MainZestwatch": null}})"}) {
        TStoreWorld s;
        s.Store.StoredValues = {{"winkey", "VK_LWIN"}};
        s.FileSystem.Files[s.File] = file;
        s.Store.Restore();
        EXPECT_EQ(s.Store.ReadString("winkey"), "VK_LWIN") << file;
    }
}

TEST(SettingsStore, RestoreRaisesItsEventAfterReadingAndNeverWrites) {
    TStoreWorld s;
    TCallLog log;
    // Writes show up in this log as WriteFile calls, so its staying empty means the restore wrote
    // nothing, not even the same content again.
    s.FileSystem.Log = &log;
    s.Store.StoredValues = {{"winkey", "VK_LWIN"}};
    s.FileSystem.Files[s.File] = NestedSettings(R"("winkey": "VK_LMENU")");
    std::string seen;
    // The handler copies what it sees at the moment of the call, so "VK_LMENU" shows that the
    // table was filled from the file before the event came.
    s.Store.OnRestoreProperties = [&] { seen = s.Store.ReadString("winkey"); };
    s.Store.Restore();
    EXPECT_EQ(seen, "VK_LMENU");
    EXPECT_TRUE(log.Calls.empty());
    EXPECT_EQ(s.FileSystem.Files.at(s.File), NestedSettings(R"("winkey": "VK_LMENU")"));
}

TEST(SettingsStore, EntriesAtTheTopLevelAreIgnoredAndKeptByTheNextSave) {
    TTestWorld w;
    w.Sys.FileSystem.Files[w.SettingsFile()] =
        R"({"winkey": "VK_LMENU", "focus_time": "30", "hot_corner_active": "0"})";
    w.Main.FormCreate();
    EXPECT_EQ(w.Globals.WinKey.load(), VK_LWIN);
    EXPECT_EQ(w.Globals.FocusTime, 1);
    EXPECT_TRUE(w.MainUi.HotCornerItem.Checked());
    w.Main.FormDestroy();
    // The three top-level members keep their places and texts, and the entries' object is added
    // behind them with the normalised start values. winkey therefore stands in the file twice,
    // with a different text at each level.
    EXPECT_EQ(w.Sys.FileSystem.Files.at(w.SettingsFile()),
              CrLf({"{", R"(  "winkey" : "VK_LMENU",)", R"(  "focus_time" : "30",)",
                    R"(  "hot_corner_active" : "0",)", R"(  "TApplication" : {)",
                    R"(    "MainZestwatch" : {)", R"(      "winkey" : "VK_LWIN",)",
                    R"(      "hot_corner_active" : "-1",)", R"(      "prevent_sleep" : "0",)",
                    R"(      "run_on_startup" : "0",)", R"(      "focus_time" : "1",)",
                    R"(      "short_break" : "1",)", R"(      "long_break" : "15",)",
                    R"(      "hot_corner_size" : "20",)", R"(      "hot_corner_delay" : "200")",
                    "    }", "  }", "}"}));
}

TEST(SettingsStore, SaveReplacesStringsInPlaceAndMovesOtherEntriesToTheEnd) {
    TStoreWorld s;
    s.Store.StoredValues = {{"a", "1"}, {"b", "2"}, {"c", "3"}, {"d", "4"}};
    // TApplication is a text here, so there is no object to merge into, and the save replaces it
    // where it stands, between x and y. The MainZestwatch inside y merely has the same name and
    // stays empty.
    s.FileSystem.Files[s.File] = R"({"x": 1, "TApplication": "old", "y": {"MainZestwatch": {}},
        "z": [1, {"k": "v"}]})";
    // A non-object TApplication becomes an object in place.
    s.Store.Save();
    EXPECT_EQ(s.FileSystem.Files.at(s.File), CrLf({"{",
                                                   R"(  "x" : 1,)",
                                                   R"(  "TApplication" : {)",
                                                   R"(    "MainZestwatch" : {)",
                                                   R"(      "a" : "1",)",
                                                   R"(      "b" : "2",)",
                                                   R"(      "c" : "3",)",
                                                   R"(      "d" : "4")",
                                                   "    }",
                                                   "  },",
                                                   R"(  "y" : {)",
                                                   R"(    "MainZestwatch" : {})",
                                                   "  },",
                                                   R"(  "z" : [)",
                                                   "    1,",
                                                   "    {",
                                                   R"(      "k" : "v")",
                                                   "    }",
                                                   "  ]",
                                                   "}"}));

    // c is a string and is overwritten in place. a is a number and b an object, so both are
    // removed and added again at the end as strings, followed by d, which the file did not have.
    // The inner member named MainZestwatch is plain data and stays.
    s.FileSystem.Files[s.File] = NestedSettings(
        R"("c": "old", "a": 30, "keep": "me", "b": {"x": "y"}, "MainZestwatch": "inner")");
    s.Store.Save();
    EXPECT_EQ(s.FileSystem.Files.at(s.File),
              CrLf({"{", R"(  "TApplication" : {)", R"(    "MainZestwatch" : {)",
                    R"(      "c" : "3",)", R"(      "keep" : "me",)",
                    R"(      "MainZestwatch" : "inner",)", R"(      "a" : "1",)",
                    R"(      "b" : "2",)", R"(      "d" : "4")", "    }", "  }", "}"}));
}

TEST(SettingsStore, EverythingElseInTheDocumentSurvivesASaveInItsOrder) {
    TStoreWorld s;
    s.Store.StoredValues = {{"winkey", "VK_LWIN"}};
    // The numbers show what a round trip keeps: 2.0 does not turn into 2, 1e300 comes back as
    // 1e+300 with the same value, and the largest unsigned 64-bit integer stays exact.
    s.FileSystem.Files[s.File] =
        R"({"z": {}, "a": [], "n": [1, -2, 3.25, 2.0, 1e300, 18446744073709551615],
            "s": "tab\tquote\" back\\ nl\n ctl\u0001 é €", "b": [true, false, null],
            "TApplication": {"before": {"deep": [[{"x": "y"}]]},
                             "MainZestwatch": {"winkey": "VK_LMENU"}, "after": 0}})";
    s.Store.Save();
    // Empty containers stay on one line, while filled ones take a line for each element. The
    // control character remains an escape, and the letters beyond ASCII are written as UTF-8.
    // MainZestwatch keeps its place between its neighbours.
    EXPECT_EQ(s.FileSystem.Files.at(s.File),
              CrLf({"{",
                    R"(  "z" : {},)",
                    R"(  "a" : [],)",
                    R"(  "n" : [)",
                    "    1,",
                    "    -2,",
                    "    3.25,",
                    "    2.0,",
                    "    1e+300,",
                    "    18446744073709551615",
                    "  ],",
                    R"(  "s" : "tab\tquote\" back\\ nl\n ctl\u0001 é €",)",
                    R"(  "b" : [)",
                    "    true,",
                    "    false,",
                    "    null",
                    "  ],",
                    R"(  "TApplication" : {)",
                    R"(    "before" : {)",
                    R"(      "deep" : [)",
                    "        [",
                    "          {",
                    R"(            "x" : "y")",
                    "          }",
                    "        ]",
                    "      ]",
                    "    },",
                    R"(    "MainZestwatch" : {)",
                    R"(      "winkey" : "VK_LWIN")",
                    "    },",
                    R"(    "after" : 0)",
                    "  }",
                    "}"}));
}

TEST(SettingsStore, CommentsAndAByteOrderMarkAreAcceptedAndTheSaveNormalisesTheFile) {
    TTestWorld w;
    w.Sys.FileSystem.Files[w.SettingsFile()] = ReadTestData("settings-with-comments.json");
    w.Main.FormCreate();
    ASSERT_TRUE(w.MainUi.Dialogs.Failures.empty()) << w.MainUi.Dialogs.Failures[0];
    EXPECT_EQ(w.Globals.WinKey.load(), VK_LMENU);
    EXPECT_FALSE(w.MainUi.HotCornerItem.Checked());
    EXPECT_EQ(w.Globals.FocusTime, 45);
    // The file holds this value as a bare number, which is why the save below moves it behind the
    // entries that were strings. Among the added entries it stands in table order, between
    // run_on_startup and hot_corner_size.
    EXPECT_EQ(w.Globals.ShortBreak, 10);
    EXPECT_EQ(w.Globals.LongBreak, 25);
    w.Main.FormDestroy();
    // Written back without the mark and the comments; the number entry became
    // a string at the end.
    EXPECT_EQ(w.Sys.FileSystem.Files.at(w.SettingsFile()),
              CrLf({"{",
                    R"(  "TApplication" : {)",
                    R"(    "MainZestwatch" : {)",
                    R"(      "winkey" : "VK_LMENU",)",
                    R"(      "hot_corner_active" : "0",)",
                    R"(      "focus_time" : "45",)",
                    R"(      "long_break" : "25",)",
                    R"(      "prevent_sleep" : "0",)",
                    R"(      "run_on_startup" : "0",)",
                    R"(      "short_break" : "10",)",
                    R"(      "hot_corner_size" : "20",)",
                    R"(      "hot_corner_delay" : "200")",
                    "    },",
                    R"(    "Other" : [)",
                    "      1,",
                    "      2.5,",
                    "      true,",
                    "      null,",
                    "      {",
                    R"(        "a" : [])",
                    "      }",
                    "    ]",
                    "  }",
                    "}"}));
}

// Files that are not a JSON object: the restore applies the start texts and
// fails naming the file; the next save keeps the file aside, byte for byte,
// and writes a new one.
class NotAJsonObject : public ::testing::TestWithParam<const char*> {};

TEST_P(NotAJsonObject, FailsNamingTheFileAndTheNextSaveKeepsItAside) {
    TTestWorld w;
    w.Main.ZestSettings.JSONFileName = w.SettingsFile();
    const std::string content = GetParam();
    w.Sys.FileSystem.Files[w.SettingsFile()] = content;
    bool restoreEventRaised = false;
    // Replaces the handler with a plain flag, so that the store is seen alone, without the form's
    // reaction to a restore.
    w.Main.ZestSettings.OnRestoreProperties = [&] { restoreEventRaised = true; };
    try {
        w.Main.ZestSettings.Restore();
        ADD_FAILURE() << "restore accepted " << content;
    } catch (const std::runtime_error& error) {
        EXPECT_THAT(error.what(), HasSubstr("\"" + w.SettingsFile().Text() + "\""));
    }
    // The event comes even though Restore throws, so a listener gets to apply the start texts that
    // are still in the table.
    EXPECT_TRUE(restoreEventRaised);
    EXPECT_EQ(w.Main.ZestSettings.ReadString("winkey"), "VK_LWIN");
    EXPECT_EQ(w.Main.ZestSettings.Trouble(), TJSONPropStorage::TTrouble::NotValid);
    // The first save after the failed restore does not fail: it moves the bad file to another name
    // and writes a new one. The name computed below matches because the fake clock still shows the
    // same time.
    EXPECT_NO_THROW(w.Main.ZestSettings.Save());
    const auto aside = TJSONPropStorage::KeptAsideName(w.SettingsFile(), w.MainUi.Clock.Local);
    ASSERT_TRUE(w.Sys.FileSystem.Files.count(aside));
    EXPECT_EQ(w.Sys.FileSystem.Files.at(aside), content);
    EXPECT_EQ(ParseJsonDocument(w.Sys.FileSystem.Files.at(w.SettingsFile()),
                                "f")["TApplication"]["MainZestwatch"]["winkey"],
              "VK_LWIN");
    // With a good file in place the trouble is over, and later saves merge into that file.
    EXPECT_EQ(w.Main.ZestSettings.Trouble(), TJSONPropStorage::TTrouble::None);
}

// Four of these are valid JSON of another kind: [1, 2], "text", 42 and null. The others break the
// grammar or its limits: a byte order mark with nothing after it, the byte \xff, which cannot
// occur in UTF-8, or 1e999, which is beyond the range of a double. Comments are accepted in
// settings files, but not an unclosed one.
INSTANTIATE_TEST_SUITE_P(SettingsStore, NotAJsonObject,
                         ::testing::Values("", "not json", "{", "[1, 2]", "\"text\"", "42", "null",
                                           "\xEF\xBB\xBF", "{\"a\": 1} trailing", "{\"a\": 1,}",
                                           "{\"a\": \"\xff\"}", "{'a': 1}", "{\"a\": 1e999}",
                                           "/* unclosed {}"));

TEST(SettingsStore, TheMessagesSayWhatIsWrongAndWhatFollows) {
    TTestWorld w;
    w.Main.ZestSettings.JSONFileName = w.SettingsFile();
    const std::string file = "\"" + w.SettingsFile().Text() + "\"";
    const std::string follows =
        " Zestwatch runs with its default settings; your first change keeps this file as "
        "settings.json.bad-YYYYMMDD-HHMMSS beside it and starts a new one.";
    // Returns the message instead of checking it, so that a caller can compare the whole or just
    // its two ends. "no failure" stands for a restore that succeeded and matches none of the
    // expected texts.
    const auto message = [&](const std::string& content) {
        w.Sys.FileSystem.Files[w.SettingsFile()] = content;
        try {
            w.Main.ZestSettings.Restore();
        } catch (const std::runtime_error& error) {
            return std::string(error.what());
        }
        return std::string("no failure");
    };
    EXPECT_EQ(message("[1]"),
              "The settings file " + file + " does not hold a JSON object." + follows);
    EXPECT_EQ(message(""), "The settings file " + file + " is empty." + follows);
    const std::string trailingComma = message("{\n  \"a\": 1,\n}");
    EXPECT_THAT(trailingComma, ::testing::StartsWith("The settings file " + file +
                                                     " is not valid JSON: parse error at line 3, "
                                                     "column 1"));
    EXPECT_THAT(trailingComma, ::testing::EndsWith("." + follows));
    w.Sys.FileSystem.Files[w.SettingsFile()] = "{}";
    w.Sys.FileSystem.Unreadable.insert(w.SettingsFile());
    // The content "{}" is a valid document, so the failure is the read alone. The ending differs
    // from the other messages because an unreadable file is not moved aside.
    EXPECT_EQ(message("{}"), "Cannot read " + file +
                                 ": Permission denied. Zestwatch runs with its default settings "
                                 "and does not write the file while it cannot be read.");
}

TEST(SettingsStore, TheNameAsideSaysWhenAndIsOneThatDoesNotExistYet) {
    TTestWorld w;
    w.MainUi.Clock.Local = {2025, 3, 4, 5, 6, 7};
    // Number 1 gives the plain name; from 2 on the number is appended after a hyphen.
    const auto name = [&](int number) {
        return TJSONPropStorage::KeptAsideName(w.SettingsFile(), w.MainUi.Clock.Local, number);
    };
    // The parts of the time are padded with zeros: month 3, day 4 and hour 5 appear as 03, 04 and
    // 05.
    EXPECT_EQ(name(1).FileName(), "settings.json.bad-20250304-050607");
    EXPECT_EQ(name(2).FileName(), "settings.json.bad-20250304-050607-2");
    EXPECT_EQ(name(1).Parent(), w.SettingsFile().Parent());
    // Two names taken already (a file, a folder): the third is used, and
    // neither of the others is touched.
    w.Sys.FileSystem.Files[name(1)] = "older";
    w.Sys.FileSystem.Directories.insert(name(2));
    w.Sys.FileSystem.Files[w.SettingsFile()] = "{,}";
    w.Main.FormCreate();
    // This click makes the first save after the failed restore, so it is what moves the broken
    // file; numbers 1 and 2 are taken and it goes to number 3.
    w.Main.PreventSleepItemClick();
    EXPECT_EQ(w.Sys.FileSystem.Files.at(name(1)), "older");
    EXPECT_EQ(w.Sys.FileSystem.Files.at(name(3)), "{,}");
    EXPECT_THAT(w.Sys.FileSystem.Files.at(w.SettingsFile()),
                HasSubstr("\"prevent_sleep\" : \"-1\""));
}

// What the restore keeps of a text, or the message it gives, at the edges of
// the grammar: the selected entries among other values, every form of a name
// and a text, a later name, numbers at the ends of the double range, nesting
// at its limit, and the parser's message for each kind of error.
struct TReadCase {
    const char* Name;
    // A std::string and not a const char*, because two of the cases contain a NUL byte, at which a
    // plain C string would end.
    std::string Text;
    // The prefix keeps the two kinds apart, so a single comparison decides both whether the text
    // was accepted and what came of it.
    std::string Outcome;  // "document " and what is kept, or "failure " and the message
};

void PrintTo(const TReadCase& c, std::ostream* os) { *os << c.Name; }

std::string Kept(const std::string& document) { return "document " + document; }
std::string Failure(const std::string& message) { return "failure " + message; }
std::string Invalid(const std::string& reason) {
    return Failure("The settings file \"/cfg/s.json\" is not valid JSON: " + reason);
}

class SelectionRead : public ::testing::TestWithParam<TReadCase> {};

TEST_P(SelectionRead, KeepsTheSelectionOrGivesTheParsersMessage) {
    // Names the path to the entries' object and the entries wanted in it. Members outside the
    // selection still have to be valid JSON, but are dropped from the result, so a document
    // holding only "n" comes out as {}.
    const TJsonSelection selection{{"TApplication", "MainZestwatch"}, {"winkey", "focus_time"}};
    std::string outcome;
    try {
        outcome = Kept(ParseJsonDocument(GetParam().Text, "/cfg/s.json", &selection).dump());
    } catch (const std::runtime_error& error) {
        outcome = Failure(error.what());
    }
    EXPECT_EQ(outcome, GetParam().Outcome);
}

std::string Nested(size_t depth) {
    // The object counts as the first level, so depth - 1 arrays follow: Nested(3) is {"d": [[]]}.
    // The depth must be at least 1, since 0 would wrap around to a huge size.
    return "{\"d\": " + std::string(depth - 1, '[') + std::string(depth - 1, ']') + "}";
}

// Columns count from 1 and tell where the parser stopped; an unexpected end lies one past the last
// character, so the 11 characters of "Unclosed" give column 12. Numbers too small for a double
// pass (1e-400), those too large do not (1e309). A later scalar replaces an earlier one, but a
// container under an entry's name is dropped and the earlier text stays, as "7" followed by [1]
// shows. The NUL cases pass their length because the literal alone would end at the NUL.
INSTANTIATE_TEST_SUITE_P(
    SettingsStore, SelectionRead,
    ::testing::Values(
        TReadCase{
            "EntriesAmongOtherValues",
            R"({"x": [1, 2.5e-3, {"y": null}], "TApplication": {"MainZestwatch": )"
            R"({"winkey": "VK_LWIN", "focus_time": "45", "other": [true, false]}}})",
            Kept(R"({"TApplication":{"MainZestwatch":{"winkey":"VK_LWIN","focus_time":"45"}}})")},
        TReadCase{"ByteOrderMarkAndComments",
                  "\xEF\xBB\xBF// note\n{/* a */\"TApplication\"/**/:{\"MainZestwatch\":"
                  "{\"winkey\"://x\r\"A\"}}} // end",
                  Kept(R"({"TApplication":{"MainZestwatch":{"winkey":"A"}}})")},
        TReadCase{"EscapedNamesAndTexts",
                  R"({"TApplication": {"Main\u005aestwatch": {"win\u006bey": )"
                  R"("a\"\\\/\b\f\n\r\t\u00e9\ud83d\ude00\u0000", "x\u0041": "\u00e9"}}})",
                  Kept("{\"TApplication\":{\"MainZestwatch\":{\"winkey\":\"a\\\"\\\\/"
                       "\\b\\f\\n\\r\\t\xc3\xa9\xf0\x9f\x98\x80\\u0000\"}}}")},
        TReadCase{"ALaterNameWinsAtEveryLevel",
                  R"({"TApplication": {"MainZestwatch": {"winkey": "A", "focus_time": "1"}},)"
                  R"( "TApplication": {"MainZestwatch": {"winkey": "B", "winkey": "C"}}})",
                  Kept(R"({"TApplication":{"MainZestwatch":{"winkey":"C"}}})")},
        TReadCase{"ScalarsOfEveryKindAndADroppedContainer",
                  R"({"TApplication": {"MainZestwatch": {"winkey": 25, "focus_time": "7",)"
                  R"( "focus_time": [1], "winkey": -0.5e+2}}, "t": true, "n": null})",
                  Kept(R"({"TApplication":{"MainZestwatch":{"winkey":-50.0,"focus_time":"7"}}})")},
        TReadCase{"EnclosingMembersThatAreNoObjects",
                  R"({"TApplication": [{"MainZestwatch": {"winkey": "A"}}]})",
                  Kept(R"({"TApplication":[]})")},
        TReadCase{"AScalarReplacesTheEnclosingObject",
                  R"({"TApplication": {"MainZestwatch": {"winkey": "A"}}, "TApplication": 5})",
                  Kept(R"({"TApplication":5})")},
        TReadCase{"NumbersWithinTheDoubleRange",
                  "{\"n\": [0, -0, 1e307, 9.99e306, 1234567890123456789012345678901, "
                  "0.0000e999999, 1e-400, 0.001e309, 1E+2]}",
                  Kept(R"({})")},
        TReadCase{"NestingAtTheLimit", Nested(kMaxJsonDepth), Kept(R"({})")},
        TReadCase{"AnArray", R"([1, {"TApplication": {}}])",
                  Failure("The settings file \"/cfg/s.json\" does not hold a JSON object.")},
        TReadCase{"AText", R"("text")",
                  Failure("The settings file \"/cfg/s.json\" does not hold a JSON object.")},
        TReadCase{"NestingBeyondTheLimit", Nested(kMaxJsonDepth + 1),
                  Invalid("its values are nested more than 256 levels deep.")},
        TReadCase{"NumbersNearTheEndOfTheRangeButValid", R"({"n": [1e308, 17e307]})",
                  Kept(R"({})")},
        TReadCase{"NumbersBeyondTheRange", R"({"n": 1e309})",
                  Invalid("number overflow parsing '1e309'")},
        TReadCase{"AHugeWholeNumber", "{\"n\": " + std::string(400, '9') + "}",
                  Invalid("number overflow parsing '" + std::string(400, '9') + "'")},
        TReadCase{"ANulByteEndsTheLibrarysInput", std::string("{}\0junk", 7), Kept(R"({})")},
        TReadCase{"ANulByteInAComment", std::string("{} // \0\n", 8), Kept(R"({})")},
        TReadCase{"Empty", "",
                  Invalid("parse error at line 1, column 1: syntax error while parsing value - "
                          "unexpected end of input; expected '[', '{', or a literal")},
        TReadCase{"Unclosed", R"({"a": [1, 2)",
                  Invalid("parse error at line 1, column 12: syntax error while parsing array - "
                          "unexpected end of input; expected ']'")},
        TReadCase{"TrailingComma", R"({"a": 1,})",
                  Invalid("parse error at line 1, column 9: syntax error while parsing object key "
                          "- unexpected '}'; expected string literal")},
        TReadCase{"TrailingCommaInAnArray", R"({"a": [1,]})",
                  Invalid("parse error at line 1, column 10: syntax error while parsing value - "
                          "unexpected ']'; expected '[', '{', or a literal")},
        TReadCase{"SingleQuotes", "{'a': 1}",
                  Invalid("parse error at line 1, column 2: syntax error while parsing object key "
                          "- invalid literal; last read: '{''; expected string literal")},
        TReadCase{"LeadingZero", R"({"a": 01})",
                  Invalid("parse error at line 1, column 8: syntax error while parsing object - "
                          "unexpected number literal; expected '}'")},
        TReadCase{"BareMinus", R"({"a": -})",
                  Invalid("parse error at line 1, column 8: syntax error while parsing value - "
                          "invalid number; expected digit after '-'; last read: '-}'")},
        TReadCase{"NoFractionDigits", R"({"a": 1.})",
                  Invalid("parse error at line 1, column 9: syntax error while parsing value - "
                          "invalid number; expected digit after '.'; last read: '1.}'")},
        TReadCase{"NoWholeDigits", R"({"a": .5})",
                  Invalid("parse error at line 1, column 7: syntax error while parsing value - "
                          "invalid literal; last read: '\"a\": .'")},
        TReadCase{"NoExponentDigits", R"({"a": 1e+})",
                  Invalid("parse error at line 1, column 10: syntax error while parsing value - "
                          "invalid number; expected digit after exponent sign; last read: '1e+}'")},
        TReadCase{
            "UnknownEscape", R"({"a": "\x"})",
            Invalid("parse error at line 1, column 9: syntax error while parsing value - invalid "
                    "string: forbidden character after backslash; last read: '\"\\x'")},
        TReadCase{
            "ShortUnicodeEscape", R"({"a": "\u00e"})",
            Invalid("parse error at line 1, column 13: syntax error while parsing value - invalid "
                    "string: '\\u' must be followed by 4 hex digits; last read: '\"\\u00e\"'")},
        TReadCase{"LoneHighSurrogate", R"({"a": "\ud800"})",
                  Invalid("parse error at line 1, column 14: syntax error while parsing value - "
                          "invalid string: surrogate U+D800..U+DBFF must be followed by "
                          "U+DC00..U+DFFF; last read: '\"\\ud800\"'")},
        TReadCase{"LoneLowSurrogate", R"({"a": "\udc00"})",
                  Invalid("parse error at line 1, column 13: syntax error while parsing value - "
                          "invalid string: surrogate U+DC00..U+DFFF must follow U+D800..U+DBFF; "
                          "last read: '\"\\udc00'")},
        TReadCase{"HighSurrogateWithoutALowOne", R"({"a": "\ud800\u0041"})",
                  Invalid("parse error at line 1, column 19: syntax error while parsing value - "
                          "invalid string: surrogate U+D800..U+DBFF must be followed by "
                          "U+DC00..U+DFFF; last read: '\"\\ud800\\u0041'")},
        TReadCase{"InvalidUtf8", "{\"a\": \"\xff\"}",
                  Invalid("parse error at line 1, column 8: syntax error while parsing value - "
                          "invalid string: ill-formed UTF-8 byte; last read: '\"\xef\xbf\xbd'")},
        TReadCase{
            "EncodedSurrogate", "{\"a\": \"\xed\xa0\x80\"}",
            Invalid("parse error at line 1, column 9: syntax error while parsing value - invalid "
                    "string: ill-formed UTF-8 byte; last read: '\"\xef\xbf\xbd\xef\xbf\xbd'")},
        TReadCase{"OverlongUtf8InAName", "{\"\xc0\xaf\": 1}",
                  Invalid("parse error at line 1, column 3: syntax error while parsing object key "
                          "- invalid string: ill-formed UTF-8 byte; last read: '\"\xef\xbf\xbd'; "
                          "expected string literal")},
        TReadCase{"ATabInAText", "{\"a\": \"tab\there\"}",
                  Invalid("parse error at line 1, column 11: syntax error while parsing value - "
                          "invalid string: control character U+0009 (HT) must be escaped to "
                          "\\u0009 or \\t; last read: '\"tab<U+0009>'")},
        TReadCase{"TrailingText", "{} trailing",
                  Invalid("parse error at line 1, column 6: syntax error while parsing value - "
                          "invalid literal; last read: '{} tra'; expected end of input")},
        TReadCase{"UnclosedComment", "/* unclosed {}",
                  Invalid("parse error at line 1, column 15: syntax error while parsing value - "
                          "invalid comment; missing closing '*/'; last read: '/* unclosed {}'")},
        TReadCase{"ASlashAlone", "{}/",
                  Invalid("parse error at line 1, column 4: syntax error while parsing value - "
                          "invalid comment; expecting '/' or '*' after '/'; last read: '{}/'; "
                          "expected end of input")},
        TReadCase{
            "BrokenByteOrderMark", "\xEF\xBB{}",
            Invalid(
                "parse error at line 1, column 3: syntax error while parsing value - invalid BOM; "
                "must be 0xEF 0xBB 0xBF if given; last read: '\xef\xbf\xbd\xef\xbf\xbd{'")},
        TReadCase{"ABrokenLiteral", R"({"a": tru})",
                  Invalid("parse error at line 1, column 10: syntax error while parsing value - "
                          "invalid literal; last read: '\"a\": tru}'")},
        TReadCase{"NoColon", R"({"a" 1})",
                  Invalid("parse error at line 1, column 6: syntax error while parsing object "
                          "separator - unexpected number literal; expected ':'")},
        TReadCase{"TwoValues", R"({"a": 1 2})",
                  Invalid("parse error at line 1, column 9: syntax error while parsing object - "
                          "unexpected number literal; expected '}'")},
        TReadCase{"ANameThatIsNoText", R"({1: 2})",
                  Invalid("parse error at line 1, column 2: syntax error while parsing object key "
                          "- unexpected number literal; expected string literal")},
        TReadCase{"MismatchedBrackets", R"({"a": [1}])",
                  Invalid("parse error at line 1, column 9: syntax error while parsing array - "
                          "unexpected '}'; expected ']'")}));

// A file that cannot be read is never replaced: every save says so, until
// the file can be read again, and is then merged into as usual.
TEST(SettingsStore, AnUnreadableFileIsNeverReplacedAndEverySaveSaysSo) {
    TStoreWorld s;
    s.Store.StoredValues = {{"winkey", "VK_LWIN"}};
    s.FileSystem.Files[s.File] = R"({"mine": 1})";
    s.FileSystem.Unreadable.insert(s.File);
    const std::string refused =
        "Cannot read \"/cfg/settings.json\": Permission denied. Zestwatch does not write a "
        "settings file it cannot read, so the settings are not saved.";
    // The saves are tried before a restore as well as after one, so the refusal has to come from
    // the save's own attempt to read and not from what a restore remembered.
    for (const bool restored : {false, true}) {
        if (restored) {
            EXPECT_THROW(s.Store.Restore(), std::runtime_error);
        }
        // Done twice, because one refusal must not let the next save go through.
        for (int save = 0; save < 2; ++save) {
            try {
                s.Store.Save();
                ADD_FAILURE() << "saved";
            } catch (const std::runtime_error& error) {
                EXPECT_EQ(error.what(), refused);
            }
        }
    }
    EXPECT_EQ(s.Store.Trouble(), TJSONPropStorage::TTrouble::Unreadable);
    // Comparing the whole map also rules out a copy that was set aside or left under another name.
    EXPECT_EQ(s.FileSystem.Files, (std::map<TPath, std::string>{{s.File, R"({"mine": 1})"}}));
    s.FileSystem.Unreadable.clear();
    s.Store.Save();
    // The insertion goes right behind the opening brace: "mine" keeps its place in front, and
    // TApplication is added after it.
    EXPECT_EQ(s.FileSystem.Files.at(s.File),
              NestedSettingsWritten("VK_LWIN").insert(1, "\r\n  \"mine\" : 1,"));
}

TEST(SettingsStore, SavePutsTheTableInTheDocumentBeforeItsEventAndAlwaysWrites) {
    TStoreWorld s;
    TCallLog log;
    s.FileSystem.Log = &log;
    s.Store.StoredValues = {{"winkey", "VK_LWIN"}};
    // The handler runs inside Save when the document is already put together, so its "VK_LMENU"
    // misses the first file and shows up in the file of the next save.
    s.Store.OnSaveProperties = [&] { s.Store.WriteString("winkey", "VK_LMENU"); };
    s.Store.Save();
    // What the event sets reaches the table, not this save's file.
    EXPECT_EQ(s.FileSystem.Files.at(s.File), NestedSettingsWritten("VK_LWIN"));
    EXPECT_EQ(s.Store.ReadString("winkey"), "VK_LMENU");
    s.Store.OnSaveProperties = nullptr;
    s.Store.Save();
    // Nothing has changed since the save before it, and the file is written all the same: three
    // saves, three writes in the log.
    s.Store.Save();
    EXPECT_EQ(s.FileSystem.Files.at(s.File), NestedSettingsWritten("VK_LMENU"));
    EXPECT_EQ(std::count(log.Calls.begin(), log.Calls.end(), "WriteFile /cfg/settings.json"), 3);
}

TEST(SettingsStore, AFailureWhileTheSaveEventGathersTheValuesDoesNotStopTheSave) {
    TStoreWorld s;
    s.Store.StoredValues = {{"winkey", "VK_LWIN"}};
    // An exception of the handler is swallowed, and the table as it stands is what gets written. A
    // file that cannot be read or written is different: that failure leaves Save.
    s.Store.OnSaveProperties = [] { throw std::runtime_error("gathering failed"); };
    EXPECT_NO_THROW(s.Store.Save());
    EXPECT_EQ(s.FileSystem.Files.at(s.File), NestedSettingsWritten("VK_LWIN"));
}

TEST(SettingsStore, WrittenFilesUseCrLfAndEndWithTheClosingBrace) {
    TTestWorld w;
    // The bare LF breaks, inside the array and at the end, show that a save lays the whole
    // document out anew and keeps none of the breaks it found.
    w.Sys.FileSystem.Files[w.SettingsFile()] = "{\n\"x\": [1,\n2]}\n";
    w.Main.FormCreate();
    w.Main.FormDestroy();
    const std::string& file = w.Sys.FileSystem.Files.at(w.SettingsFile());
    ASSERT_FALSE(file.empty());
    EXPECT_EQ(file.back(), '}');
    for (size_t i = 0; i < file.size(); ++i) {
        if (file[i] == '\n') {
            EXPECT_TRUE(i > 0 && file[i - 1] == '\r') << "bare LF at " << i;
        }
    }
}

TEST(SettingsStore, EmptyDocumentAndUnformattedForm) {
    // Empty containers get no line break, even in the formatted form that is the default. Further
    // down, false asks for the compact form, which also drops the spaces around the colon.
    EXPECT_EQ(FormatJson(TJsonDocument::object()), "{}");
    EXPECT_EQ(FormatJson(TJsonDocument::array()), "[]");
    const auto document = ParseJsonDocument(R"({"a": [1, {"b": "c"}, []], "d": {}})", "f.json");
    EXPECT_EQ(FormatJson(document, false), R"({"a":[1,{"b":"c"},[]],"d":{}})");
}

TEST(SettingsStore, StringsAreWrittenAsValidJsonUtf8) {
    TStoreWorld s;
    // Texts put into the table by the program can hold anything; bytes that
    // are not UTF-8 become U+FFFD so that the file stays readable.
    s.Store.StoredValues = {{"w\"k", "a\"b\\c\n\x01\x7f\xff\xc3(\xed\xa0\x80ok é"}};
    s.Store.Save();
    const std::string file = s.FileSystem.Files.at(s.File);
    // Each byte that is not part of valid UTF-8 gives one U+FFFD: one for \xff, one for \xc3,
    // whose second byte is absent, with the parenthesis after it kept, and three for \xed\xa0\x80,
    // an encoded surrogate. \x01 has to be escaped in JSON, \x7f does not. The quote in the name
    // is escaped like those in the text.
    EXPECT_THAT(file, HasSubstr(R"("w\"k" : "a\"b\\c\n\u0001)"
                                "\x7f\xEF\xBF\xBD\xEF\xBF\xBD(\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"
                                "ok é\""));
    // The text is emptied first, so what is found afterwards must have come from the file. It
    // equals the original except for the replaced bytes.
    s.Store.StoredValues = {{"w\"k", ""}};
    s.Store.Restore();
    EXPECT_EQ(s.Store.ReadString("w\"k"),
              "a\"b\\c\n\x01\x7f\xEF\xBF\xBD\xEF\xBF\xBD(\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBDok é");
}

TEST(SettingsStore, NestingIsBoundedAndTheWriterKeepsAnyDepthThatWasRead) {
    TStoreWorld s;
    s.Store.StoredValues = {{"winkey", "VK_LWIN"}};
    const auto nested = [](size_t depth) {
        // The top-level object is the first level.
        return R"({"deep": )" + std::string(depth - 1, '[') + std::string(depth - 1, ']') + "}";
    };
    s.FileSystem.Files[s.File] = nested(kMaxJsonDepth);
    s.Store.Restore();
    s.Store.Save();
    const std::string& file = s.FileSystem.Files.at(s.File);
    // The brackets are counted to show that no level was lost on the way through the store; the 1
    // taken off is the top-level object.
    EXPECT_EQ(std::count(file.begin(), file.end(), '['), kMaxJsonDepth - 1);
    EXPECT_NO_THROW(ParseJsonDocument(file, s.File));

    // The first depth is one level over the limit. The second is so deep that a reader recursing
    // once per level could run out of stack, so the limit has to take effect during the parse and
    // not after it.
    for (size_t depth : {kMaxJsonDepth + 1, 100000}) {
        s.FileSystem.Files[s.File] = nested(depth);
        try {
            s.Store.Restore();
            ADD_FAILURE() << depth;
        } catch (const std::runtime_error& error) {
            EXPECT_THAT(error.what(),
                        ::testing::StartsWith("The settings file \"/cfg/settings.json\" is not "
                                              "valid JSON: its values are nested more than 256 "
                                              "levels deep. Zestwatch runs with"));
        }
        EXPECT_NO_THROW(s.Store.Save()) << "the restore has reported it";
        const auto aside = TJSONPropStorage::KeptAsideName(s.File, s.Clock.Local);
        EXPECT_EQ(s.FileSystem.Files.at(aside), nested(depth));
        // The clock still shows the same time in the second round, so without this the name would
        // be taken and the file would go to the one ending in -2.
        s.FileSystem.Files.erase(aside);
    }
}

// What lies at the settings path, and what the store does with it. Files it
// must not write are reported by the restore (once, at start) and never
// written; what a refused file would have said is replaced by the start
// texts, except for a read-only file, whose entries apply.
struct TOddFileCase {
    const char* Name;
    // Runs before FormCreate, with the settings folder already in place, and puts the odd thing at
    // the settings path.
    std::function<void(TTestWorld&)> Prepare;
    const char* Reported;   // part of the restore's message; "" for none
    const char* FocusTime;  // the field after the restore
    bool Written;           // the exit save writes the file
};

void PrintTo(const TOddFileCase& c, std::ostream* os) { *os << c.Name; }

class OddFile : public ::testing::TestWithParam<TOddFileCase> {};

// The text is the wording the message uses: "a FIFO" appears there as "it is a FIFO".
TFileInfo OtherFile(const char* what) {
    TFileInfo info;
    info.Kind = TFileInfo::TKind::Other;
    info.What = what;
    return info;
}

TEST_P(OddFile, IsReportedOnceAtStartAndWrittenOnlyWhenItMayBe) {
    const auto& c = GetParam();
    TTestWorld w;
    w.Sys.FileSystem.Directories.insert(w.SettingsFile().Parent());
    c.Prepare(w);
    // Taken after Prepare, to be compared with the files left after the click and the exit save.
    const auto before = w.Sys.FileSystem.Files;
    w.Main.FormCreate();
    // Looks at the first character: the empty string of a case without a message begins with its
    // terminator and counts as false.
    if (*c.Reported) {
        ASSERT_EQ(w.MainUi.Dialogs.Failures.size(), 1u);
        EXPECT_THAT(w.MainUi.Dialogs.Failures[0],
                    HasSubstr("The settings file \"" + w.SettingsFile().Text() + "\" "));
        EXPECT_THAT(w.MainUi.Dialogs.Failures[0], HasSubstr(c.Reported));
    } else {
        EXPECT_THAT(w.MainUi.Dialogs.Failures, ElementsAre());
    }
    EXPECT_EQ(w.SettingsUi.FocusTimeLength.Text(), c.FocusTime);
    EXPECT_EQ(w.Globals.FocusTime, std::stoi(c.FocusTime));
    // Changes from the menu and the exit save: nothing more is reported.
    w.Main.HotCornerItemClick();
    // A file refused or found read-only at the start makes later saves do nothing, without an
    // exception. An unreadable file is treated differently: there each save the user asks for
    // throws.
    EXPECT_NO_THROW(w.Main.FormDestroy());
    EXPECT_EQ(w.MainUi.Dialogs.Failures.size(), *c.Reported ? 1u : 0u);
    if (c.Written) {
        ASSERT_TRUE(w.Sys.FileSystem.Files.count(w.SettingsFile()));
        // The hot corner is on after the restore in the cases that are written, so the one click
        // leaves "0" in the file.
        EXPECT_THAT(w.Sys.FileSystem.Files.at(w.SettingsFile()),
                    HasSubstr("\"hot_corner_active\" : \"0\""));
    } else {
        EXPECT_EQ(w.Sys.FileSystem.Files, before);
    }
}

const std::string kFocus45 = NestedSettings(R"("focus_time": "45")");

// A dangling link counts as no file: nothing is reported and the save writes. The two read-only
// cases differ in what the program runs with: the valid file still gives its 45, the one that is
// not valid leaves the start value 1.
INSTANTIATE_TEST_SUITE_P(
    SettingsStore, OddFile,
    ::testing::Values(
        TOddFileCase{"missing", [](TTestWorld&) {}, "", "1", true},
        TOddFileCase{"regular",
                     [](TTestWorld& w) { w.Sys.FileSystem.Files[w.SettingsFile()] = kFocus45; }, "",
                     "45", true},
        TOddFileCase{"dangling link",
                     [](TTestWorld& w) {
                         TFileInfo info;
                         info.Kind = TFileInfo::TKind::DanglingLink;
                         w.Sys.FileSystem.Odd[w.SettingsFile()] = info;
                     },
                     "", "1", true},
        TOddFileCase{
            "fifo",
            [](TTestWorld& w) { w.Sys.FileSystem.Odd[w.SettingsFile()] = OtherFile("a FIFO"); },
            "is not a regular file (it is a FIFO)", "1", false},
        TOddFileCase{"folder",
                     [](TTestWorld& w) { w.Sys.FileSystem.Directories.insert(w.SettingsFile()); },
                     "is not a regular file (it is a folder)", "1", false},
        TOddFileCase{"link to a device",
                     [](TTestWorld& w) {
                         w.Sys.FileSystem.Odd[w.SettingsFile()] =
                             OtherFile("a symbolic link to a character device");
                     },
                     "(it is a symbolic link to a character device)", "1", false},
        TOddFileCase{"read-only",
                     [](TTestWorld& w) {
                         w.Sys.FileSystem.Files[w.SettingsFile()] = kFocus45;
                         w.Sys.FileSystem.ReadOnly.insert(w.SettingsFile());
                     },
                     "is read-only", "45", false},
        TOddFileCase{"read-only, not valid JSON",
                     [](TTestWorld& w) {
                         // The trailing comma makes the file invalid, and being read-only keeps it
                         // from being moved aside, so the message says that changes are not saved
                         // and promises no kept copy.
                         w.Sys.FileSystem.Files[w.SettingsFile()] = "{\"focus_time\": 45,}";
                         w.Sys.FileSystem.ReadOnly.insert(w.SettingsFile());
                     },
                     "the file is read-only (its owner may not write it), so changes are not "
                     "saved to it.",
                     "1", false},
        TOddFileCase{"exactly 1 MiB",
                     [](TTestWorld& w) {
                         std::string text = kFocus45;
                         // Spaces behind the closing brace leave the JSON valid, so the size is
                         // the only thing that varies. The limit itself, 1048576 bytes, is still
                         // accepted.
                         text.resize(TJSONPropStorage::kMaxFileSize, ' ');
                         w.Sys.FileSystem.Files[w.SettingsFile()] = text;
                     },
                     "", "45", true},
        TOddFileCase{"1 MiB and a byte",
                     [](TTestWorld& w) {
                         std::string text = kFocus45;
                         // One byte over the limit is refused, and the field shows 1 although the
                         // content is the same valid JSON.
                         text.resize(TJSONPropStorage::kMaxFileSize + 1, ' ');
                         w.Sys.FileSystem.Files[w.SettingsFile()] = text;
                     },
                     "is too large (1048577 bytes, at most 1048576)", "1", false}));

// A file that is refused unread says nothing of "run_on_startup": the startup
// entry (one that starts this program) stays as it is, and the mark follows it.
TEST(SettingsStore, ARefusedFileLeavesTheStartupEntryAsItIs) {
    for (const bool exists : {true, false}) {
        TTestWorld w;
        const TPath entry = "/home/u/.config/autostart/Zestwatch.desktop";
        if (exists)
            w.Sys.FileSystem.Files[entry] = FakeStartupEntry::EntryText(w.Sys.Process.Executable);
        w.Sys.FileSystem.Odd[w.SettingsFile()] = OtherFile("a FIFO");
        w.Main.FormCreate();
        EXPECT_EQ(w.Sys.FileSystem.Files.count(entry), exists ? 1u : 0u);
        // The start text of run_on_startup is "False". It must not be applied after a refused
        // file, or an existing startup entry would be deleted here and the mark would be off.
        EXPECT_EQ(w.MainUi.StartupItem.Checked(), exists);
        EXPECT_TRUE(w.Sys.StartupEntry.Created.empty());
        EXPECT_TRUE(w.Sys.FileSystem.Deleted.empty());
    }
}

TEST(SettingsStore, ARefusedFileIsNotReadAtAll) {
    class CountingFileSystem : public FakeFileSystem {
    public:
        // The counter is mutable because ReadFile is const.
        mutable int Reads = 0;
        std::string ReadFile(const TPath& path) const override {
            ++Reads;
            return FakeFileSystem::ReadFile(path);
        }
    } fileSystem;
    FakeClock clock;
    TJSONPropStorage store(fileSystem, clock);
    store.JSONFileName = "/cfg/settings.json";
    // The content is not valid JSON either, so the exception alone would not show that the size
    // was checked first; the count of 0 reads does.
    fileSystem.Files[store.JSONFileName] = std::string(TJSONPropStorage::kMaxFileSize + 1, '{');
    EXPECT_THROW(store.Restore(), std::runtime_error);
    EXPECT_EQ(fileSystem.Reads, 0);
}

TEST(SettingsStore, AFileThatTurnsOddWhileRunningFailsTheSaveAndIsLeftAlone) {
    TStoreWorld s;
    s.Store.StoredValues = {{"winkey", "VK_LWIN"}};
    // There is no file yet, so this restore succeeds and leaves the store without trouble; the
    // FIFO appears only afterwards.
    s.Store.Restore();
    s.FileSystem.Odd[s.File] = OtherFile("a FIFO");
    try {
        s.Store.Save();
        FAIL();
    } catch (const std::runtime_error& error) {
        // The save throws here because the restore had nothing to report. For a file that was
        // refused at the start, the later saves stay silent instead.
        EXPECT_THAT(error.what(), HasSubstr("\"/cfg/settings.json\" is not a regular file"));
    }
    EXPECT_FALSE(s.FileSystem.Files.count(s.File));
}

TEST(SettingsStore, TheSaveMakesEveryMissingLevelOfTheFolder) {
    TTestWorld w;
    w.Main.FormCreate();
    // A fresh account: nothing of the folder yet; or deleted while running.
    w.Sys.FileSystem.Directories.clear();
    w.Main.FormDestroy();
    EXPECT_TRUE(w.Sys.FileSystem.Files.count(w.SettingsFile()));
    // An upper level of the path is checked as well, so a save that made just the last folder
    // would not be enough.
    EXPECT_TRUE(w.Sys.FileSystem.Directories.count("/home/u/.config"));
}

// A file the restore cannot use (not valid JSON, empty, unreadable): the box
// names it and says what follows; the program runs with the store's start
// values, and "Run on startup" follows whether the startup entry exists.
struct TUnusableFileCase {
    const char* Name;
    const char* Content;
    bool Unreadable;
    const char* Reported;  // the end of the start's message
};

void PrintTo(const TUnusableFileCase& c, std::ostream* os) { *os << c.Name; }

class UnusableFile : public ::testing::TestWithParam<TUnusableFileCase> {};

// The message gives a pattern and not a real time, since the name is settled only when the first
// change moves the file.
const char* const kKeptAside =
    "your first change keeps this file as settings.json.bad-YYYYMMDD-HHMMSS beside it and "
    "starts a new one.";
const char* const kNotWritten = "does not write the file while it cannot be read.";

TEST_P(UnusableFile, RunsWithTheStartValuesAndTheStartupEntryAsItIs) {
    const auto& c = GetParam();
    // Both states are tried because the mark has to follow the startup entry: on when it exists
    // and off when it does not, whatever the start text says.
    for (const bool entryExists : {false, true}) {
        TTestWorld w;
        const TPath entry = "/home/u/.config/autostart/Zestwatch.desktop";
        if (entryExists)
            w.Sys.FileSystem.Files[entry] = FakeStartupEntry::EntryText(w.Sys.Process.Executable);
        w.Sys.FileSystem.Files[w.SettingsFile()] = c.Content;
        if (c.Unreadable) w.Sys.FileSystem.Unreadable.insert(w.SettingsFile());
        w.Main.FormCreate();
        ASSERT_EQ(w.MainUi.Dialogs.Failures.size(), 1u);
        EXPECT_THAT(w.MainUi.Dialogs.Failures[0], HasSubstr("\"" + w.SettingsFile().Text() + "\""));
        // The ending tells the two outcomes apart: moved aside at the first change, or not written
        // as long as it cannot be read.
        EXPECT_THAT(w.MainUi.Dialogs.Failures[0], ::testing::EndsWith(c.Reported));
        EXPECT_EQ(w.Globals.FocusTime, 1);
        EXPECT_EQ(w.Globals.ShortBreak, 1);
        EXPECT_EQ(w.Globals.LongBreak, 15);
        EXPECT_EQ(w.Globals.HotCornerSize, 20);
        EXPECT_EQ(w.Globals.HotCornerDelay.load(), 200);
        EXPECT_EQ(w.Globals.WinKey.load(), VK_LWIN);
        EXPECT_EQ(w.SettingsUi.HotCornerSizeEdit.Text(), "20");
        EXPECT_EQ(w.SettingsUi.HotCornerDelayEdit.Text(), "200");
        EXPECT_TRUE(w.MainUi.HotCornerItem.Checked());
        EXPECT_FALSE(w.MainUi.PreventSleepItem.Checked());
        EXPECT_EQ(w.MainUi.StartupItem.Checked(), entryExists);
        EXPECT_EQ(w.Sys.FileSystem.Files.count(entry), entryExists ? 1u : 0u);
        EXPECT_TRUE(w.Sys.StartupEntry.Created.empty());
        EXPECT_TRUE(w.Sys.FileSystem.Deleted.empty());
    }
}

// The first and the last row contain a focus_time of 45 that must not get through, since the body
// expects 1. The last is valid JSON that merely cannot be read, which is why it alone has the
// other ending.
INSTANTIATE_TEST_SUITE_P(
    SettingsStore, UnusableFile,
    ::testing::Values(TUnusableFileCase{"trailing comma",
                                        "{\"TApplication\": {\"MainZestwatch\": "
                                        "{\"focus_time\": \"45\",}}}",
                                        false, kKeptAside},
                      TUnusableFileCase{"empty", "", false, kKeptAside},
                      TUnusableFileCase{"not an object", "[\"focus_time\", \"45\"]", false,
                                        kKeptAside},
                      TUnusableFileCase{"unreadable",
                                        "{\"TApplication\": {\"MainZestwatch\": "
                                        "{\"focus_time\": \"45\"}}}",
                                        true, kNotWritten}));

// The first change the user makes, of each kind, keeps a file that is not
// valid aside and starts a new one; the change after it merges as usual. An
// end without a change leaves the file for the user to mend.
struct TFirstChangeCase {
    const char* Name;
    // The change must itself lead to a save, because the test looks at the files right after it.
    std::function<void(TTestWorld&)> Change;
    const char* Written;  // a member the new file holds
};

void PrintTo(const TFirstChangeCase& c, std::ostream* os) { *os << c.Name; }

class FirstChange : public ::testing::TestWithParam<TFirstChangeCase> {};

TEST_P(FirstChange, KeepsTheFileAsideAndStartsANewOne) {
    const auto& c = GetParam();
    TTestWorld w;
    const std::string broken = "{\"focus_time\": \"45\",}";
    w.Sys.FileSystem.Files[w.SettingsFile()] = broken;
    w.Main.FormCreate();
    const auto aside = TJSONPropStorage::KeptAsideName(w.SettingsFile(), w.MainUi.Clock.Local);
    c.Change(w);
    EXPECT_EQ(w.Sys.FileSystem.Files.at(aside), broken);
    EXPECT_THAT(w.Sys.FileSystem.Files.at(w.SettingsFile()), HasSubstr(c.Written));
    EXPECT_EQ(w.MainUi.Dialogs.Failures.size(), 1u) << "only the start's box";
    // Later saves merge into the new file.
    w.Sys.FileSystem.Files[w.SettingsFile()].insert(1, "\"mine\": 1, ");
    // The member put in by hand survives only if this save reads the new file and merges into it,
    // instead of writing out a document of its own.
    w.Main.FormDestroy();
    EXPECT_THAT(w.Sys.FileSystem.Files.at(w.SettingsFile()), HasSubstr("\"mine\" : 1"));
    // rfind with position 0 tests for a prefix. One rename in the whole run is the move aside; the
    // save at the end must not add a second.
    EXPECT_EQ(std::count_if(w.Log.Calls.begin(), w.Log.Calls.end(),
                            [](const std::string& call) { return call.rfind("Rename", 0) == 0; }),
              1);
}

INSTANTIATE_TEST_SUITE_P(
    SettingsStore, FirstChange,
    ::testing::Values(TFirstChangeCase{"tray item",
                                       [](TTestWorld& w) { w.Main.PreventSleepItemClick(); },
                                       "\"prevent_sleep\" : \"-1\""},
                      TFirstChangeCase{"apply",
                                       [](TTestWorld& w) {
                                           w.SettingsUi.FocusTimeLength.FText = "30";
                                           w.Settings.ApplySettingsButtonClick();
                                       },
                                       "\"focus_time\" : \"30\""},
                      TFirstChangeCase{"settled edit",
                                       [](TTestWorld& w) {
                                           w.SettingsUi.LongBreakLength.FText = "9";
                                           w.Settings.LongBreakLengthChange();
                                           // Until this tick the edit is only waiting, and the
                                           // broken file is still in its place.
                                           w.Main.SaveTimerTick();
                                       },
                                       "\"long_break\" : \"9\""},
                      TFirstChangeCase{"quit with an edit still settling",
                                       [](TTestWorld& w) {
                                           w.SettingsUi.ShortBreakLength.FText = "4";
                                           w.Settings.ShortBreakLengthChange();
                                           // The change is the end itself in this case, so the
                                           // test's own FormDestroy is the second one and has to
                                           // merge like the others.
                                           w.Main.FormDestroy();
                                       },
                                       "\"short_break\" : \"4\""}));

TEST(SettingsStore, AnEndWithoutAChangeLeavesAFileThatIsNotValidAsItIs) {
    TTestWorld w;
    w.Sys.FileSystem.Files[w.SettingsFile()] = "{\"focus_time\": \"45\",}";
    const auto before = w.Sys.FileSystem.Files;
    w.Main.FormCreate();
    // Windows opened and closed, nothing changed.
    w.Main.SettingsItemClick();
    w.Main.TrayIconClick();
    // No edit is waiting, so there is nothing to save. The end that follows must not write a new
    // file either, as that would move the one the user may want to mend.
    w.Main.SavePendingSettings();
    EXPECT_NO_THROW(w.Main.FormDestroy());
    EXPECT_EQ(w.Sys.FileSystem.Files, before);
    EXPECT_EQ(w.MainUi.Dialogs.Failures.size(), 1u);
}

TEST(SettingsStore, AFileMadeGoodWhileRunningIsUsedAsItIs) {
    TTestWorld w;
    w.Sys.FileSystem.Files[w.SettingsFile()] = "{\"focus_time\": \"45\",}";
    w.Main.FormCreate();
    const std::string mended = R"({"mine": 1, "TApplication": {"MainZestwatch": {"x": "y"}}})";
    w.Sys.FileSystem.Files[w.SettingsFile()] = mended;
    // The save reads the file again and does not go by what the restore found, so it merges into
    // the mended document: "mine" and "x" stay, and nothing is renamed.
    w.Main.PreventSleepItemClick();
    EXPECT_TRUE(std::none_of(w.Log.Calls.begin(), w.Log.Calls.end(),
                             [](const std::string& call) { return call.rfind("Rename", 0) == 0; }));
    const auto document = ParseJsonDocument(w.Sys.FileSystem.Files.at(w.SettingsFile()), "f");
    EXPECT_EQ(document["mine"], 1);
    EXPECT_EQ(document["TApplication"]["MainZestwatch"]["x"], "y");
    EXPECT_EQ(document["TApplication"]["MainZestwatch"]["prevent_sleep"], "-1");
}

// A save the user asked for (a tray item, Apply, Quit) says that a file that
// cannot be read is not written; it is never replaced.
TEST(SettingsStore, EverySaveTheUserAsksForSaysAnUnreadableFileIsNotWritten) {
    TTestWorld w;
    const std::string content = NestedSettings(R"("focus_time": "45")");
    w.Sys.FileSystem.Files[w.SettingsFile()] = content;
    w.Sys.FileSystem.Unreadable.insert(w.SettingsFile());
    w.Main.FormCreate();
    // The order matters, as the form is ended last. One failed save does not use up the message:
    // each of the three has to throw it again.
    const std::function<void()> saves[] = {
        [&] { w.Main.PreventSleepItemClick(); },
        [&] { w.Settings.ApplySettingsButtonClick(); },
        [&] { w.Main.FormDestroy(); },
    };
    for (const auto& save : saves) {
        try {
            save();
            ADD_FAILURE() << "saved";
        } catch (const std::runtime_error& error) {
            EXPECT_THAT(error.what(), HasSubstr("Cannot read \"" + w.SettingsFile().Text() +
                                                "\": Permission denied. Zestwatch does not "
                                                "write a settings file it cannot read"));
        }
    }
    // With one file in total, nothing was set aside or left under another name.
    EXPECT_EQ(w.Sys.FileSystem.Files.size(), 1u);
    EXPECT_EQ(w.Sys.FileSystem.Files.at(w.SettingsFile()), content);
}

// A start that ends at once because another instance runs writes back what
// it read, but never over a file that changed after it read it.
struct TWriteBackCase {
    const char* Name;
    std::optional<std::string> AtStart;  // the file when the restore reads it
    // What happens to the file before the end: the running instance's save
    // before the write-back reads it, or between that and the rename.
    std::function<void(FakeFileSystem&, const TPath&)> Before, BeforeRename;
    bool WrittenBack;
};

void PrintTo(const TWriteBackCase& c, std::ostream* os) { *os << c.Name; }

class WriteBack : public ::testing::TestWithParam<TWriteBackCase> {};

TEST_P(WriteBack, NeverReplacesAFileThatChangedAfterTheRestoreReadIt) {
    const auto& c = GetParam();
    TTestWorld w;
    const auto file = w.SettingsFile();
    if (c.AtStart) w.Sys.FileSystem.Files[file] = *c.AtStart;
    // Taken before the check, so that the check finds another instance and FormDestroy does the
    // write-back instead of an ordinary exit save.
    w.Sys.InstanceLock.Taken = true;
    w.Main.UniqueInstanceCheck();
    w.Main.FormCreate();
    if (c.Before) c.Before(w.Sys.FileSystem, file);
    // The hook runs inside the save, after the save has read the file and just ahead of the
    // rename. A comparison made only when the file is read would not notice this change.
    if (c.BeforeRename)
        w.Sys.FileSystem.BeforeRename = [&] { c.BeforeRename(w.Sys.FileSystem, file); };
    const auto before = w.Sys.FileSystem.Files;
    w.Main.FormDestroy();
    if (c.WrittenBack) {
        ASSERT_TRUE(w.Sys.FileSystem.Files.count(file));
        // The file at the start has no hot_corner_active, if it exists at all, so finding the
        // entry shows that a write took place.
        EXPECT_THAT(w.Sys.FileSystem.Files.at(file), HasSubstr("\"hot_corner_active\" : \"-1\""));
    } else {
        w.Sys.FileSystem.BeforeRename = nullptr;
        const auto changed = w.Sys.FileSystem.Files;
        // The condition reads as (hook set or file present before the end) ? 1 : 0. A file made by
        // the hook must still be there, and one deleted before the end must stay deleted instead
        // of being brought back.
        EXPECT_EQ(changed.count(file), c.BeforeRename || before.count(file) ? 1u : 0u);
        if (changed.count(file)) {
            EXPECT_EQ(changed.at(file), "{\"newer\": 1}");
        }
    }
    EXPECT_TRUE(w.Main.AnotherInstanceRuns());
}

const std::string kFocus90 = NestedSettings(R"("focus_time": "90")");
// Plays the save of the running instance. Its content shares nothing with the entries, so a
// write-back over it would be seen at once.
void Newer(FakeFileSystem& fs, const TPath& file) { fs.Files[file] = "{\"newer\": 1}"; }

// Starts with a file and without one are each paired with no change, a change before the end and a
// change right before the rename. "still no file" counts as unchanged and is written.
INSTANTIATE_TEST_SUITE_P(
    SettingsSave, WriteBack,
    ::testing::Values(
        TWriteBackCase{"unchanged", kFocus90, nullptr, nullptr, true},
        TWriteBackCase{"still no file", std::nullopt, nullptr, nullptr, true},
        TWriteBackCase{"changed before the end", kFocus90, Newer, nullptr, false},
        TWriteBackCase{"changed right before the rename", kFocus90, nullptr, Newer, false},
        TWriteBackCase{"deleted", kFocus90,
                       [](FakeFileSystem& fs, const TPath& file) { fs.Files.erase(file); }, nullptr,
                       false},
        TWriteBackCase{"made unreadable", kFocus90,
                       [](FakeFileSystem& fs, const TPath& file) {
                           // The file is both changed and made unreadable. The write-back must
                           // leave it alone and also not throw out of FormDestroy, unlike the
                           // ordinary exit save of an unreadable file.
                           fs.Unreadable.insert(file);
                           fs.Files[file] = "{\"newer\": 1}";
                       },
                       nullptr, false},
        TWriteBackCase{"made where there was none", std::nullopt, Newer, nullptr, false},
        TWriteBackCase{"made right before the rename", std::nullopt, nullptr, Newer, false}));

}  // namespace
}  // namespace zest::test
