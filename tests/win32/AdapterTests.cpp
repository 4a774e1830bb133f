// The Windows services against the real system (Wine): folders, files, the
// shell link, the instance mutex, the version resource, the hook and key input.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "WinTestSupport.h"
#include "ZestVersion.h"
#include "core/StartupShortcut.h"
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

// Covers the empty text, plain ASCII and kForeignName, whose last character takes two UTF-16 units
// but is a single four-byte sequence in UTF-8.
TEST(WinText, Utf8AndUtf16RoundTrip) {
    for (const std::wstring& text : {std::wstring(), std::wstring(L"plain"), kForeignName}) {
        EXPECT_EQ(Widen(Narrow(text)), text);
    }
    // A round trip would also pass if both directions shared the same wrong encoding, so this pins
    // the bytes themselves: U+00E4 becomes C3 A4 and U+1F34B becomes F0 9F 8D 8B.
    EXPECT_EQ(Narrow(L"\u00e4\U0001F34B"), "\xc3\xa4\xf0\x9f\x8d\x8b");
}

TEST(WinFolders, LocalAppDataAndStartupAreTheUsersKnownFolders) {
    TWinFolders folders;
    const auto localFolder = folders.LocalAppDataFolder();
    // ASSERT ends the test here when there is no folder; the lines below dereference the optional.
    ASSERT_TRUE(localFolder.has_value());
    const std::optional<std::filesystem::path> local = FsPath(*localFolder);
    EXPECT_TRUE(local->is_absolute());
    EXPECT_TRUE(TWinFileSystem().DirectoryExists(*localFolder));
    EXPECT_EQ(local->filename(), L"Local");
    EXPECT_EQ(local->parent_path().filename(), L"AppData");

    const auto startupFolder = folders.StartupFolder();
    ASSERT_TRUE(startupFolder.has_value());
    const std::optional<std::filesystem::path> startup = FsPath(*startupFolder);
    EXPECT_TRUE(startup->is_absolute());
    // The comparison ignores case, so a folder spelled StartUp passes as well.
    EXPECT_EQ(_wcsicmp(startup->filename().c_str(), L"Startup"), 0) << startup->string();
    // No trailing separator: the entry's name is appended to it.
    EXPECT_NE(startup->wstring().back(), L'\\');
}

TEST(WinProcess, ExecutablePathIsThisProgram) {
    const std::filesystem::path path = FsPath(TWinProcess().ExecutablePath());
    EXPECT_TRUE(path.is_absolute());
    // This is the file name of the test binary, so it has to change together with the name of the
    // build target.
    EXPECT_EQ(path.filename(), L"win32_tests.exe");
    EXPECT_TRUE(TWinFileSystem().FileExists(PortPath(path)));
}

// The file operations, in an ASCII folder and in one whose name no code page
// can hold.
class WinFileSystemTest : public testing::TestWithParam<std::wstring> {};

// Takes one folder and one file through their whole life: absent, created, written, replaced and
// deleted. Both names come from the suite's parameter, so every path operation is tried with each
// of them.
TEST_P(WinFileSystemTest, FolderAndFileRoundTrip) {
    TTempFolder temp(L"zest-fs");
    TWinFileSystem fs;
    const auto folder = temp.Path() / GetParam();
    EXPECT_FALSE(fs.DirectoryExists(PortPath(folder)));
    fs.CreateDirectory(PortPath(folder));
    EXPECT_TRUE(fs.DirectoryExists(PortPath(folder)));
    EXPECT_FALSE(fs.FileExists(PortPath(folder))) << "a folder is not a file";

    const auto file = folder / L"settings.json";
    EXPECT_FALSE(fs.FileExists(PortPath(file)));
    // The line feeds would show a translation to CR LF on writing or back on reading, and the
    // multi-byte characters a conversion through a code page.
    const std::string content = "{\n  \"name\": \"\xc3\xa4\xf0\x9f\x8d\x8b\"\n}\n";
    fs.WriteFileAtomic(PortPath(file), content);
    EXPECT_TRUE(fs.FileExists(PortPath(file)));
    EXPECT_EQ(fs.ReadFile(PortPath(file)), content);
    // The second write takes the path where the target already exists. Its text is shorter than
    // the first, so old bytes left at the end would show up in the comparison.
    fs.WriteFileAtomic(PortPath(file), "second");
    EXPECT_EQ(fs.ReadFile(PortPath(file)), "second");
    // Counts the folder's entries: the empty braces stand for the end iterator. Only settings.json
    // itself may be there after two writes.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1)
        << "no temporary file is left beside the file";
    fs.DeleteFile(PortPath(file));
    EXPECT_FALSE(fs.FileExists(PortPath(file)));
}

INSTANTIATE_TEST_SUITE_P(Names, WinFileSystemTest,
                         testing::Values(std::wstring(L"Zestwatch"), kForeignName));

TEST(WinFileSystem, CreatesEveryMissingLevel) {
    TTempFolder temp(L"zest-fs");
    TWinFileSystem fs;
    // Two levels are missing below the temporary folder, so creating just the last one would not
    // be enough.
    fs.CreateDirectory(PortPath(temp.Path() / L"missing" / L"Zestwatch"));
    EXPECT_TRUE(fs.DirectoryExists(PortPath(temp.Path() / L"missing" / L"Zestwatch")));
    // A file in the way: nothing made, nothing reported.
    WriteWholeFile(temp.Path() / L"file", "x");
    // A folder cannot exist below a regular file. The call has to return normally all the same: an
    // exception here would fail the test, and the absence shows only in the DirectoryExists check
    // that follows.
    fs.CreateDirectory(PortPath(temp.Path() / L"file" / L"Zestwatch"));
    EXPECT_FALSE(fs.DirectoryExists(PortPath(temp.Path() / L"file" / L"Zestwatch")));
}

// Examine reports what stands at a path without throwing, also for a missing one. Size and
// OwnerWritable are checked for regular files only; a folder is Other, with its description in
// What.
TEST(WinFileSystem, ExamineTellsFilesFoldersAndReadOnlyFilesApart) {
    TTempFolder temp(L"zest-fs");
    TWinFileSystem fs;
    WriteWholeFile(temp.Path() / L"file", "12345");
    WriteWholeFile(temp.Path() / L"frozen", "x");
    SetFileAttributesW((temp.Path() / L"frozen").c_str(), FILE_ATTRIBUTE_READONLY);
    const TFileInfo file = fs.Examine(PortPath(temp.Path() / L"file"));
    EXPECT_EQ(file.Kind, TFileInfo::TKind::Regular);
    EXPECT_EQ(file.Size, 5u);
    EXPECT_TRUE(file.OwnerWritable);
    EXPECT_FALSE(fs.Examine(PortPath(temp.Path() / L"frozen")).OwnerWritable);
    // The attribute is taken off again because Windows refuses to delete a read-only file, which
    // would get in the way of removing the temporary folder.
    SetFileAttributesW((temp.Path() / L"frozen").c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(fs.Examine(PortPath(temp.Path())).Kind, TFileInfo::TKind::Other);
    EXPECT_EQ(fs.Examine(PortPath(temp.Path())).What, "a folder");
    EXPECT_EQ(fs.Examine(PortPath(temp.Path() / L"missing")).Kind, TFileInfo::TKind::Missing);
    // The target is the temporary folder itself. A path that is taken by a folder must end in an
    // exception, not in a silent failure.
    EXPECT_THROW(fs.WriteFileAtomic(PortPath(temp.Path()), "{}"), std::runtime_error);
}

TEST(WinFileSystem, AWriteRemovesLeftOverTemporariesOfItsOwnNameOnly) {
    TTempFolder temp(L"zest-fs");
    TWinFileSystem fs;
    const auto& t = temp.Path();
    // Names of the form a write gives its temporary file: the target's name, a decimal number and
    // .tmp. Together with their age this marks them for removal.
    const wchar_t* const leftOver[] = {L"settings.json.1234.tmp", L"settings.json.99.tmp"};
    // Each of these breaks the pattern in one way: no number, a letter in the number, another
    // target's name or another ending. They are made just as old as the left-over files, so that
    // only the name can save them.
    const wchar_t* const others[] = {L"settings.json.tmp", L"settings.json.12a.tmp",
                                     L"other.json.1234.tmp", L"settings.json.1234.bak",
                                     L"settings.json.Fresh"};
    FILETIME old{};
    GetSystemTimeAsFileTime(&old);
    // A FILETIME counts units of 100 ns in two 32-bit halves. They are joined first because an
    // hour is 3600 * 10,000,000 = 36,000,000,000 units, more than 32 bits hold, so the subtraction
    // has to borrow from the high half.
    const uint64_t hourAgo =
        ((static_cast<uint64_t>(old.dwHighDateTime) << 32) | old.dwLowDateTime) -
        3600ull * 10000000ull;
    old.dwLowDateTime = static_cast<DWORD>(hourAgo);
    old.dwHighDateTime = static_cast<DWORD>(hourAgo >> 32);
    // Writes the file first and sets its time afterwards, since writing would bring the time back
    // to the present.
    auto makeOld = [&](const std::filesystem::path& path) {
        WriteWholeFile(path, "partial");
        // FILE_WRITE_ATTRIBUTES is the access right SetFileTime needs; the contents are not opened
        // for writing.
        HANDLE file = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        // Of the three times only the last one, that of the last write, is given. The null
        // pointers leave the creation and access times as they are.
        SetFileTime(file, nullptr, nullptr, &old);
        CloseHandle(file);
    };
    std::set<std::wstring> expected{L"settings.json", L"settings.json.7.tmp"};
    for (const wchar_t* name : leftOver) makeOld(t / name);
    for (const wchar_t* name : others) {
        makeOld(t / name);
        expected.insert(name);
    }
    // This name fits the pattern of a temporary file, but its time is the present, so the write
    // below must leave it alone.
    WriteWholeFile(t / L"settings.json.7.tmp", "another process's write under way");
    fs.WriteFileAtomic(PortPath(t / L"settings.json"), "{}");
    std::set<std::wstring> names;
    for (const auto& entry : std::filesystem::directory_iterator(t))
        names.insert(entry.path().filename().wstring());
    // Comparing the whole folder finds three faults at once: an old temporary that survived, a
    // file that should have been kept, and a temporary of this very write left behind.
    EXPECT_EQ(names, expected);
}

// A file put aside keeps its bytes and its read-only attribute; a name that
// is taken, by a file or a folder, is never replaced.
TEST(WinFileSystem, RenamingAsideNeverReplacesAndKeepsTheFileAsItIs) {
    TTempFolder temp(L"zest-fs");
    TWinFileSystem fs;
    const auto& t = temp.Path();
    const auto file = t / L"settings.json";
    WriteWholeFile(file, "{,}");
    SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_READONLY);
    WriteWholeFile(t / L"taken", "other");
    fs.CreateDirectory(PortPath(t / L"taken-folder"));
    // A taken name is an ordinary answer, false, which lets a caller try another name. The source
    // stays where it is, as the successful rename further down needs it.
    EXPECT_FALSE(fs.RenameIfFree(PortPath(file), PortPath(t / L"taken")));
    EXPECT_FALSE(fs.RenameIfFree(PortPath(file), PortPath(t / L"taken-folder")));
    EXPECT_EQ(ReadWholeFile(t / L"taken"), "other");
    const auto aside = t / (std::wstring(L"settings.json.bad-") + kForeignName);
    EXPECT_TRUE(fs.RenameIfFree(PortPath(file), PortPath(aside)));
    EXPECT_FALSE(fs.FileExists(PortPath(file)));
    EXPECT_EQ(ReadWholeFile(aside), "{,}");
    EXPECT_FALSE(fs.Examine(PortPath(aside)).OwnerWritable) << "the attribute goes with the file";
    SetFileAttributesW(aside.c_str(), FILE_ATTRIBUTE_NORMAL);
    // The source was moved away above and the new name is free, so false would be misleading here:
    // a missing source is reported by an exception instead.
    EXPECT_THROW(fs.RenameIfFree(PortPath(file), PortPath(t / L"again")), std::runtime_error);
}

// A write that expects the file as it was read replaces it only then; either
// way no temporary file is left.
TEST(WinFileSystem, AWriteOverAFileAsItWasReadReplacesItOnlyIfItIsUnchanged) {
    struct TCase {
        const char* Name;
        // Present is what is on disk when the write starts, Expected what the writer read earlier;
        // nullopt means no file in both. An empty file is not the same as none: in "made
        // meanwhile" an empty file has appeared where none was expected, and the write is refused.
        std::optional<std::string> Present, Expected;
        bool Written;
    };
    const TCase cases[] = {
        {"unchanged", "{\"a\": 1}", "{\"a\": 1}", true},
        {"changed", "{\"a\": 2}", "{\"a\": 1}", false},
        {"deleted", std::nullopt, "{\"a\": 1}", false},
        {"still none", std::nullopt, std::nullopt, true},
        {"made meanwhile", "", std::nullopt, false},
    };
    for (const auto& c : cases) {
        // Each case gets a folder of its own, so no file of an earlier case can influence the
        // next.
        TTempFolder temp(L"zest-fs");
        TWinFileSystem fs;
        const auto file = temp.Path() / L"settings.json";
        if (c.Present) WriteWholeFile(file, *c.Present);
        EXPECT_EQ(fs.WriteFileIfUnchanged(PortPath(file), "new", c.Expected), c.Written) << c.Name;
        // Reads the disk again instead of relying on the returned flag, with nullopt for a missing
        // file so that it can be compared with Present directly.
        const std::optional<std::string> now = fs.FileExists(PortPath(file))
                                                   ? std::optional<std::string>(ReadWholeFile(file))
                                                   : std::nullopt;
        // After a refused write the disk must hold just what it held before, which includes no
        // file at all in the "deleted" case.
        EXPECT_EQ(now, c.Written ? std::optional<std::string>("new") : c.Present) << c.Name;
        // One entry if the file exists, none otherwise. In the "deleted" case the folder has to be
        // empty, so a refused write must not leave its temporary file either.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(temp.Path()), {}), now ? 1 : 0)
            << c.Name;
    }
}

TEST(WinFileSystem, ReadingAMissingFileThrowsNamingIt) {
    TTempFolder temp(L"zest-fs");
    const auto file = temp.Path() / L"absent.json";
    // Caught by hand and not with EXPECT_THROW, because the message matters too: it has to contain
    // the file's name.
    try {
        TWinFileSystem().ReadFile(PortPath(file));
        FAIL() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("absent.json"), std::string::npos) << error.what();
    }
}

// Ways in which writing the settings file fails; each must leave the old file
// whole and no temporary file behind.
struct TWriteFailure {
    // Becomes part of the test's name through the generator at the end of the suite, so it may
    // hold only letters, digits and underscores.
    const char* Name;
    // Makes the next write of `file` fail; returns what undoes it.
    std::function<std::function<void()>(const std::filesystem::path& file)> Arrange;
};

class WinAtomicWriteFailure : public testing::TestWithParam<TWriteFailure> {};

// Arranges one kind of failure, tries the write, undoes the arrangement and only then looks at the
// folder. The exception must also name the settings file.
TEST_P(WinAtomicWriteFailure, LeavesTheOldFileWhole) {
    TTempFolder temp(L"zest-atomic");
    const auto file = temp.Path() / L"settings.json";
    WriteWholeFile(file, "old contents");
    const auto undo = GetParam().Arrange(file);
    bool threw = false;
    try {
        TWinFileSystem().WriteFileAtomic(PortPath(file), "new contents");
    } catch (const std::runtime_error& error) {
        threw = true;
        EXPECT_NE(std::string(error.what()).find("settings.json"), std::string::npos)
            << error.what();
    }
    // Has to come before the checks: the handle held without sharing would keep the old file from
    // being read, and the blocking folder would count as a second entry. For the same reason the
    // exception is only noted in `threw` and checked afterwards.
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
                                      // A share mode of 0 lets nobody else open, replace or delete
                                      // the file while this handle is open, so the write fails
                                      // when it comes to putting the new file in place.
                                      HANDLE held = CreateFileW(file.c_str(), GENERIC_READ, 0,
                                                                nullptr, OPEN_EXISTING,
                                                                FILE_ATTRIBUTE_NORMAL, nullptr);
                                      // The handle is captured by value, as the returned function
                                      // runs after this one has ended.
                                      return [held] { CloseHandle(held); };
                                  }},
                    TWriteFailure{"TemporaryFileCannotBeCreated",
                                  [](const std::filesystem::path& file) -> std::function<void()> {
                                      // A folder where the temporary file would go.
                                      std::filesystem::path blocker = file;
                                      // Has to match the name WriteFileAtomic picks: in process
                                      // 1234 it is settings.json.1234.tmp. If that rule changes,
                                      // the write succeeds and the test fails at the check of
                                      // `threw`.
                                      blocker +=
                                          L"." + std::to_wstring(GetCurrentProcessId()) + L".tmp";
                                      CreateDirectoryW(blocker.c_str(), nullptr);
                                      return [blocker] { RemoveDirectoryW(blocker.c_str()); };
                                  }}),
    [](const testing::TestParamInfo<TWriteFailure>& info) { return info.param.Name; });

// The startup shortcut made by the core's rule with the real link object: in
// a folder and for a program whose names are outside every code page.
class WinStartupEntryTest : public testing::TestWithParam<std::wstring> {};

// Follows one shortcut from its creation through a move of the program to its removal. What the
// link holds is read with ReadLink and with the entry's own ReadTarget, and the two have to agree
// on the program.
TEST_P(WinStartupEntryTest, ShortcutPointsToTheProgramAndItsFolder) {
    TTempFolder temp(L"zest-link");
    const auto startupFolder = temp.Path() / (GetParam() + L" Startup");
    const auto programFolder = temp.Path() / (GetParam() + L" Programs");
    CreateDirectoryW(startupFolder.c_str(), nullptr);
    CreateDirectoryW(programFolder.c_str(), nullptr);
    const auto program = programFolder / L"Zestwatch.exe";
    WriteWholeFile(program, "MZ");

    // Only the places are faked: the Startup folder and the program's path lead into the temporary
    // folder, which keeps the user's own Startup folder out of the test. The file system and the
    // link object are the real ones.
    zest::test::FakeFolders folders;
    folders.Startup = PortPath(startupFolder);
    zest::test::FakeProcess process;
    process.Executable = PortPath(program);
    TWinFileSystem fileSystem;
    TWinStartupEntry entry;
    TStartupShortcut shortcut(folders, fileSystem, entry, process);

    shortcut.SetRunOnStartup(true);
    const auto link = startupFolder / L"Zestwatch.lnk";
    ASSERT_TRUE(fileSystem.FileExists(PortPath(link)));
    const TLinkContents contents = ReadLink(link);
    EXPECT_EQ(std::filesystem::path(contents.ItemTarget), program);
    // The link's plain base path is written by Wine in the ANSI code page only
    // (Windows adds the UTF-16 form); the item list above is what resolves.
    if (GetParam() == L"Plain") {
        EXPECT_EQ(std::filesystem::path(contents.Target), program);
    }
    // The working directory is stored with a trailing backslash, unlike the folder path it is made
    // from.
    EXPECT_EQ(contents.WorkingDirectory, programFolder.wstring() + L"\\");
    EXPECT_EQ(entry.ReadTarget(PortPath(link)), PortPath(program));
    EXPECT_TRUE(shortcut.StartupShortcutCurrent());

    // The program moved: the shortcut is made to start it where it is now.
    const auto moved = programFolder / L"Moved.exe";
    WriteWholeFile(moved, "MZ");
    process.Executable = PortPath(moved);
    // The link still exists but names the old program, so existence alone does not make it
    // current. The program's path is taken from `process` at the time of the call, not remembered
    // from the first one.
    EXPECT_FALSE(shortcut.StartupShortcutCurrent());
    shortcut.SetRunOnStartup(true);
    // Read from the same link path as before: the existing shortcut is rewritten, and it keeps its
    // name although the program is now called Moved.exe.
    EXPECT_EQ(std::filesystem::path(ReadLink(link).ItemTarget), moved);
    EXPECT_TRUE(shortcut.StartupShortcutCurrent());

    shortcut.SetRunOnStartup(false);
    EXPECT_FALSE(fileSystem.FileExists(PortPath(link)));

    // A shortcut that cannot be written is an error that names it.
    const auto unwritable = temp.Path() / L"absent folder" / L"Zestwatch.lnk";
    try {
        entry.Create(PortPath(unwritable), PortPath(program), programFolder.string() + "\\");
        // ADD_FAILURE, unlike FAIL, does not leave the test, so the ReadTarget check below still
        // runs.
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("absent folder"), std::string::npos)
            << error.what();
    }
    // Reading a link that is not there gives nullopt and no exception, in contrast to creating one
    // there.
    EXPECT_EQ(entry.ReadTarget(PortPath(unwritable)), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Names, WinStartupEntryTest,
                         testing::Values(std::wstring(L"Plain"), kForeignName));

TEST(WinInstanceLock, TheNameIsHeldUntilItsHolderEnds) {
    // The process id keeps two runs of the tests in the same session from taking each other's
    // name.
    const std::string name = "tuniqueinstance_test_" + std::to_string(GetCurrentProcessId());
    {
        TWinInstanceLock first;
        ASSERT_TRUE(first.TryAcquire(name));
        TWinInstanceLock second;
        // The same process asks again through a second object. The refusal goes by the name's
        // existence, not by who holds it.
        EXPECT_FALSE(second.TryAcquire(name));
        // The name lives in the session's namespace.
        HANDLE opened = OpenMutexW(SYNCHRONIZE, FALSE, (L"Local\\" + Widen(name)).c_str());
        EXPECT_NE(opened, nullptr);
        // A named mutex exists until its last handle is closed. Left open, this handle would keep
        // the name alive past the scope, and `next` below would be refused.
        if (opened) CloseHandle(opened);
    }
    // A holder that ended (or crashed) does not block the next start.
    TWinInstanceLock next;
    EXPECT_TRUE(next.TryAcquire(name));
}

TEST(WinInstanceLock, ANameThatCanBeNeitherTakenNorCheckedThrows) {
    // A folder of the object namespace that does not exist: CreateMutexW
    // fails with an error other than "already exists".
    TWinInstanceLock lock;
    try {
        // This variant takes the name complete with its namespace, where TryAcquire is given the
        // bare name. That is what makes it possible to point at a missing folder here.
        lock.TryAcquireFullName(L"Local\\NoSuchFolder\\tuniqueinstance_zestwatch");
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& error) {
        const std::string message = error.what();
        // rfind with position 0 looks only at the start of the message, so a result of 0 means
        // that the message begins with this text.
        EXPECT_EQ(message.rfind("Cannot check whether Zestwatch is already running", 0), 0u)
            << message;
        EXPECT_NE(message.find("NoSuchFolder"), std::string::npos) << message;
    }
}

// Records the requests that reach the running instance.
class TShowCounter : public IControlRequests {
public:
    // Atomic because the channel may be offered on a thread other than the one that reads the
    // count, as in the test with the hung instance.
    std::atomic<int> Shown{0};
    void ShowRequested() override { ++Shown; }
};

TEST(WinControlChannel, ALaterStartsRequestReachesTheOfferingInstance) {
    TShowCounter requests;
    TWinControlChannel running;
    running.Offer(requests);
    // Asked from this thread, the window's own: SendMessage calls its
    // procedure directly, as the receiving loop would.
    TWinControlChannel later;
    const TControlAnswer answer = later.AskToShow(2000);
    EXPECT_TRUE(answer.Answered);
    // Both ends live in this test program, so the process that answers is the test's own.
    EXPECT_EQ(answer.ProcessId, std::optional<uint32_t>(GetCurrentProcessId()));
    EXPECT_EQ(requests.Shown.load(), 1);
}

TEST(WinControlChannel, NobodyOfferingOrNobodyServingMeansNoAnswerWithinTheTime) {
    {
        TWinControlChannel later;
        const auto began = std::chrono::steady_clock::now();
        const TControlAnswer answer = later.AskToShow(300);
        EXPECT_FALSE(answer.Answered);
        EXPECT_EQ(answer.ProcessId, std::nullopt);
        // With nobody offering, the call goes on looking for nearly the whole 300 ms before it
        // gives up. The 50 ms less allow for the coarseness of the system's timers.
        EXPECT_GE(std::chrono::steady_clock::now() - began, std::chrono::milliseconds(250));
    }
    // An instance whose thread does not serve its messages (hung).
    TShowCounter requests;
    std::atomic<bool> offered{false}, release{false};
    // A window belongs to the thread that creates it, and a message sent from another thread waits
    // until the owner serves it. The channel is therefore offered on a thread that afterwards only
    // sleeps.
    std::thread hung([&] {
        TWinControlChannel running;
        running.Offer(requests);
        offered = true;
        while (!release) Sleep(10);  // serves nothing
    });
    while (!offered) Sleep(10);
    TWinControlChannel later;
    const auto began = std::chrono::steady_clock::now();
    const TControlAnswer answer = later.AskToShow(500);
    const auto waited = std::chrono::steady_clock::now() - began;
    // The thread is released and joined before anything is checked, because destroying a
    // std::thread that is still joinable ends the program. It also means the channel is gone when
    // Shown is read.
    release = true;
    hung.join();
    EXPECT_FALSE(answer.Answered);
    // Which process holds the channel is known although it did not answer, so a caller can tell a
    // hung instance from none at all.
    EXPECT_EQ(answer.ProcessId, std::optional<uint32_t>(GetCurrentProcessId()));
    EXPECT_GE(waited, std::chrono::milliseconds(450));
    // The generous upper limit shows that the request itself is bounded in time and does not wait
    // for the hung thread, which is released only after the call returns.
    EXPECT_LT(waited, std::chrono::milliseconds(5000));
    EXPECT_EQ(requests.Shown.load(), 0);
}

// Finding the holder needs no cooperation from it: no request is sent here, and none has to be
// answered.
TEST(WinControlClient, TellsWhichProcessHoldsTheChannelThatDidNotAnswer) {
    TWinControlClient client;
    EXPECT_EQ(client.HoldingProcess(), std::nullopt) << "nobody offers";
    TShowCounter requests;
    TWinControlChannel running;
    running.Offer(requests);
    EXPECT_EQ(client.HoldingProcess(), std::optional<uint32_t>(GetCurrentProcessId()));
}

// A running instance's side that records the requests and answers with a
// status of the test's.
class TRecordedRequests : public IControlRequests {
public:
    TStatus Answer;
    // The action and its on/off value in order of arrival. Show does not appear here, as it comes
    // in through ShowRequested and is counted in Shown.
    std::vector<std::pair<TControlAction, bool>> Requests;
    int Shown = 0;
    void ShowRequested() override { ++Shown; }
    void ControlRequested(const TControlRequest& request) override {
        Requests.emplace_back(request.Action, request.On);
    }
    TStatus Status() const override { return Answer; }
};

// Checks the client in three stages: before an instance offers, while one does, and after it has
// gone. The inner scope ends the instance's life, so ReadStatus has to notice that by itself.
TEST(WinControlChannel, TheClientReadsTheStatusAndSendsEachRequest) {
    TRecordedRequests requests;
    // Distinct values in the fields, so that two of them swapped or one lost on the way makes the
    // comparison of the whole status fail.
    requests.Answer.State = TTimerState::ShortBreak;
    requests.Answer.RemainingSeconds = 299;
    requests.Answer.PhaseEnds = 1790000299;
    requests.Answer.Cycle = 4;
    requests.Answer.PreventSleep = true;
    requests.Answer.RunOnStartup = true;
    TWinControlClient client;
    EXPECT_EQ(client.ReadStatus(), std::nullopt) << "nobody offers yet";
    EXPECT_FALSE(client.Send({TControlAction::Start}));
    EXPECT_EQ(client.WaitForChange(10), IControlClient::TWait::Gone) << "nobody there";
    {
        TWinControlChannel running;
        running.Offer(requests);
        // Asked from this thread, the window's own: SendMessage calls the
        // procedures directly, the answer's included.
        EXPECT_EQ(client.ReadStatus(), std::optional<TStatus>(requests.Answer));
        const std::pair<TControlAction, bool> sent[] = {
            {TControlAction::Start, false},          {TControlAction::Reset, false},
            {TControlAction::Quit, false},           {TControlAction::SetHotCorner, true},
            {TControlAction::SetHotCorner, false},   {TControlAction::SetPreventSleep, true},
            {TControlAction::SetPreventSleep, false}};
        for (const auto& [action, on] : sent) EXPECT_TRUE(client.Send({action, on}));
        EXPECT_TRUE(client.Send({TControlAction::Show}));
        // Comparing the complete list checks the order and number of the requests too, and that
        // both values of the on/off switches come across.
        EXPECT_EQ(requests.Requests, std::vector(std::begin(sent), std::end(sent)));
        EXPECT_EQ(requests.Shown, 1) << "Show is served as a later start's";
        EXPECT_EQ(client.WaitForChange(10), IControlClient::TWait::Changed) << "asked again";
    }
    EXPECT_EQ(client.ReadStatus(), std::nullopt) << "the instance has gone";
}

TEST(WinControlChannel, MalformedRequestsAreRefused) {
    TRecordedRequests requests;
    TWinControlChannel running;
    running.Offer(requests);
    // A message-only window, which is never shown. It serves as the sender that WM_COPYDATA
    // carries in its WPARAM.
    HWND sender = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
    HWND window = FindWindowExW(nullptr, nullptr, L"ZestwatchControl", nullptr);
    ASSERT_NE(window, nullptr);
    // Varies the length (0, 1, 2 and 3 bytes) and, at two bytes, the values. Each has to be
    // answered with 0 and must not reach `requests`.
    const std::vector<std::vector<unsigned char>> bad = {{},     {2},    {0, 0},
                                                         {7, 0}, {5, 2}, {2, 0, 0}};
    for (const auto& bytes : bad) {
        // The const_cast is needed because the structure's data pointer is not const, although the
        // data are only sent.
        COPYDATASTRUCT data{0x5A570002, static_cast<DWORD>(bytes.size()),
                            const_cast<unsigned char*>(bytes.data())};
        EXPECT_EQ(SendMessageW(window, WM_COPYDATA, reinterpret_cast<WPARAM>(sender),
                               reinterpret_cast<LPARAM>(&data)),
                  0)
            << bytes.size();
    }
    // A message with an identifier different from the one above and no data: it must be refused
    // for its identifier alone.
    COPYDATASTRUCT unknown{0x5A5700FF, 0, nullptr};
    EXPECT_EQ(SendMessageW(window, WM_COPYDATA, reinterpret_cast<WPARAM>(sender),
                           reinterpret_cast<LPARAM>(&unknown)),
              0);
    DestroyWindow(sender);
    EXPECT_TRUE(requests.Requests.empty());
}

TEST(WinVersionResource, ReadsTheStampedFileVersionOfTheProgram) {
    // Reads the program itself and not this test binary, so Zestwatch.exe has to be built into the
    // same folder before the tests run.
    const auto program = BinFolder() / L"Zestwatch.exe";
    EXPECT_EQ(TWinVersionResource::ReadFileString(PortPath(program), "FileVersion"),
              ZEST_FILE_VERSION);
    EXPECT_EQ(TWinVersionResource::ReadFileString(PortPath(program), "OriginalFilename"),
              "Zestwatch.exe");
    // An entry missing from an existing version resource gives an empty text. A file without any
    // version resource is an error, as the next test shows.
    EXPECT_EQ(TWinVersionResource::ReadFileString(PortPath(program), "NoSuchEntry"), "");
}

TEST(WinVersionResource, AFileWithoutVersionInformationThrows) {
    TTempFolder temp(L"zest-version");
    const auto file = temp.Path() / L"plain.txt";
    WriteWholeFile(file, "no resources here");
    EXPECT_THROW(TWinVersionResource::ReadFileString(PortPath(file), "FileVersion"),
                 std::runtime_error);
}

// The shell's notification state, read as the focused window being
// full-screen or not; a value the shell may add later cannot tell.
TEST(WinFullscreenState, ReadsTheShellsNotificationState) {
    // The states are plain ints so that the table can also hold 0 and 8, which none of the named
    // constants above covers.
    const std::pair<int, TFullscreen> cases[] = {
        {QUNS_NOT_PRESENT, TFullscreen::No},
        {QUNS_BUSY, TFullscreen::Yes},
        {QUNS_RUNNING_D3D_FULL_SCREEN, TFullscreen::Yes},
        {QUNS_PRESENTATION_MODE, TFullscreen::Yes},
        {QUNS_ACCEPTS_NOTIFICATIONS, TFullscreen::No},
        {QUNS_QUIET_TIME, TFullscreen::No},
        {QUNS_APP, TFullscreen::No},
        {0, TFullscreen::CannotTell},
        {8, TFullscreen::CannotTell},
    };
    for (const auto& [state, expected] : cases)
        EXPECT_EQ(win::FullscreenFromNotificationState(state), expected) << state;
    // The test's desktop runs nothing full-screen; asked from a thread that
    // is not the GUI thread, as a hot-corner worker asks.
    TFullscreen answer = TFullscreen::Yes;
    // The temporary thread is joined within the same statement, so `answer` is written before it
    // is read. It starts as Yes, the value the check rejects, so a call that never assigned it
    // would be noticed.
    std::thread([&] { answer = win::TWinFullscreenState().FocusedWindowFullscreen(); }).join();
    // No and CannotTell are both accepted; only a claim that something is full-screen would be
    // wrong here.
    EXPECT_NE(answer, TFullscreen::Yes);
}

TEST(WinExecutionState, ReturnsThePreviousState) {
    TWinExecutionState state;
    // Wine keeps one state per process and does nothing with it; Windows keeps
    // it per thread. Either way the call answers with a state, not a failure.
    const uint32_t before =
        state.SetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED | ES_DISPLAY_REQUIRED);
    // SetThreadExecutionState returns 0 when it fails and the previous state otherwise.
    EXPECT_NE(before, 0u);
    // Puts the earlier state back, since a request made with ES_CONTINUOUS stays in force until it
    // is replaced.
    EXPECT_NE(state.SetThreadExecutionState(before), 0u);
}

TEST(WinProcess, BelowNormalPriority) {
    const DWORD before = GetPriorityClass(GetCurrentProcess());
    TWinProcess().SetBelowNormalPriority();
    EXPECT_EQ(GetPriorityClass(GetCurrentProcess()),
              static_cast<DWORD>(BELOW_NORMAL_PRIORITY_CLASS));
    // Restores the priority for the tests that follow. The check above is an EXPECT, which does
    // not leave the test, so this line runs even when it fails.
    SetPriorityClass(GetCurrentProcess(), before);
}

// Records the events the hook hands over, on the hook's thread, and passes
// them on. `Hold` keeps each call busy for a while.
class TRecordingSink : public IMouseHookSink {
public:
    explicit TRecordingSink(TWinMouseHook& hook) : FHook(hook) {}
    THookHandle Handle = 0;
    std::chrono::milliseconds Hold{0};
    std::atomic<bool> Inside{false};
    std::atomic<bool> Overlapped{false};
    std::atomic<DWORD> CallingThread{0};

    // Runs on the hook's thread while the test reads the results from its own, which is why the
    // flags are atomic and the list of moves has a mutex. Messages other than moves are passed on
    // without being recorded.
    intptr_t MouseHookProc(int code, uint32_t message, const TPoint& point) override {
        // exchange returns the old value: if it was already true, another call had not yet left,
        // and Overlapped stays set for the rest of the test.
        if (Inside.exchange(true)) Overlapped = true;
        CallingThread = GetCurrentThreadId();
        if (message == WM_MOUSEMOVE) {
            std::lock_guard lock(FMutex);
            FMoves.push_back(point);
        }
        // The lock was released at the end of the block above, so the test can read the moves
        // while this call is being held.
        if (Hold.count() > 0) Sleep(static_cast<DWORD>(Hold.count()));
        const intptr_t result = FHook.CallNextHook(Handle, code, message, point);
        // Cleared last, after the event has been passed on, so that Inside covers the whole call.
        // The Unhook test relies on this.
        Inside = false;
        return result;
    }
    size_t MoveCount() {
        std::lock_guard lock(FMutex);
        return FMoves.size();
    }
    // Whether a move to (x, y), give or take a pixel, came after the first
    // `from` moves.
    bool SawMoveTo(int x, int y, size_t from = 0) {
        std::lock_guard lock(FMutex);
        for (size_t i = from; i < FMoves.size(); ++i)
            if (std::abs(FMoves[i].X - x) <= 1 && std::abs(FMoves[i].Y - y) <= 1) return true;
        return false;
    }

private:
    TWinMouseHook& FHook;
    std::mutex FMutex;
    std::vector<TPoint> FMoves;
};

TEST(WinMouseHook, DeliversDesktopPointerMovesToTheSinkOnAThreadOfItsOwn) {
    TWinMouseHook hook;
    TRecordingSink sink(hook);
    sink.Handle = hook.SetHook(sink);
    ASSERT_NE(sink.Handle, 0);
    MovePointer(300, 200);
    EXPECT_TRUE(WaitFor([&] { return sink.SawMoveTo(300, 200); }));
    MovePointer(2, 3);
    EXPECT_TRUE(WaitFor([&] { return sink.SawMoveTo(2, 3); }));
    EXPECT_NE(sink.CallingThread.load(), 0u);
    EXPECT_NE(sink.CallingThread.load(), GetCurrentThreadId()) << "not on the installing thread";
    HANDLE hookThread = OpenThread(THREAD_QUERY_INFORMATION, FALSE, sink.CallingThread);
    ASSERT_NE(hookThread, nullptr);
    // The priority is read from the hook's own thread, found through the thread id the sink noted
    // during a call.
    EXPECT_EQ(GetThreadPriority(hookThread), THREAD_PRIORITY_ABOVE_NORMAL);
    CloseHandle(hookThread);
    TPoint cursor;
    ASSERT_TRUE(TWinInputState().GetCursorPos(cursor));
    EXPECT_LE(std::abs(cursor.X - 2), 1);
    EXPECT_LE(std::abs(cursor.Y - 3), 1);
    EXPECT_EQ(hook.CallNextHook(sink.Handle, 0, WM_MOUSEMOVE, {}), 0)
        << "outside the sink's call there is no event to pass on";

    hook.Unhook(sink.Handle);
    // Counted once Unhook has returned. Any event delivered after that would raise the number.
    const size_t seen = sink.MoveCount();
    MovePointer(400, 400);
    TPoint moved;
    // The result is not used. This only gives the move to x = 400 time to take effect, so that a
    // stray event would have arrived before the counts are compared.
    WaitFor([&] { return TWinInputState().GetCursorPos(moved) && moved.X > 350; });
    EXPECT_EQ(sink.MoveCount(), seen) << "no event after the hook is removed";
    hook.Unhook(0);  // does nothing
    // Removing the same handle a second time must do no harm, just like the handle 0 above.
    hook.Unhook(sink.Handle);
    EXPECT_FALSE(sink.Overlapped);
}

TEST(WinMouseHook, UnhookWaitsForTheSinkCallInProgressAndASecondHookReplacesTheFirst) {
    TWinMouseHook hook;
    TRecordingSink slow(hook);
    // Each call is held for 300 ms, which gives this thread time to call Unhook while the sink is
    // still inside.
    slow.Hold = std::chrono::milliseconds(300);
    slow.Handle = hook.SetHook(slow);
    ASSERT_NE(slow.Handle, 0);
    // Moves from another thread, which waits while the sink holds the event;
    // this thread removes the hook while the sink is inside a call.
    std::thread mover([] {
        for (int i = 0; i < 3; ++i) MovePointer(100 + 10 * i, 100);
    });
    ASSERT_TRUE(WaitFor([&] { return slow.Inside.load(); }));
    hook.Unhook(slow.Handle);
    EXPECT_FALSE(slow.Inside) << "Unhook returned while the sink was still running";
    const size_t seen = slow.MoveCount();
    // After the join all three moves have been made, those after the removal included. Comparing
    // the count with `seen` further down thus shows that none of them reached the removed sink.
    mover.join();

    TRecordingSink second(hook);
    second.Handle = hook.SetHook(second);
    ASSERT_NE(second.Handle, 0);
    // Every hook gets a handle of its own, which is how an old handle can be recognised and
    // ignored once another hook is in place.
    EXPECT_NE(second.Handle, slow.Handle);
    TRecordingSink third(hook);
    third.Handle = hook.SetHook(third);  // replaces the second
    ASSERT_NE(third.Handle, 0);
    MovePointer(500, 300);
    EXPECT_TRUE(WaitFor([&] { return third.SawMoveTo(500, 300); }));
    EXPECT_FALSE(second.SawMoveTo(500, 300));
    EXPECT_EQ(slow.MoveCount(), seen);
    hook.Unhook(second.Handle);  // an earlier handle does nothing
    MovePointer(520, 300);
    EXPECT_TRUE(WaitFor([&] { return third.SawMoveTo(520, 300); }));
}

TEST(WinMouseHook, TheWatchdogInstallsTheHookAfreshWhenItNoLongerSeesThePointerMove) {
    TWinMouseHook hook;
    hook.SetWatchdogInterval(200);
    TRecordingSink sink(hook);
    sink.Handle = hook.SetHook(sink);
    ASSERT_NE(sink.Handle, 0);
    ASSERT_TRUE(MoveXPointer(200, 200));
    ASSERT_TRUE(WaitFor([&] { return sink.SawMoveTo(200, 200); }));
    // With the pointer resting and no input, a silent hook is no sign.
    WaitFor([] { return false; }, std::chrono::milliseconds(700));
    // The 700 ms of rest span more than three watchdog intervals of 200 ms, and none of them may
    // have led to a new installation.
    EXPECT_EQ(hook.Reinstalls(), 0);

    // Windows calls the most recently installed hook first. From here on this one takes the events
    // and does not pass them on, which silences the hook under test without removing it.
    TSwallowingMouseHook swallowing;
    ASSERT_TRUE(swallowing.Installed());
    // Keep moving until the hook, installed afresh in front, sees moves again.
    int step = 0;
    const bool back = WaitFor([&] {
        ++step;
        // Goes through x = 300 to 349, so that each round is a real change of position; the first
        // one moves to 301. The watchdog needs a pointer that has moved to notice anything.
        const int x = 300 + step % 50;
        MoveXPointer(x, 300);
        // 300 ms per round is longer than the watchdog's 200 ms interval, so at least one of its
        // checks falls due before the next move.
        return WaitFor([&] { return sink.SawMoveTo(x, 300); }, std::chrono::milliseconds(300));
    });
    EXPECT_TRUE(back) << "the sink saw no move after another hook stopped passing them on";
    EXPECT_GE(hook.Reinstalls(), 1);
    hook.Unhook(sink.Handle);
}

// The watchdog's rule at chosen moments; ticks near the 32-bit wrap too.
TEST(WinMouseHook, TheWatchdogRuleNeedsAQuietHookUnseenInputAndAMovedPointer) {
    struct TCase {
        const char* Name;
        uint32_t LastEvent, LastInput, Now;
        TPoint EventPoint, Cursor;
        bool Dead;
    };
    const uint32_t wrap = 0xFFFFFF00u;  // 256 ms before the tick count wraps
    // In the wrap rows the later ticks are small numbers: wrap + 1000 is 744. Compared directly,
    // that input would seem older than the last event at 0xFFFFFF00; the unsigned difference gives
    // the right 1000 ms.
    const TCase cases[] = {
        {"the last input was the hook's last event", 1000, 1000, 5000, {5, 5}, {5, 5}, false},
        {"keyboard input since, pointer still", 1000, 3000, 5000, {5, 5}, {5, 5}, false},
        {"pointer moved, input unseen, hook quiet", 1000, 3000, 5000, {5, 5}, {9, 5}, true},
        {"pointer moving on, hook quiet", 1000, 4990, 5000, {5, 5}, {9, 5}, true},
        {"pointer moved, hook busy a moment ago", 4800, 4900, 5000, {5, 5}, {9, 5}, false},
        {"pointer moved without input (SetCursorPos)", 3000, 1000, 5000, {5, 5}, {9, 5}, false},
        {"across the wrap, dead", wrap, wrap + 1000, wrap + 2000, {0, 0}, {0, 1}, true},
        {"across the wrap, busy", wrap + 1900, wrap + 1950, wrap + 2000, {0, 0}, {0, 1}, false},
    };
    for (const TCase& c : cases) {
        THookActivity activity;
        activity.LastEventTick = c.LastEvent;
        activity.LastEventPoint = c.EventPoint;
        activity.LastInputTick = c.LastInput;
        activity.Cursor = c.Cursor;
        activity.Now = c.Now;
        // With 500 ms as the limit for a quiet hook, the third row is dead: 4000 ms without an
        // event, input 2000 ms newer than it, and the pointer at 9 instead of 5. The row with a
        // last event at 4800 is not, as only 200 ms have passed.
        EXPECT_EQ(HookLooksDead(activity, 500), c.Dead) << c.Name;
    }
}

// Wine and Windows answer for the input desktop; while another desktop takes
// the input (as a locked workstation's does), no keys may be sent.
TEST(WinInputState, MaySendKeysOnlyWhileTheInputDesktopIsThisProgramsDesktop) {
    TWinInputState state;
    EXPECT_TRUE(state.MaySendKeys());
    HDESK own = GetThreadDesktop(GetCurrentThreadId());
    HDESK other =
        CreateDesktopW(L"ZestwatchTestDesktop", nullptr, nullptr, 0, GENERIC_ALL, nullptr);
    ASSERT_NE(other, nullptr);
    // From here until the switch back nothing may leave the test early, or the session would stay
    // on the other desktop. Results are therefore stored and checked later.
    const bool switched = SwitchDesktop(other) != FALSE;
    // Asks the system which desktop really takes the input, because a switch that reports success
    // need not have had any effect.
    HDESK input = OpenInputDesktop(0, FALSE, DESKTOP_READOBJECTS);
    wchar_t inputName[64] = {};
    DWORD needed = 0;
    // The size is given in bytes, as this function expects, not in characters.
    if (input) GetUserObjectInformationW(input, UOI_NAME, inputName, sizeof(inputName), &needed);
    if (input) CloseDesktop(input);
    const bool otherIsInput = switched && lstrcmpiW(inputName, L"ZestwatchTestDesktop") == 0;
    const bool mayWhileSwitched = state.MaySendKeys();
    // The own desktop has to be active again before the other one is closed.
    SwitchDesktop(own);
    CloseDesktop(other);
    EXPECT_TRUE(state.MaySendKeys()) << "back on the program's desktop";
    // Skipping leaves the test, so the check that keys are allowed again stands before it and
    // counts on every system.
    if (!otherIsInput) GTEST_SKIP() << "this system does not switch the input desktop (Wine)";
    EXPECT_FALSE(mayWhileSwitched);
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
    // The events reach the recorder with some delay, so the test waits for four of them. The exact
    // comparison below then also fails on a surplus or repeated one.
    ASSERT_TRUE(WaitFor([&] { return recorder.Keys.size() >= 4; }));
    const std::vector<std::pair<uint32_t, bool>> expected = {
        {VK_LCONTROL, true}, {VK_TAB, true}, {VK_TAB, false}, {VK_LCONTROL, false}};
    EXPECT_EQ(recorder.Keys, expected);
}

}  // namespace
}  // namespace zest::win::test
