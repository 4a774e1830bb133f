// The Windows services against the real system (Wine): folders, files, the
// shell link, the instance mutex, the version resource, the hook and key input.
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <stdexcept>
#include <vector>

#include "WinTestSupport.h"
#include "ZestVersion.h"
#include "core/Desktop.h"
#include "support/Fakes.h"
#include "win32/WinServices.h"
#include "win32/WinText.h"
// Last: the Windows headers' macros would clash with the ports' names.
#include "win32/WinApi.h"

namespace zest::win::test {
namespace {

// Names outside every 8-bit code page: Latin accents, CJK, and a character
// beyond the Basic Multilingual Plane (a UTF-16 surrogate pair).
const std::wstring kForeignName = L"Zestwatch \u00c4\u00f6\u00fc \u65e5\u672c \U0001F34B";

TEST(WinText, Utf8AndUtf16RoundTrip) {
    for (const std::wstring& text : {std::wstring(), std::wstring(L"plain"), kForeignName}) {
        EXPECT_EQ(Widen(Narrow(text)), text);
    }
    EXPECT_EQ(Narrow(L"\u00e4\U0001F34B"), "\xc3\xa4\xf0\x9f\x8d\x8b");
}

TEST(WinFolders, LocalAppDataAndStartupAreTheUsersKnownFolders) {
    TWinFolders folders;
    const auto local = folders.LocalAppDataFolder();
    ASSERT_TRUE(local.has_value());
    EXPECT_TRUE(local->is_absolute());
    EXPECT_TRUE(TWinFileSystem().DirectoryExists(*local));
    EXPECT_EQ(local->filename(), L"Local");
    EXPECT_EQ(local->parent_path().filename(), L"AppData");

    const auto startup = folders.StartupFolder();
    ASSERT_TRUE(startup.has_value());
    EXPECT_TRUE(startup->is_absolute());
    EXPECT_EQ(_wcsicmp(startup->filename().c_str(), L"Startup"), 0) << startup->string();
    // No trailing separator: the entry's name is appended to it.
    EXPECT_NE(startup->wstring().back(), L'\\');
}

TEST(WinProcess, ExecutablePathIsThisProgram) {
    const auto path = TWinProcess().ExecutablePath();
    EXPECT_TRUE(path.is_absolute());
    EXPECT_EQ(path.filename(), L"win32_tests.exe");
    EXPECT_TRUE(TWinFileSystem().FileExists(path));
}

// The file operations, in an ASCII folder and in one whose name no code page
// can hold.
class WinFileSystemTest : public testing::TestWithParam<std::wstring> {};

TEST_P(WinFileSystemTest, FolderAndFileRoundTrip) {
    TTempFolder temp(L"zest-fs");
    TWinFileSystem fs;
    const auto folder = temp.Path() / GetParam();
    EXPECT_FALSE(fs.DirectoryExists(folder));
    fs.CreateDirectory(folder);
    EXPECT_TRUE(fs.DirectoryExists(folder));
    EXPECT_FALSE(fs.FileExists(folder)) << "a folder is not a file";

    const auto file = folder / L"settings.json";
    EXPECT_FALSE(fs.FileExists(file));
    const std::string content = "{\n  \"name\": \"\xc3\xa4\xf0\x9f\x8d\x8b\"\n}\n";
    fs.WriteFileAtomic(file, content);
    EXPECT_TRUE(fs.FileExists(file));
    EXPECT_EQ(fs.ReadFile(file), content);
    fs.WriteFileAtomic(file, "second");
    EXPECT_EQ(fs.ReadFile(file), "second");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1)
        << "no temporary file is left beside the file";
    fs.DeleteFile(file);
    EXPECT_FALSE(fs.FileExists(file));
}

INSTANTIATE_TEST_SUITE_P(Names, WinFileSystemTest,
                         testing::Values(std::wstring(L"Zestwatch"), kForeignName));

TEST(WinFileSystem, CreatesEveryMissingLevel) {
    TTempFolder temp(L"zest-fs");
    TWinFileSystem fs;
    fs.CreateDirectory(temp.Path() / L"missing" / L"Zestwatch");
    EXPECT_TRUE(fs.DirectoryExists(temp.Path() / L"missing" / L"Zestwatch"));
    // A file in the way: nothing made, nothing reported.
    WriteWholeFile(temp.Path() / L"file", "x");
    fs.CreateDirectory(temp.Path() / L"file" / L"Zestwatch");
    EXPECT_FALSE(fs.DirectoryExists(temp.Path() / L"file" / L"Zestwatch"));
}

TEST(WinFileSystem, ExamineTellsFilesFoldersAndReadOnlyFilesApart) {
    TTempFolder temp(L"zest-fs");
    TWinFileSystem fs;
    WriteWholeFile(temp.Path() / L"file", "12345");
    WriteWholeFile(temp.Path() / L"frozen", "x");
    SetFileAttributesW((temp.Path() / L"frozen").c_str(), FILE_ATTRIBUTE_READONLY);
    const TFileInfo file = fs.Examine(temp.Path() / L"file");
    EXPECT_EQ(file.Kind, TFileInfo::TKind::Regular);
    EXPECT_EQ(file.Size, 5u);
    EXPECT_TRUE(file.OwnerWritable);
    EXPECT_FALSE(fs.Examine(temp.Path() / L"frozen").OwnerWritable);
    SetFileAttributesW((temp.Path() / L"frozen").c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(fs.Examine(temp.Path()).Kind, TFileInfo::TKind::Other);
    EXPECT_EQ(fs.Examine(temp.Path()).What, "a folder");
    EXPECT_EQ(fs.Examine(temp.Path() / L"missing").Kind, TFileInfo::TKind::Missing);
    EXPECT_THROW(fs.WriteFileAtomic(temp.Path(), "{}"), std::runtime_error);
}

TEST(WinFileSystem, AWriteRemovesLeftOverTemporariesOfItsOwnNameOnly) {
    TTempFolder temp(L"zest-fs");
    TWinFileSystem fs;
    const auto& t = temp.Path();
    const wchar_t* const leftOver[] = {L"settings.json.1234.tmp", L"settings.json.99.tmp"};
    const wchar_t* const others[] = {L"settings.json.tmp", L"settings.json.12a.tmp",
                                     L"other.json.1234.tmp", L"settings.json.1234.bak",
                                     L"settings.json.Fresh"};
    FILETIME old{};
    GetSystemTimeAsFileTime(&old);
    const uint64_t hourAgo =
        ((static_cast<uint64_t>(old.dwHighDateTime) << 32) | old.dwLowDateTime) -
        3600ull * 10000000ull;
    old.dwLowDateTime = static_cast<DWORD>(hourAgo);
    old.dwHighDateTime = static_cast<DWORD>(hourAgo >> 32);
    auto makeOld = [&](const std::filesystem::path& path) {
        WriteWholeFile(path, "partial");
        HANDLE file = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        SetFileTime(file, nullptr, nullptr, &old);
        CloseHandle(file);
    };
    std::set<std::wstring> expected{L"settings.json", L"settings.json.7.tmp"};
    for (const wchar_t* name : leftOver) makeOld(t / name);
    for (const wchar_t* name : others) {
        makeOld(t / name);
        expected.insert(name);
    }
    WriteWholeFile(t / L"settings.json.7.tmp", "another process's write under way");
    fs.WriteFileAtomic(t / L"settings.json", "{}");
    std::set<std::wstring> names;
    for (const auto& entry : std::filesystem::directory_iterator(t))
        names.insert(entry.path().filename().wstring());
    EXPECT_EQ(names, expected);
}

TEST(WinFileSystem, ReadingAMissingFileThrowsNamingIt) {
    TTempFolder temp(L"zest-fs");
    const auto file = temp.Path() / L"absent.json";
    try {
        TWinFileSystem().ReadFile(file);
        FAIL() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("absent.json"), std::string::npos) << error.what();
    }
}

// Ways in which writing the settings file fails; each must leave the old file
// whole and no temporary file behind.
struct TWriteFailure {
    const char* Name;
    // Makes the next write of `file` fail; returns what undoes it.
    std::function<std::function<void()>(const std::filesystem::path& file)> Arrange;
};

class WinAtomicWriteFailure : public testing::TestWithParam<TWriteFailure> {};

TEST_P(WinAtomicWriteFailure, LeavesTheOldFileWhole) {
    TTempFolder temp(L"zest-atomic");
    const auto file = temp.Path() / L"settings.json";
    WriteWholeFile(file, "old contents");
    const auto undo = GetParam().Arrange(file);
    bool threw = false;
    try {
        TWinFileSystem().WriteFileAtomic(file, "new contents");
    } catch (const std::runtime_error& error) {
        threw = true;
        EXPECT_NE(std::string(error.what()).find("settings.json"), std::string::npos)
            << error.what();
    }
    undo();
    EXPECT_TRUE(threw);
    EXPECT_EQ(ReadWholeFile(file), "old contents");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(temp.Path()), {}), 1)
        << "the temporary file was removed";
}

INSTANTIATE_TEST_SUITE_P(
    Failures, WinAtomicWriteFailure,
    testing::Values(TWriteFailure{"TargetOpenWithoutSharing",
                                  [](const std::filesystem::path& file) -> std::function<void()> {
                                      HANDLE held = CreateFileW(file.c_str(), GENERIC_READ, 0,
                                                                nullptr, OPEN_EXISTING,
                                                                FILE_ATTRIBUTE_NORMAL, nullptr);
                                      return [held] { CloseHandle(held); };
                                  }},
                    TWriteFailure{"TemporaryFileCannotBeCreated",
                                  [](const std::filesystem::path& file) -> std::function<void()> {
                                      // A folder where the temporary file would go.
                                      std::filesystem::path blocker = file;
                                      blocker +=
                                          L"." + std::to_wstring(GetCurrentProcessId()) + L".tmp";
                                      CreateDirectoryW(blocker.c_str(), nullptr);
                                      return [blocker] { RemoveDirectoryW(blocker.c_str()); };
                                  }}),
    [](const testing::TestParamInfo<TWriteFailure>& info) { return info.param.Name; });

// The startup shortcut made by the core's rule with the real link object: in
// a folder and for a program whose names are outside every code page.
class WinStartupEntryTest : public testing::TestWithParam<std::wstring> {};

TEST_P(WinStartupEntryTest, ShortcutPointsToTheProgramAndItsFolder) {
    TTempFolder temp(L"zest-link");
    const auto startupFolder = temp.Path() / (GetParam() + L" Startup");
    const auto programFolder = temp.Path() / (GetParam() + L" Programs");
    CreateDirectoryW(startupFolder.c_str(), nullptr);
    CreateDirectoryW(programFolder.c_str(), nullptr);
    const auto program = programFolder / L"Zestwatch.exe";
    WriteWholeFile(program, "MZ");

    zest::test::FakeFolders folders;
    folders.Startup = startupFolder;
    zest::test::FakeProcess process;
    process.Executable = program;
    TWinFileSystem fileSystem;
    TWinStartupEntry entry;
    TStartupShortcut shortcut(folders, fileSystem, entry, process);

    shortcut.SetRunOnStartup(true);
    const auto link = startupFolder / L"Zestwatch.lnk";
    ASSERT_TRUE(fileSystem.FileExists(link));
    const TLinkContents contents = ReadLink(link);
    EXPECT_EQ(std::filesystem::path(contents.ItemTarget), program);
    // The link's plain base path is written by Wine in the ANSI code page only
    // (Windows adds the UTF-16 form); the item list above is what resolves.
    if (GetParam() == L"Plain") {
        EXPECT_EQ(std::filesystem::path(contents.Target), program);
    }
    EXPECT_EQ(contents.WorkingDirectory, programFolder.wstring() + L"\\");
    EXPECT_EQ(entry.ReadTarget(link), program);
    EXPECT_TRUE(shortcut.StartupShortcutCurrent());

    // The program moved: the shortcut is made to start it where it is now.
    const auto moved = programFolder / L"Moved.exe";
    WriteWholeFile(moved, "MZ");
    process.Executable = moved;
    EXPECT_FALSE(shortcut.StartupShortcutCurrent());
    shortcut.SetRunOnStartup(true);
    EXPECT_EQ(std::filesystem::path(ReadLink(link).ItemTarget), moved);
    EXPECT_TRUE(shortcut.StartupShortcutCurrent());

    shortcut.SetRunOnStartup(false);
    EXPECT_FALSE(fileSystem.FileExists(link));

    // A shortcut that cannot be written is an error that names it.
    const auto unwritable = temp.Path() / L"absent folder" / L"Zestwatch.lnk";
    try {
        entry.Create(unwritable, program, programFolder.string() + "\\");
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("absent folder"), std::string::npos)
            << error.what();
    }
    EXPECT_EQ(entry.ReadTarget(unwritable), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Names, WinStartupEntryTest,
                         testing::Values(std::wstring(L"Plain"), kForeignName));

TEST(WinInstanceLock, TheNameIsHeldUntilItsHolderEnds) {
    const std::string name = "tuniqueinstance_test_" + std::to_string(GetCurrentProcessId());
    {
        TWinInstanceLock first;
        ASSERT_TRUE(first.TryAcquire(name));
        TWinInstanceLock second;
        EXPECT_FALSE(second.TryAcquire(name));
        // The name lives in the session's namespace.
        HANDLE opened = OpenMutexW(SYNCHRONIZE, FALSE, (L"Local\\" + Widen(name)).c_str());
        EXPECT_NE(opened, nullptr);
        if (opened) CloseHandle(opened);
    }
    // A holder that ended (or crashed) does not block the next start.
    TWinInstanceLock next;
    EXPECT_TRUE(next.TryAcquire(name));
}

TEST(WinVersionResource, ReadsTheStampedFileVersionOfTheProgram) {
    const auto program = BinFolder() / L"Zestwatch.exe";
    EXPECT_EQ(TWinVersionResource::ReadFileString(program, "FileVersion"), ZEST_FILE_VERSION);
    EXPECT_EQ(TWinVersionResource::ReadFileString(program, "OriginalFilename"), "Zestwatch.exe");
    EXPECT_EQ(TWinVersionResource::ReadFileString(program, "NoSuchEntry"), "");
}

TEST(WinVersionResource, AFileWithoutVersionInformationThrows) {
    TTempFolder temp(L"zest-version");
    const auto file = temp.Path() / L"plain.txt";
    WriteWholeFile(file, "no resources here");
    EXPECT_THROW(TWinVersionResource::ReadFileString(file, "FileVersion"), std::runtime_error);
}

TEST(WinExecutionState, ReturnsThePreviousState) {
    TWinExecutionState state;
    // Wine keeps one state per process and does nothing with it; Windows keeps
    // it per thread. Either way the call answers with a state, not a failure.
    const uint32_t before =
        state.SetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED | ES_DISPLAY_REQUIRED);
    EXPECT_NE(before, 0u);
    EXPECT_NE(state.SetThreadExecutionState(before), 0u);
}

TEST(WinProcess, BelowNormalPriority) {
    const DWORD before = GetPriorityClass(GetCurrentProcess());
    TWinProcess().SetBelowNormalPriority();
    EXPECT_EQ(GetPriorityClass(GetCurrentProcess()),
              static_cast<DWORD>(BELOW_NORMAL_PRIORITY_CLASS));
    SetPriorityClass(GetCurrentProcess(), before);
}

// Records the events the hook hands over and passes them on.
class TRecordingSink : public IMouseHookSink {
public:
    explicit TRecordingSink(TWinMouseHook& hook) : FHook(hook) {}
    THookHandle Handle = 0;
    std::vector<TPoint> Moves;
    intptr_t MouseHookProc(int code, uint32_t message, const TPoint& point) override {
        if (message == WM_MOUSEMOVE) Moves.push_back(point);
        return FHook.CallNextHook(Handle, code, message, point);
    }

private:
    TWinMouseHook& FHook;
};

TEST(WinMouseHook, DeliversDesktopPointerMovesToTheSinkOnThisThread) {
    TWinMouseHook hook;
    TRecordingSink sink(hook);
    sink.Handle = hook.SetHook(sink);
    ASSERT_NE(sink.Handle, 0);
    auto reached = [&](int x, int y) {
        return [&sink, x, y] {
            for (const TPoint& p : sink.Moves)
                if (std::abs(p.X - x) <= 1 && std::abs(p.Y - y) <= 1) return true;
            return false;
        };
    };
    MovePointer(300, 200);
    EXPECT_TRUE(WaitFor(reached(300, 200)));
    MovePointer(2, 3);
    EXPECT_TRUE(WaitFor(reached(2, 3)));
    TPoint cursor;
    ASSERT_TRUE(TWinInputState().GetCursorPos(cursor));
    EXPECT_LE(std::abs(cursor.X - 2), 1);
    EXPECT_LE(std::abs(cursor.Y - 3), 1);

    hook.Unhook(sink.Handle);
    const size_t seen = sink.Moves.size();
    MovePointer(400, 400);
    TPoint moved;
    WaitFor([&] { return TWinInputState().GetCursorPos(moved) && moved.X > 350; });
    EXPECT_EQ(sink.Moves.size(), seen) << "no event after the hook is removed";
    hook.Unhook(0);  // does nothing
}

TEST(WinKeyInput, EachPressAndReleaseIsOneKeyboardEventInOrder) {
    TKeyRecorder recorder;
    ASSERT_TRUE(recorder.Installed());
    TWinKeyInput keys;
    // Left Control and Tab: the chord's shape without opening a start menu.
    keys.Press(VK_LCONTROL);
    keys.Press(VK_TAB);
    keys.Release(VK_TAB);
    keys.Release(VK_LCONTROL);
    ASSERT_TRUE(WaitFor([&] { return recorder.Keys.size() >= 4; }));
    const std::vector<std::pair<uint32_t, bool>> expected = {
        {VK_LCONTROL, true}, {VK_TAB, true}, {VK_TAB, false}, {VK_LCONTROL, false}};
    EXPECT_EQ(recorder.Keys, expected);
}

}  // namespace
}  // namespace zest::win::test
