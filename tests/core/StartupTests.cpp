// Start at log-on: the entry in the startup folder follows the check mark and
// an existing entry is never rewritten.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include "support/TestWorld.h"

namespace zest::test {
namespace {

const std::filesystem::path Folder = "/home/u/.config/autostart";
const std::filesystem::path Entry = Folder / "Zestwatch.desktop";
// An entry left by another copy of the program, or by this one before it moved.
const std::string ElsewhereEntry = "[Desktop Entry]\nExec=\"/old/place/zestwatch\"\n";

enum class TAtEntry { Nothing, File, Directory };

void Put(TTestWorld& w, TAtEntry what) {
    if (what == TAtEntry::File) w.Sys.FileSystem.Files[Entry] = ElsewhereEntry;
    if (what == TAtEntry::Directory) w.Sys.FileSystem.Directories.insert(Entry);
}

struct TSetCase {
    const char* Name;
    bool On;
    TAtEntry At;
    bool FolderKnown;
    bool ExpectCreateAttempt;
    bool ExpectDelete;
    bool ExistsAfter;
};

void PrintTo(const TSetCase& c, std::ostream* os) { *os << c.Name; }

class SetRunOnStartup : public ::testing::TestWithParam<TSetCase> {};

TEST_P(SetRunOnStartup, BringsTheEntryInLineAndTouchesNothingElse) {
    const TSetCase& c = GetParam();
    TTestWorld w;
    Put(w, c.At);
    if (!c.FolderKnown) w.Sys.Folders.Startup.reset();
    const auto filesBefore = w.Sys.FileSystem.Files;

    EXPECT_NO_THROW(w.Main.Startup.SetRunOnStartup(c.On));

    EXPECT_EQ(w.Sys.StartupEntry.Created.size(), c.ExpectCreateAttempt ? 1u : 0u);
    EXPECT_EQ(w.Sys.FileSystem.Deleted, c.ExpectDelete ? std::vector<std::filesystem::path>{Entry}
                                                       : std::vector<std::filesystem::path>{});
    auto expectedFiles = filesBefore;
    if (c.ExpectDelete) expectedFiles.erase(Entry);
    if (c.ExpectCreateAttempt && c.At == TAtEntry::Nothing)
        expectedFiles[Entry] = "[Desktop Entry]";
    EXPECT_EQ(w.Sys.FileSystem.Files, expectedFiles);
    // A directory in the way is left alone either way.
    EXPECT_EQ(w.Sys.FileSystem.DirectoryExists(Entry), c.At == TAtEntry::Directory);
    EXPECT_EQ(w.Main.Startup.StartupShortcutExists(), c.ExistsAfter);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SetRunOnStartup,
    ::testing::Values(
        TSetCase{"OnAbsentCreates", true, TAtEntry::Nothing, true, true, false, true},
        // Never rewritten, wherever it points.
        TSetCase{"OnPresentWritesNothing", true, TAtEntry::File, true, false, false, true},
        TSetCase{"OffPresentDeletes", false, TAtEntry::File, true, false, true, false},
        TSetCase{"OffAbsentDoesNothing", false, TAtEntry::Nothing, true, false, false, false},
        // A directory is not the entry: creation is attempted and
        // fails quietly; deletion does nothing.
        TSetCase{"OnDirectoryTriesAndFailsQuietly", true, TAtEntry::Directory, true, true, false,
                 false},
        TSetCase{"OffDirectoryDoesNothing", false, TAtEntry::Directory, true, false, false, false},
        // Without a startup folder nothing is made or removed,
        // not even a file at the path the entry would have had.
        TSetCase{"NoFolderOn", true, TAtEntry::Nothing, false, false, false, false},
        TSetCase{"NoFolderOff", false, TAtEntry::File, false, false, false, false}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(StartupShortcut, PathIsTheFolderAndTheEntrysNameComputedAfresh) {
    TTestWorld w;
    EXPECT_EQ(w.Main.Startup.StartupShortcutPath(), Entry);
    w.Sys.Folders.Startup = std::filesystem::path("/elsewhere/autostart");
    EXPECT_EQ(w.Main.Startup.StartupShortcutPath(),
              std::filesystem::path("/elsewhere/autostart/Zestwatch.desktop"));
    w.Sys.Folders.Startup.reset();
    EXPECT_EQ(w.Main.Startup.StartupShortcutPath(), std::nullopt);
    w.Sys.Folders.Startup = std::filesystem::path();
    EXPECT_EQ(w.Main.Startup.StartupShortcutPath(), std::nullopt);
}

struct TTargetCase {
    const char* Executable;
    const char* WorkingDirectory;
};

class EntryTarget : public ::testing::TestWithParam<TTargetCase> {};

TEST_P(EntryTarget, WorkingDirectoryEndsAtTheLastSeparatorOrColon) {
    TTestWorld w;
    w.Sys.Process.Executable = GetParam().Executable;
    w.Main.Startup.CreateStartupShortcut();
    ASSERT_EQ(w.Sys.StartupEntry.Created.size(), 1u);
    const auto& created = w.Sys.StartupEntry.Created[0];
    EXPECT_EQ(created.Entry, Entry);
    EXPECT_EQ(created.Target, std::filesystem::path(GetParam().Executable));
    EXPECT_EQ(created.WorkingDirectory, GetParam().WorkingDirectory);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, EntryTarget,
    ::testing::Values(TTargetCase{"/opt/zestwatch/zestwatch", "/opt/zestwatch/"},
                      TTargetCase{"/home/a b/$x \"q\"/zest watch", "/home/a b/$x \"q\"/"},
                      TTargetCase{"/zestwatch", "/"}, TTargetCase{"zestwatch", ""},
                      TTargetCase{"C:\\Tools\\Zest\\Zestwatch.exe", "C:\\Tools\\Zest\\"},
                      TTargetCase{"C:Zestwatch.exe", "C:"},
                      TTargetCase{"/srv/a\\b/zest", "/srv/a\\b/"}));

TEST(StartupShortcut, EmptyExecutablePathCreatesNothing) {
    TTestWorld w;
    w.Sys.Process.Executable.clear();
    w.Main.Startup.SetRunOnStartup(true);
    EXPECT_TRUE(w.Sys.StartupEntry.Created.empty());
    EXPECT_TRUE(w.Sys.FileSystem.Files.empty());
}

struct TClickCase {
    const char* Name;
    bool CheckedBefore;
    TAtEntry At;
    bool ExpectCreate;
    bool ExpectDelete;
};

void PrintTo(const TClickCase& c, std::ostream* os) { *os << c.Name; }

class StartupItemClick : public ::testing::TestWithParam<TClickCase> {};

TEST_P(StartupItemClick, TogglesTheMarkThenTheEntry) {
    const TClickCase& c = GetParam();
    TTestWorld w;
    Put(w, c.At);
    w.MainUi.StartupItem.FChecked = c.CheckedBefore;
    w.Main.StartupItemClick();
    EXPECT_EQ(w.MainUi.StartupItem.Checked(), !c.CheckedBefore);
    EXPECT_EQ(w.Sys.StartupEntry.Created.size(), c.ExpectCreate ? 1u : 0u);
    EXPECT_EQ(w.Sys.FileSystem.Deleted.size(), c.ExpectDelete ? 1u : 0u);
    if (c.At == TAtEntry::File && !c.ExpectDelete) {
        EXPECT_EQ(w.Sys.FileSystem.Files.at(Entry), ElsewhereEntry);
    }
    EXPECT_EQ(w.Sys.FileSystem.FileExists(Entry), !c.CheckedBefore);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StartupItemClick,
    ::testing::Values(
        TClickCase{"CheckWithoutEntryCreates", false, TAtEntry::Nothing, true, false},
        TClickCase{"CheckWithEntryWritesNothing", false, TAtEntry::File, false, false},
        TClickCase{"UncheckDeletes", true, TAtEntry::File, false, true},
        TClickCase{"UncheckWithoutEntryDoesNothing", true, TAtEntry::Nothing, false, false}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(StartupShortcut, FailingEntryObjectEscapesTheClickAndTheMarkStaysAsSet) {
    TTestWorld w;
    w.Sys.StartupEntry.FailCreate = true;
    EXPECT_THROW(w.Main.StartupItemClick(), std::runtime_error);
    EXPECT_TRUE(w.MainUi.StartupItem.Checked());
    EXPECT_FALSE(w.Sys.FileSystem.FileExists(Entry));
    // The next attempt goes through once the object can be made again.
    w.Sys.StartupEntry.FailCreate = false;
    w.Main.StartupItemClick();
    w.Main.StartupItemClick();
    EXPECT_TRUE(w.MainUi.StartupItem.Checked());
    EXPECT_TRUE(w.Sys.FileSystem.FileExists(Entry));
}

TEST(StartupShortcut, CheckedAtStartCreatesAMissingEntryDuringTheRestoreOnly) {
    TTestWorld w;
    w.StoreSettings({{"run_on_startup", "-1"}, {"prevent_sleep", "-1"}});
    w.Main.FormCreate();
    ASSERT_EQ(w.Sys.StartupEntry.Created.size(), 1u);
    EXPECT_EQ(w.Sys.StartupEntry.Created[0].Target,
              std::filesystem::path("/opt/zestwatch/zestwatch"));
    const auto& calls = w.Log.Calls;
    // The restore brings the entry in line before the hook and sleep steps;
    // the later creation step finds it there and writes nothing more.
    const auto hook = std::find(calls.begin(), calls.end(), "SetHook");
    const auto create =
        std::find(calls.begin(), calls.end(), "CreateStartupEntry " + Entry.generic_string());
    ASSERT_NE(create, calls.end());
    EXPECT_LT(create, hook);
    // Nothing of this runs at exit.
    w.Main.FormDestroy();
    EXPECT_EQ(w.Sys.StartupEntry.Created.size(), 1u);
    EXPECT_TRUE(w.Sys.FileSystem.Deleted.empty());
}

TEST(StartupShortcut, CheckedAtStartLeavesAnExistingEntryAlone) {
    TTestWorld w;
    w.StoreSettings({{"run_on_startup", "-1"}});
    Put(w, TAtEntry::File);
    w.Main.FormCreate();
    EXPECT_TRUE(w.Sys.StartupEntry.Created.empty());
    EXPECT_EQ(w.Sys.FileSystem.Files.at(Entry), ElsewhereEntry);
}

}  // namespace
}  // namespace zest::test
