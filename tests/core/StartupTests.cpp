// Start at log-on: the entry in the startup folder follows the check mark,
// starts the running program, and a failure to make it clears the mark.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include "support/TestWorld.h"

namespace zest::test {
namespace {

using ::testing::ElementsAre;

// These constants are built in the order they stand, so Folder must come before Entry and Running
// before CurrentEntry. They also have to match what a fresh TTestWorld reports: several tests
// expect Entry and Running without setting either.
const TPath Folder = "/home/u/.config/autostart";
const TPath Entry = Folder / "Zestwatch.desktop";
const TPath Running = "/opt/zestwatch/zestwatch";
// An entry left by another copy of the program, or by this one before it moved.
const std::string ElsewhereEntry = FakeStartupEntry::EntryText("/old/place/zestwatch");
// The exact text that counts as up to date. Switching on over it writes nothing, and it is what
// the entry must hold after a successful write.
const std::string CurrentEntry = FakeStartupEntry::EntryText(Running);

// What lies at the entry's path before the step under test. Elsewhere is a well-formed entry with
// another target, while Unreadable is a file that is no entry at all; both are to be overwritten
// on switch-on.
enum class TAtEntry { Nothing, Current, Elsewhere, Unreadable, Directory };

// Fills the fake file system directly, not through the program, so Created and Deleted record only
// what the program does afterwards. Nothing matches no branch and leaves the path free.
void Put(TTestWorld& w, TAtEntry what) {
    if (what == TAtEntry::Current) w.Sys.FileSystem.Files[Entry] = CurrentEntry;
    if (what == TAtEntry::Elsewhere) w.Sys.FileSystem.Files[Entry] = ElsewhereEntry;
    // The literal is in two pieces because a hex escape takes in every hex digit after it: joined
    // up, the E would be read as part of the number.
    if (what == TAtEntry::Unreadable)
        w.Sys.FileSystem.Files[Entry] =
            "\x7f"
            "ELF";
    // Directories are kept apart from Files, so this case adds no key to Files and the comparisons
    // of that map are not disturbed by it.
    if (what == TAtEntry::Directory) w.Sys.FileSystem.Directories.insert(Entry);
}

// One row is a starting state, the wanted state and the expected effects. ExpectWrite and
// ExpectThrow are independent: a directory in the way gives an attempted write that throws, a
// missing folder throws with no write attempted.
struct TSetCase {
    const char* Name;
    bool On;
    TAtEntry At;
    bool FolderKnown;
    bool ExpectWrite;  // a write of the entry is attempted
    bool ExpectDelete;
    bool ExpectThrow;
    bool CurrentAfter;  // the entry then starts the running program
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// type. Failure messages then show the case's name instead of its raw bytes.
void PrintTo(const TSetCase& c, std::ostream* os) { *os << c.Name; }

class SetRunOnStartup : public ::testing::TestWithParam<TSetCase> {};

TEST_P(SetRunOnStartup, BringsTheEntryInLineAndTouchesNothingElse) {
    const TSetCase& c = GetParam();
    TTestWorld w;
    Put(w, c.At);
    // The folder is removed only after Put has run, so NoFolderOff still has a file at Entry. That
    // file must survive, since without a folder the program has no path to delete.
    if (!c.FolderKnown) w.Sys.Folders.Startup.reset();
    // Taken after Put, so the starting entry is part of the snapshot and the expected end state
    // can be derived from it.
    const auto filesBefore = w.Sys.FileSystem.Files;

    if (c.ExpectThrow)
        EXPECT_THROW(w.Main.Startup.SetRunOnStartup(c.On), std::runtime_error);
    else
        EXPECT_NO_THROW(w.Main.Startup.SetRunOnStartup(c.On));

    // Counts attempts, not successes: OnDirectoryFails expects one record here although the call
    // throws.
    EXPECT_EQ(w.Sys.StartupEntry.Created.size(), c.ExpectWrite ? 1u : 0u);
    for (const auto& created : w.Sys.StartupEntry.Created) {
        EXPECT_EQ(created.Entry, Entry);
        EXPECT_EQ(created.Target, Running);
    }
    EXPECT_EQ(w.Sys.FileSystem.Deleted,
              c.ExpectDelete ? std::vector<TPath>{Entry} : std::vector<TPath>{});
    // The whole map is compared, so a stray file anywhere fails the test. For OnElsewhereRewrites
    // the snapshot's old text is replaced by CurrentEntry; for OffElsewhereDeletes the key is
    // erased and the map must lack it.
    auto expectedFiles = filesBefore;
    if (c.ExpectDelete) expectedFiles.erase(Entry);
    if (c.CurrentAfter) expectedFiles[Entry] = CurrentEntry;
    EXPECT_EQ(w.Sys.FileSystem.Files, expectedFiles);
    // A directory in the way is left alone either way.
    EXPECT_EQ(w.Sys.FileSystem.DirectoryExists(Entry), c.At == TAtEntry::Directory);
    // Asks the program's own check as well, which must agree with the files: a directory, a
    // foreign target or an absent entry all count as not current.
    EXPECT_EQ(w.Main.Startup.StartupShortcutCurrent(), c.CurrentAfter);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SetRunOnStartup,
    ::testing::Values(
        TSetCase{"OnAbsentCreates", true, TAtEntry::Nothing, true, true, false, false, true},
        TSetCase{"OnCurrentWritesNothing", true, TAtEntry::Current, true, false, false, false,
                 true},
        // The program moved, or another copy wrote it: it is made to start
        // this one.
        TSetCase{"OnElsewhereRewrites", true, TAtEntry::Elsewhere, true, true, false, false, true},
        TSetCase{"OnUnreadableRewrites", true, TAtEntry::Unreadable, true, true, false, false,
                 true},
        TSetCase{"OffCurrentDeletes", false, TAtEntry::Current, true, false, true, false, false},
        TSetCase{"OffElsewhereDeletes", false, TAtEntry::Elsewhere, true, false, true, false,
                 false},
        TSetCase{"OffAbsentDoesNothing", false, TAtEntry::Nothing, true, false, false, false,
                 false},
        // A directory is not the entry: the write is attempted and its
        // failure escapes; deletion does nothing.
        TSetCase{"OnDirectoryFails", true, TAtEntry::Directory, true, true, false, true, false},
        TSetCase{"OffDirectoryDoesNothing", false, TAtEntry::Directory, true, false, false, false,
                 false},
        // Without a startup folder nothing is made or removed, not even a
        // file at the path the entry would have had; switching on fails.
        TSetCase{"NoFolderOnFails", true, TAtEntry::Nothing, false, false, false, true, false},
        TSetCase{"NoFolderOff", false, TAtEntry::Elsewhere, false, false, false, false, false}),
    [](const auto& info) { return std::string(info.param.Name); });

// One world is used throughout and its folder changed between calls, so a path remembered from the
// first call would fail the second expectation.
TEST(StartupShortcut, PathIsTheFolderAndTheEntrysNameComputedAfresh) {
    TTestWorld w;
    EXPECT_EQ(w.Main.Startup.StartupShortcutPath(), Entry);
    w.Sys.Folders.Startup = TPath("/elsewhere/autostart");
    EXPECT_EQ(w.Main.Startup.StartupShortcutPath(),
              TPath("/elsewhere/autostart/Zestwatch.desktop"));
    w.Sys.Folders.Startup.reset();
    EXPECT_EQ(w.Main.Startup.StartupShortcutPath(), std::nullopt);
    // An empty folder path counts the same as no folder: the result is nullopt, not a path made of
    // the entry's name alone.
    w.Sys.Folders.Startup = TPath();
    EXPECT_EQ(w.Main.Startup.StartupShortcutPath(), std::nullopt);
}

// These cases have no name function, so GoogleTest numbers them by position; a row put in the
// middle renumbers the ones after it.
struct TTargetCase {
    const char* Executable;
    const char* WorkingDirectory;
};

class EntryTarget : public ::testing::TestWithParam<TTargetCase> {};

// The working directory is the executable's path up to and including its last slash, backslash or
// colon. "C:Zestwatch.exe" gives "C:", "/srv/a\b/zest" gives "/srv/a\b/", and a bare "zestwatch"
// has no such character and gives an empty text.
TEST_P(EntryTarget, WorkingDirectoryEndsAtTheLastSeparatorOrColon) {
    TTestWorld w;
    w.Sys.Process.Executable = GetParam().Executable;
    w.Main.Startup.CreateStartupShortcut();
    ASSERT_EQ(w.Sys.StartupEntry.Created.size(), 1u);
    const auto& created = w.Sys.StartupEntry.Created[0];
    EXPECT_EQ(created.Entry, Entry);
    // The target is handed on whole: spaces, quotes and dollar signs must arrive here unescaped.
    EXPECT_EQ(created.Target, TPath(GetParam().Executable));
    EXPECT_EQ(created.WorkingDirectory, GetParam().WorkingDirectory);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, EntryTarget,
    ::testing::Values(TTargetCase{"/opt/zestwatch/zestwatch", "/opt/zestwatch/"},
                      TTargetCase{"/home/a b/$x \"q\"/zest watch", "/home/a b/$x \"q\"/"},
                      TTargetCase{"/zestwatch", "/"}, TTargetCase{"zestwatch", ""},
                      TTargetCase{"C:\\Tools\\Zest\\Zestwatch.exe", "C:\\Tools\\Zest\\"},
                      TTargetCase{"C:Zestwatch.exe", "C:"},
                      TTargetCase{"/srv/a\\b/zest", "/srv/a\\b/"},
                      // Only the ending marks a replaced program.
                      TTargetCase{"/opt/a (deleted)/zestwatch", "/opt/a (deleted)/"}));

// The running program replaced while it runs (a package upgrade): the
// system reports its path with " (deleted)" at the end.
struct TReplacedCase {
    const char* Name;
    bool NewCopyThere;  // a file at the path without the ending
    TAtEntry At;
    const char* Written;  // the target written; nullptr: nothing written
};

void PrintTo(const TReplacedCase& c, std::ostream* os) { *os << c.Name; }

class ReplacedProgram : public ::testing::TestWithParam<TReplacedCase> {};

// The ending is cut off before anything else is decided: "/opt/zestwatch/zestwatch (deleted)"
// becomes "/opt/zestwatch/zestwatch", which is written only if a file is there and the entry does
// not already start it.
TEST_P(ReplacedProgram, TheEntryNeverNamesTheDeletedFile) {
    const TReplacedCase& c = GetParam();
    TTestWorld w;
    w.Sys.Process.Executable = Running.Text() + " (deleted)";
    // This file matters only for a path with the ending. In the SetRunOnStartup cases no file is
    // put at Running, and the entry is written all the same.
    if (c.NewCopyThere)
        w.Sys.FileSystem.Files[Running] =
            "\x7f"
            "ELF";
    Put(w, c.At);
    // The count is checked first because at() throws for a missing key; an absent entry is
    // represented by an empty text both before and after.
    const auto entryBefore =
        w.Sys.FileSystem.Files.count(Entry) ? w.Sys.FileSystem.Files.at(Entry) : std::string();
    // A removed program is no error: the call returns quietly, unlike a missing startup folder,
    // which throws.
    EXPECT_NO_THROW(w.Main.Startup.SetRunOnStartup(true));
    if (c.Written) {
        ASSERT_EQ(w.Sys.StartupEntry.Created.size(), 1u);
        EXPECT_EQ(w.Sys.StartupEntry.Created[0].Target, TPath(c.Written));
        EXPECT_EQ(w.Sys.StartupEntry.Created[0].WorkingDirectory, "/opt/zestwatch/");
    } else {
        EXPECT_TRUE(w.Sys.StartupEntry.Created.empty());
        EXPECT_EQ(
            w.Sys.FileSystem.Files.count(Entry) ? w.Sys.FileSystem.Files.at(Entry) : std::string(),
            entryBefore);
    }
}

// NewCopyEntryCurrent shows that the comparison also uses the shortened path. Compared with the
// reported one, the entry would look foreign and be rewritten.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReplacedProgram,
    ::testing::Values(TReplacedCase{"NewCopyNoEntry", true, TAtEntry::Nothing,
                                    "/opt/zestwatch/zestwatch"},
                      TReplacedCase{"NewCopyEntryElsewhere", true, TAtEntry::Elsewhere,
                                    "/opt/zestwatch/zestwatch"},
                      TReplacedCase{"NewCopyEntryCurrent", true, TAtEntry::Current, nullptr},
                      // Removed, not replaced: there is nothing to start.
                      TReplacedCase{"RemovedNoEntry", false, TAtEntry::Nothing, nullptr},
                      TReplacedCase{"RemovedEntryElsewhere", false, TAtEntry::Elsewhere, nullptr}),
    [](const auto& info) { return std::string(info.param.Name); });

// With no executable path there is nothing to start, so switching on returns without an exception
// and without a write, even though the startup folder is known.
TEST(StartupShortcut, EmptyExecutablePathCreatesNothing) {
    TTestWorld w;
    w.Sys.Process.Executable = TPath();
    w.Main.Startup.SetRunOnStartup(true);
    EXPECT_TRUE(w.Sys.StartupEntry.Created.empty());
    EXPECT_TRUE(w.Sys.FileSystem.Files.empty());
}

// CheckedBefore and At are set independently, so a row can start with the mark and the entry out
// of step, as when an entry exists while the mark is off.
struct TClickCase {
    const char* Name;
    bool CheckedBefore;
    TAtEntry At;
    bool ExpectCreate;
    bool ExpectDelete;
};

void PrintTo(const TClickCase& c, std::ostream* os) { *os << c.Name; }

class StartupItemClick : public ::testing::TestWithParam<TClickCase> {};

// The click flips the mark and the entry then follows the new mark, not the reverse of its own
// state. With the mark off and a current entry present, the mark goes on and nothing is written.
TEST_P(StartupItemClick, TogglesTheMarkThenTheEntry) {
    const TClickCase& c = GetParam();
    TTestWorld w;
    Put(w, c.At);
    w.MainUi.StartupItem.FChecked = c.CheckedBefore;
    w.Main.StartupItemClick();
    EXPECT_EQ(w.MainUi.StartupItem.Checked(), !c.CheckedBefore);
    EXPECT_EQ(w.Sys.StartupEntry.Created.size(), c.ExpectCreate ? 1u : 0u);
    EXPECT_EQ(w.Sys.FileSystem.Deleted.size(), c.ExpectDelete ? 1u : 0u);
    // Whatever the start, the entry must exist after the click exactly when the mark is on.
    EXPECT_EQ(w.Sys.FileSystem.FileExists(Entry), !c.CheckedBefore);
    EXPECT_EQ(w.Main.Startup.StartupShortcutCurrent(), !c.CheckedBefore);
    EXPECT_TRUE(w.MainUi.Dialogs.Failures.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StartupItemClick,
    ::testing::Values(
        TClickCase{"CheckWithoutEntryCreates", false, TAtEntry::Nothing, true, false},
        TClickCase{"CheckWithCurrentEntryWritesNothing", false, TAtEntry::Current, false, false},
        TClickCase{"CheckWithEntryElsewhereRewrites", false, TAtEntry::Elsewhere, true, false},
        TClickCase{"UncheckDeletes", true, TAtEntry::Current, false, true},
        TClickCase{"UncheckWithoutEntryDoesNothing", true, TAtEntry::Nothing, false, false}),
    [](const auto& info) { return std::string(info.param.Name); });

// The exception from the write must stop inside the click handler, which turns it into one failure
// message and takes the mark back.
TEST(StartupShortcut, AFailedWriteFromTheMenuIsReportedAndClearsTheMark) {
    TTestWorld w;
    w.Sys.StartupEntry.FailCreate = true;
    EXPECT_NO_THROW(w.Main.StartupItemClick());
    EXPECT_FALSE(w.MainUi.StartupItem.Checked());
    EXPECT_THAT(w.MainUi.Dialogs.Failures, ElementsAre("Cannot write \"" + Entry.Text() + "\"."));
    EXPECT_FALSE(w.Sys.FileSystem.FileExists(Entry));
    // The next attempt goes through once the entry can be written again.
    w.Sys.StartupEntry.FailCreate = false;
    // This click is a switch-on only because the failure cleared the mark. Had the mark stayed on,
    // the same click would switch off and create nothing.
    w.Main.StartupItemClick();
    EXPECT_TRUE(w.MainUi.StartupItem.Checked());
    EXPECT_TRUE(w.Main.Startup.StartupShortcutCurrent());
    // The list is not emptied between clicks, so the single message is still the first click's.
    EXPECT_EQ(w.MainUi.Dialogs.Failures.size(), 1u);
}

// On in the settings, and the entry cannot be made at start: reported once,
// the mark cleared (and saved so), the settings after it still restored.
struct TStartFailureCase {
    const char* Name;
    bool FolderKnown;
    std::string Message;
};

void PrintTo(const TStartFailureCase& c, std::ostream* os) { *os << c.Name; }

class StartupFailureAtStart : public ::testing::TestWithParam<TStartFailureCase> {};

// Creation is set to fail in both cases, but without a folder the failure comes before any write,
// so the message tells which of the two was met.
TEST_P(StartupFailureAtStart, ReportedOnceAndTheMarkCleared) {
    const TStartFailureCase& c = GetParam();
    TTestWorld w;
    w.StoreSettings({{"run_on_startup", "-1"}, {"long_break", "22"}});
    w.Sys.StartupEntry.FailCreate = true;
    if (!c.FolderKnown) w.Sys.Folders.Startup.reset();
    w.Main.FormCreate();
    // Exactly one message is allowed, so a second failing attempt later in FormCreate would show
    // up here.
    EXPECT_THAT(w.MainUi.Dialogs.Failures, ElementsAre(c.Message));
    EXPECT_FALSE(w.MainUi.StartupItem.Checked());
    EXPECT_EQ(w.Settings.LongBreakLength.Value(), 22);
    EXPECT_EQ(w.Globals.LongBreak, 22);
    w.Main.FormDestroy();
    // The cleared mark must reach the settings file, or the next start would try and fail again.
    // The search is for the exact text, spaces around the colon included, so it depends on the
    // layout in which settings are saved.
    EXPECT_NE(w.Sys.FileSystem.Files.at(w.SettingsFile()).find("\"run_on_startup\" : \"0\""),
              std::string::npos)
        << w.Sys.FileSystem.Files.at(w.SettingsFile());
    EXPECT_EQ(w.MainUi.Dialogs.Failures.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StartupFailureAtStart,
    ::testing::Values(
        TStartFailureCase{"WriteFails", true, "Cannot write \"" + Entry.Text() + "\"."},
        TStartFailureCase{"NoStartupFolder", false,
                          "Cannot make the startup entry: the system names no startup folder."}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(StartupShortcut, CheckedAtStartCreatesAMissingEntryDuringTheRestoreOnly) {
    TTestWorld w;
    w.StoreSettings({{"run_on_startup", "-1"}, {"prevent_sleep", "-1"}});
    w.Main.FormCreate();
    ASSERT_EQ(w.Sys.StartupEntry.Created.size(), 1u);
    EXPECT_EQ(w.Sys.StartupEntry.Created[0].Target, Running);
    // A reference to the live log. The iterators found in it are compared before FormDestroy,
    // because calls logged later could make the vector reallocate and leave them invalid.
    const auto& calls = w.Log.Calls;
    // The restore brings the entry in line before the hook and sleep steps;
    // the later creation step finds it current and writes nothing more.
    const auto hook = std::find(calls.begin(), calls.end(), "SetHook");
    const auto create = std::find(calls.begin(), calls.end(), "CreateStartupEntry " + Entry.Text());
    ASSERT_NE(create, calls.end());
    EXPECT_LT(create, hook);
    // Nothing of this runs at exit.
    w.Main.FormDestroy();
    EXPECT_EQ(w.Sys.StartupEntry.Created.size(), 1u);
    EXPECT_TRUE(w.Sys.FileSystem.Deleted.empty());
}

// Both starting entries end with the same text and the mark on, so only the number of writes tells
// them apart: one for Elsewhere, none for Current. Each round builds its own world so that the
// counts start from zero.
TEST(StartupShortcut, CheckedAtStartMendsAnEntryOfAnotherPlaceAndKeepsACurrentOne) {
    for (const TAtEntry at : {TAtEntry::Current, TAtEntry::Elsewhere}) {
        TTestWorld w;
        w.StoreSettings({{"run_on_startup", "-1"}});
        Put(w, at);
        w.Main.FormCreate();
        EXPECT_EQ(w.Sys.StartupEntry.Created.size(), at == TAtEntry::Elsewhere ? 1u : 0u);
        EXPECT_EQ(w.Sys.FileSystem.Files.at(Entry), CurrentEntry);
        EXPECT_TRUE(w.MainUi.StartupItem.Checked());
    }
}

}  // namespace
}  // namespace zest::test
