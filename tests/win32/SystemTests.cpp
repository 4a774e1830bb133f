// Zestwatch.exe started as a user starts it, in the test prefix's virtual
// desktop, driven with the pointer and the keyboard (SendInput, as a user's
// devices would), observed through its windows, its files and its exit.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "WinTestSupport.h"
#include "ZestVersion.h"
#include "win32/WinServices.h"
#include "win32/WinText.h"
// Last: the Windows headers' macros would clash with the ports' names.
#include "win32/WinCom.h"
// After <windows.h>, which it needs.
#include <tlhelp32.h>

namespace zest::win::test {
namespace {

using namespace std::chrono_literals;

// A started Zestwatch.exe. One that is still running when the test ends (a
// failed test) is asked to end as at log-off, which also takes its tray icon
// away, and only then ended by its handle.
class TProgram {
public:
    // The built program by default, or an installed copy.
    explicit TProgram(const std::filesystem::path& exePath = BinFolder() / L"Zestwatch.exe")
        : FProcess(StartProcess(exePath, L"")) {}
    ~TProgram() {
        if (!FProcess.Started) return;
        if (Running()) EndSession();
        if (Running()) {
            TerminateProcess(FProcess.Process, 99);
            WaitForSingleObject(FProcess.Process, 5000);
        }
        CloseHandle(FProcess.Thread);
        CloseHandle(FProcess.Process);
    }
    TProgram(const TProgram&) = delete;
    TProgram& operator=(const TProgram&) = delete;

    bool Started() const { return FProcess.Started; }
    void EndSession();
    bool Running() const { return WaitForSingleObject(FProcess.Process, 0) == WAIT_TIMEOUT; }
    DWORD Id() const { return FProcess.Id; }
    // The exit status once it has ended within the time.
    std::optional<DWORD> WaitForExit(std::chrono::milliseconds timeout) {
        if (!WaitFor([this] { return !Running(); }, timeout)) return std::nullopt;
        DWORD status = 0;
        GetExitCodeProcess(FProcess.Process, &status);
        return status;
    }

private:
    TStartedProcess FProcess;
};

// A top-level window of the given class that belongs to the process.
HWND FindWindowOf(const TProgram& program, const wchar_t* className) {
    struct TSearch {
        DWORD Process;
        const wchar_t* Class;
        HWND Found;
    } search{program.Id(), className, nullptr};
    EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
            auto* s = reinterpret_cast<TSearch*>(data);
            DWORD process = 0;
            GetWindowThreadProcessId(window, &process);
            wchar_t name[64] = {};
            GetClassNameW(window, name, 64);
            if (process == s->Process && lstrcmpW(name, s->Class) == 0) {
                s->Found = window;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.Found;
}

void TProgram::EndSession() {
    if (HWND app = FindWindowOf(*this, L"ZestwatchApplication")) {
        DWORD_PTR ignored = 0;
        SendMessageTimeoutW(app, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF, SMTO_ABORTIFHUNG, 5000,
                            &ignored);
        WaitForSingleObject(FProcess.Process, 5000);
    }
}

bool IsShown(const TProgram& program, const wchar_t* className) {
    HWND window = FindWindowOf(program, className);
    return window && IsWindowVisible(window);
}

void Click(POINT at, bool right = false) { ClickAt(at.x, at.y, right); }

void Type(std::initializer_list<WORD> keys) {
    for (WORD key : keys) {
        INPUT inputs[2] = {};
        inputs[0].type = inputs[1].type = INPUT_KEYBOARD;
        inputs[0].ki.wVk = inputs[1].ki.wVk = key;
        inputs[1].ki.dwFlags = KEYEVENTF_KEYUP;
        SendInput(2, inputs, sizeof(INPUT));
    }
}

POINT TrayIconCenter() {
    POINT center{};
    TrayIconPosition(center.x, center.y);
    return center;
}

// Waits until the program serves its message loop (its tray icon is added
// when the loop starts): a message sent to its hidden application window is
// answered only then.
bool WaitUntilServing(const TProgram& program) {
    HWND app = nullptr;
    if (!WaitFor([&] { return (app = FindWindowOf(program, L"ZestwatchApplication")) != nullptr; },
                 20s))
        return false;
    DWORD_PTR ignored = 0;
    return SendMessageTimeoutW(app, WM_NULL, 0, 0, SMTO_NORMAL, 20000, &ignored) != 0;
}

// Clicks the tray icon and waits for the main window to reach the wanted
// state; clicks again only when nothing happened at all (the notification
// area may still be starting, or the icon of a program that ended without
// removing it may still be there: a click makes the tray drop it).
bool ClickTrayIconUntilMainWindow(const TProgram& program, bool shown) {
    if (!WaitUntilServing(program)) return false;
    for (int attempt = 0; attempt < 4; ++attempt) {
        Click(TrayIconCenter());
        if (WaitFor([&] { return IsShown(program, L"ZestwatchMain") == shown; }, 5s)) return true;
    }
    return false;
}

// Opens the tray menu and picks an item with the keyboard: counted from the
// bottom ("Quit" is 1, "Settings" 2, "Run on startup" 3), or from the top
// when negative ("About" is -1).
bool ChooseFromTrayMenu(int item) {
    for (int attempt = 0; attempt < 5; ++attempt) {
        Click(TrayIconCenter(), true);
        auto menuOpen = [] {
            HWND menu = FindWindowW(L"#32768", nullptr);
            return menu && IsWindowVisible(menu);
        };
        if (!WaitFor(menuOpen, 2000ms)) continue;
        if (item == 1) {
            // "Quit", the last item, is clicked: typed keys can miss it on a
            // busy machine (the menu may have selected the item under the
            // pointer, or not yet have the keyboard), a click on it cannot.
            RECT frame{};
            GetWindowRect(FindWindowW(L"#32768", nullptr), &frame);
            ClickAt((frame.left + frame.right) / 2, frame.bottom - 10);
        } else {
            // End or Home selects the last or first item whatever the
            // pointer under the opening menu selected.
            Type({item > 0 ? WORD(VK_END) : WORD(VK_HOME)});
            for (int i = 1; i < std::abs(item); ++i) Type({item > 0 ? WORD(VK_UP) : WORD(VK_DOWN)});
            Type({VK_RETURN});
        }
        return WaitFor([&] { return !menuOpen(); }, 2000ms);
    }
    return false;
}

// Chooses "Quit" from the tray menu until the program ends (three tries: on a
// loaded machine a typed key can reach the menu before it takes keys) and
// returns its exit code, or nothing when it does not end.
template <typename TRunning>
std::optional<DWORD> QuitFromTrayMenu(TRunning& program) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (!ChooseFromTrayMenu(1)) continue;
        if (const auto code = program.WaitForExit(10s)) return code;
        // Told, so that a failure says whether the program went on serving
        // (the pick missed "Quit") or hangs on its way out.
        HWND app = FindWindowOf(program, L"ZestwatchApplication");
        DWORD_PTR ignored = 0;
        std::fprintf(stderr, "Quit: attempt %d: the program still runs; %s\n", attempt + 1,
                     !app ? "its window is gone"
                     : SendMessageTimeoutW(app, WM_NULL, 0, 0, SMTO_NORMAL, 2000, &ignored)
                         ? "it serves its windows"
                         : "it does not serve its windows");
    }
    return program.WaitForExit(10s);
}

std::filesystem::path ConfigFolder() {
    return FsPath(*TWinFolders().LocalAppDataFolder()) / L"Zestwatch";
}

void RemoveConfigFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(ConfigFolder(), ignored);
}

TEST(System, StartsHiddenTrayAndMenuDriveTheWindowsAndQuitEndsWithZero) {
    TProgram program;
    ASSERT_TRUE(program.Started());
    ASSERT_TRUE(WaitFor([&] { return FindWindowOf(program, L"ZestwatchMain") != nullptr; }))
        << "the main window is made at start";
    EXPECT_FALSE(IsShown(program, L"ZestwatchMain"));
    EXPECT_FALSE(IsShown(program, L"ZestwatchSettings"));

    ASSERT_TRUE(ClickTrayIconUntilMainWindow(program, true)) << "a click shows the main window";
    HWND main = FindWindowOf(program, L"ZestwatchMain");
    EXPECT_EQ(TextOf(main), L"Zestwatch");
    const LONG style = GetWindowLongW(main, GWL_STYLE);
    EXPECT_FALSE(style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX)) << "no minimize or maximize box";
    EXPECT_TRUE(style & WS_SYSMENU);
    ASSERT_TRUE(ClickTrayIconUntilMainWindow(program, false)) << "a second click hides it";

    ASSERT_TRUE(ChooseFromTrayMenu(2));  // "Settings"
    EXPECT_TRUE(WaitFor([&] { return IsShown(program, L"ZestwatchSettings"); }));
    // Its close box only hides it; the program stays.
    PostMessageW(FindWindowOf(program, L"ZestwatchSettings"), WM_CLOSE, 0, 0);
    EXPECT_TRUE(WaitFor([&] { return !IsShown(program, L"ZestwatchSettings"); }));
    EXPECT_TRUE(program.Running());

    // Closing the main window hides it too.
    ASSERT_TRUE(ClickTrayIconUntilMainWindow(program, true));
    PostMessageW(FindWindowOf(program, L"ZestwatchMain"), WM_CLOSE, 0, 0);
    EXPECT_TRUE(WaitFor([&] { return !IsShown(program, L"ZestwatchMain"); }));
    EXPECT_TRUE(program.Running());

    EXPECT_EQ(QuitFromTrayMenu(program), std::optional<DWORD>(0));
}

TEST(System, TheTrayIconReturnsWhenTheTaskbarIsMadeAgain) {
    TProgram program;
    ASSERT_TRUE(program.Started());
    ASSERT_TRUE(WaitUntilServing(program));
    HWND app = FindWindowOf(program, L"ZestwatchApplication");
    // What a restarted Explorer does: its notification area starts empty and
    // it tells every top-level window that the taskbar was made.
    NOTIFYICONDATAW icon{};
    icon.cbSize = sizeof(icon);
    icon.hWnd = app;
    icon.uID = 1;
    ASSERT_TRUE(Shell_NotifyIconW(NIM_DELETE, &icon)) << "the program's icon was there";
    DWORD_PTR ignored = 0;
    SendMessageTimeoutW(app, RegisterWindowMessageW(L"TaskbarCreated"), 0, 0, SMTO_NORMAL, 5000,
                        &ignored);
    EXPECT_TRUE(ClickTrayIconUntilMainWindow(program, true)) << "the icon is back and answers";
    EXPECT_EQ(QuitFromTrayMenu(program), std::optional<DWORD>(0));
}

TEST(System, ASecondStartShowsTheFirstsWindowAndEndsByItself) {
    TProgram first;
    ASSERT_TRUE(first.Started());
    ASSERT_TRUE(WaitUntilServing(first));
    EXPECT_FALSE(IsShown(first, L"ZestwatchMain"));
    {
        TProgram second;
        ASSERT_TRUE(second.Started());
        EXPECT_EQ(second.WaitForExit(20s), std::optional<DWORD>(0));
        EXPECT_FALSE(IsShown(second, L"ZestwatchMain"));
    }
    EXPECT_TRUE(first.Running());
    EXPECT_TRUE(WaitFor([&] { return IsShown(first, L"ZestwatchMain"); }, 5s))
        << "the running instance shows its timer window";
    ASSERT_TRUE(ClickTrayIconUntilMainWindow(first, false)) << "its tray icon still answers";
    EXPECT_EQ(QuitFromTrayMenu(first), std::optional<DWORD>(0));
}

TEST(System, ARightClickOnTheTimerWindowOpensTheTrayMenu) {
    TProgram program;
    ASSERT_TRUE(program.Started());
    ASSERT_TRUE(ClickTrayIconUntilMainWindow(program, true));
    RECT frame{};
    GetWindowRect(FindWindowOf(program, L"ZestwatchMain"), &frame);
    const POINT inside{(frame.left + frame.right) / 2, (frame.top + frame.bottom) / 2};
    auto menuOpen = [] {
        HWND menu = FindWindowW(L"#32768", nullptr);
        return menu && IsWindowVisible(menu);
    };
    bool opened = false;
    for (int attempt = 0; attempt < 3 && !opened; ++attempt) {
        Click(inside, true);
        opened = WaitFor(menuOpen, 2000ms);
    }
    ASSERT_TRUE(opened) << "the tray menu on the timer window";
    Type({VK_END, VK_RETURN});  // the last item: "Quit"
    EXPECT_EQ(program.WaitForExit(10s), std::optional<DWORD>(0));
}

TEST(System, QuitWritesTheSettingsFileIntoANewConfigFolder) {
    RemoveConfigFolder();
    TProgram program;
    ASSERT_TRUE(program.Started());
    ASSERT_TRUE(WaitFor([] { return TWinFileSystem().DirectoryExists(PortPath(ConfigFolder())); }))
        << "start creates the configuration folder";
    ASSERT_TRUE(ClickTrayIconUntilMainWindow(program, true));
    ASSERT_EQ(QuitFromTrayMenu(program), std::optional<DWORD>(0));
    const auto file = ConfigFolder() / L"settings.json";
    ASSERT_TRUE(TWinFileSystem().FileExists(PortPath(file)));
    const std::string json = ReadWholeFile(file);
    for (const char* entry :
         {"\"TApplication\"", "\"MainZestwatch\"", "\"winkey\"", "\"hot_corner_delay\""})
        EXPECT_NE(json.find(entry), std::string::npos) << entry << " in " << json;
}

const std::vector<std::pair<uint32_t, bool>> kChord = {
    {VK_LWIN, true}, {VK_TAB, true}, {VK_TAB, false}, {VK_LWIN, false}};

// The program started afresh with the default settings (hot corner on, 20 px,
// 200 ms, left Windows key), or with a file of the given entries, the keys
// typed anywhere recorded from before its start.
struct TCornerRun {
    struct TDefaults {
        explicit TDefaults(const std::string& entries) {
            RemoveConfigFolder();
            if (entries.empty()) return;
            std::filesystem::create_directories(ConfigFolder());
            WriteWholeFile(ConfigFolder() / L"settings.json",
                           R"({"TApplication": {"MainZestwatch": {)" + entries + "}}}");
        }
    } Defaults;
    explicit TCornerRun(const std::string& entries = {}) : Defaults(entries) {}
    TKeyRecorder Recorder;
    TProgram Program;
};

// Waits until the program serves its loop, its windows hidden, and the
// pointer rests in the middle of the screen.
void StartCornerRun(TCornerRun& run) {
    ASSERT_TRUE(run.Recorder.Installed());
    ASSERT_TRUE(run.Program.Started());
    ASSERT_TRUE(ClickTrayIconUntilMainWindow(run.Program, true));
    ASSERT_TRUE(ClickTrayIconUntilMainWindow(run.Program, false));
    ASSERT_TRUE(MoveXPointer(640, 400));
}

// The first keys typed must be exactly the chord; Escape then closes what it
// opened, and "Quit" ends the program.
void ExpectTheChordThenQuit(TCornerRun& run) {
    auto& keys = run.Recorder.Keys;
    keys.resize(std::min<size_t>(keys.size(), kChord.size()));
    EXPECT_EQ(keys, kChord);
    Type({VK_ESCAPE});
    EXPECT_EQ(QuitFromTrayMenu(run.Program), std::optional<DWORD>(0));
}

TEST(System, RestingInTheHotCornerTypesTheChordInOrder) {
    TCornerRun run;
    StartCornerRun(run);
    ASSERT_TRUE(MoveXPointer(3, 3));
    const bool typed = WaitFor([&] { return run.Recorder.Keys.size() >= 4; }, 10s);
    MoveXPointer(640, 400);
    ASSERT_TRUE(typed) << "the chord after the delay";
    ExpectTheChordThenQuit(run);
}

TEST(System, AChosenBottomRightCornerIsHotAndTheTopLeftOneIsNot) {
    TCornerRun run(R"("corner": "bottom-right")");
    StartCornerRun(run);
    // The virtual desktop is the screen: 1280 x 800.
    ASSERT_TRUE(MoveXPointer(3, 3));
    // Five times the delay without a key is the chord's absence.
    EXPECT_FALSE(WaitFor([&] { return !run.Recorder.Keys.empty(); }, 1000ms))
        << "a chord in the top-left corner";
    ASSERT_TRUE(MoveXPointer(640, 400));
    ASSERT_TRUE(MoveXPointer(1276, 796));
    const bool typed = WaitFor([&] { return run.Recorder.Keys.size() >= 4; }, 10s);
    MoveXPointer(640, 400);
    ASSERT_TRUE(typed) << "the chord in the bottom-right corner";
    ExpectTheChordThenQuit(run);
}

// Whether the recorder has seen Tab go down: the chord's middle, never typed
// by these tests themselves.
bool TabTyped(const TKeyRecorder& recorder) {
    for (const auto& [key, down] : recorder.Keys)
        if (key == VK_TAB && down) return true;
    return false;
}

TEST(System, TheChordArrivesWhileTheProgramsGuiThreadIsBlocked) {
    TCornerRun run;
    StartCornerRun(run);

    // The thread that serves the program's windows, stopped as a long step (a
    // slow disk, a busy machine) would stop it, until the chord has come.
    const DWORD guiThreadId =
        GetWindowThreadProcessId(FindWindowOf(run.Program, L"ZestwatchMain"), nullptr);
    ASSERT_NE(guiThreadId, 0u);
    HANDLE guiThread = OpenThread(THREAD_SUSPEND_RESUME, FALSE, guiThreadId);
    ASSERT_NE(guiThread, nullptr);
    ASSERT_NE(SuspendThread(guiThread), static_cast<DWORD>(-1));
    const auto typed = [&] { return run.Recorder.Keys.size() >= 4; };
    const bool moved = MoveXPointer(3, 3);
    // On a loaded machine Wine may drop a motion before the low-level hooks
    // hear of it (the warp itself arrived): a second motion inside the
    // corner is made then, with the GUI thread still stopped.
    if (!WaitFor(typed, 5s)) MoveXPointer(4, 4);
    const bool typedWhileBlocked = WaitFor(typed, 5s);
    ResumeThread(guiThread);
    CloseHandle(guiThread);
    MoveXPointer(640, 400);
    EXPECT_TRUE(moved);
    EXPECT_TRUE(typedWhileBlocked) << "no chord while the GUI thread was blocked";
    ExpectTheChordThenQuit(run);
}

TEST(System, TheHotCornerComesBackAfterAnotherHookStopsPassingEventsOn) {
    TCornerRun run;
    StartCornerRun(run);

    // From now on the program's hook, behind this one, is called no more:
    // only its watchdog can bring the corner back, by installing the hook
    // afresh in front. Each nudge inside the corner is a new move to see.
    TSwallowingMouseHook swallowing;
    ASSERT_TRUE(swallowing.Installed());
    int nudge = 0;
    const bool typed = WaitFor(
        [&] {
            ++nudge;
            MoveXPointer(3 + nudge % 2, 3);
            return WaitFor([&] { return run.Recorder.Keys.size() >= 4; }, 700ms);
        },
        15s);
    MoveXPointer(640, 400);
    ASSERT_TRUE(typed) << "the hot corner stayed dead";
    ExpectTheChordThenQuit(run);
}

// Presses or releases a key or a mouse button, as the user's devices would.
void PressOrRelease(WORD key, bool down) {
    INPUT input{};
    if (key == VK_LBUTTON || key == VK_RBUTTON) {
        input.type = INPUT_MOUSE;
        input.mi.dwFlags = key == VK_LBUTTON ? (down ? MOUSEEVENTF_LEFTDOWN : MOUSEEVENTF_LEFTUP)
                                             : (down ? MOUSEEVENTF_RIGHTDOWN : MOUSEEVENTF_RIGHTUP);
    } else {
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = key;
        input.ki.dwFlags = down ? 0 : KEYEVENTF_KEYUP;
    }
    SendInput(1, &input, sizeof(input));
}

TEST(System, AHeldButtonOrModifierKeepsTheCornerQuietAndAFreeVisitTypesTheChord) {
    TCornerRun run;
    StartCornerRun(run);

    struct THeld {
        const char* Name;
        WORD Key;
    };
    // A button held while entering the corner, a key held while the delay
    // ends: each visit stays quiet.
    const THeld held[] = {{"left button", VK_LBUTTON},
                          {"right button", VK_RBUTTON},
                          {"Shift", VK_SHIFT},
                          {"Control", VK_CONTROL},
                          {"Alt", VK_MENU},
                          {"left Windows key", VK_LWIN},
                          {"right Windows key", VK_RWIN}};
    for (const THeld& h : held) {
        ASSERT_TRUE(MoveXPointer(640, 400)) << h.Name;
        PressOrRelease(h.Key, true);
        ASSERT_TRUE(WaitFor([&] { return (GetAsyncKeyState(h.Key) & 0x8000) != 0; }, 2s))
            << h.Name << " is not held";
        ASSERT_TRUE(MoveXPointer(3, 3)) << h.Name;
        // The delay is 200 ms: a chord would come well within a second.
        WaitFor([&] { return TabTyped(run.Recorder); }, 1s);
        MoveXPointer(640, 400);
        PressOrRelease(h.Key, false);
        WaitFor([&] { return (GetAsyncKeyState(h.Key) & 0x8000) == 0; }, 2s);
        EXPECT_FALSE(TabTyped(run.Recorder)) << "a chord with the " << h.Name << " held";
        run.Recorder.Keys.clear();
        // Whatever a lone key opened (a Windows key's menu) is closed again.
        Type({VK_ESCAPE});
    }

    // The same visit with nothing held types the chord.
    run.Recorder.Keys.clear();
    ASSERT_TRUE(MoveXPointer(3, 3));
    const bool typed = WaitFor([&] { return run.Recorder.Keys.size() >= 4; }, 10s);
    MoveXPointer(640, 400);
    ASSERT_TRUE(typed);
    ExpectTheChordThenQuit(run);
}

TEST(System, TheStartButtonBeginsAFocusPhaseAndItsNoticeIsAnswered) {
    RemoveConfigFolder();
    TProgram program;
    ASSERT_TRUE(program.Started());
    ASSERT_TRUE(ClickTrayIconUntilMainWindow(program, true));
    HWND main = FindWindowOf(program, L"ZestwatchMain");
    HWND button = FindWindowExW(main, nullptr, L"Button", nullptr);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(TextOf(button), L"Click to start");
    RECT rect{};
    GetWindowRect(button, &rect);
    Click({(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2});

    HWND notice = nullptr;
    ASSERT_TRUE(WaitFor([&] {
        notice = FindWindowW(L"#32770", L"Focus Time");
        return notice && IsWindowVisible(notice);
    })) << "the phase's notice box";
    EXPECT_EQ(TextOf(main), L"Focus Time");
    EXPECT_EQ(TextOf(button).rfind(L"Focus Time", 0), 0u) << Narrow(TextOf(button));
    PostMessageW(notice, WM_COMMAND, IDOK, 0);
    EXPECT_TRUE(WaitFor([&] { return !IsWindow(notice) || !IsWindowVisible(notice); }));

    EXPECT_EQ(QuitFromTrayMenu(program), std::optional<DWORD>(0));
}

// Zestwatch.exe run as a command line, its standard output and error read
// from pipes, as a script reads them.
struct TCommandRun {
    std::optional<DWORD> Status;
    std::string Out, Err;
};

// Reads a pipe to its end; `someRead`, when given, is set once the first
// bytes have come.
std::string ReadAll(HANDLE pipe, std::atomic<bool>* someRead = nullptr) {
    std::string text;
    char buffer[512];
    DWORD read = 0;
    while (ReadFile(pipe, buffer, sizeof(buffer), &read, nullptr) && read) {
        text.append(buffer, read);
        if (someRead) *someRead = true;
    }
    return text;
}

// Runs the program with `arguments` to its end; `printed`, when given, is set
// once it has written to its standard output.
TCommandRun RunCommand(const std::wstring& arguments, std::atomic<bool>* printed = nullptr) {
    SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
    HANDLE outRead = nullptr, outWrite = nullptr, errRead = nullptr, errWrite = nullptr;
    CreatePipe(&outRead, &outWrite, &inherit, 0);
    CreatePipe(&errRead, &errWrite, &inherit, 0);
    SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(errRead, HANDLE_FLAG_INHERIT, 0);
    const std::filesystem::path exe = BinFolder() / L"Zestwatch.exe";
    std::wstring commandLine = L"\"" + exe.wstring() + L"\" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = outWrite;
    startup.hStdError = errWrite;
    PROCESS_INFORMATION info{};
    TCommandRun run;
    const bool started = CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0,
                                        nullptr, nullptr, &startup, &info);
    CloseHandle(outWrite);
    CloseHandle(errWrite);
    if (started) {
        // Each pipe is read to its end on a thread of its own, so that
        // neither can fill up while the other is read.
        std::thread errReader([&] { run.Err = ReadAll(errRead); });
        run.Out = ReadAll(outRead, printed);
        errReader.join();
        if (WaitForSingleObject(info.hProcess, 20000) == WAIT_OBJECT_0) {
            DWORD status = 0;
            GetExitCodeProcess(info.hProcess, &status);
            run.Status = status;
        }
        CloseHandle(info.hThread);
        CloseHandle(info.hProcess);
    }
    CloseHandle(outRead);
    CloseHandle(errRead);
    return run;
}

TEST(System, TheCommandLineAsksTheRunningInstanceAndActsAsTheMenu) {
    RemoveConfigFolder();
    const TCommandRun alone = RunCommand(L"--status");
    EXPECT_EQ(alone.Status, std::optional<DWORD>(3));
    EXPECT_EQ(alone.Err, "Zestwatch is not running\r\n");
    EXPECT_EQ(alone.Out, "");
    const TCommandRun bad = RunCommand(L"--no-such-option");
    EXPECT_EQ(bad.Status, std::optional<DWORD>(2));
    EXPECT_EQ(bad.Err.rfind("zestwatch: unknown option \"--no-such-option\"\r\n", 0), 0u)
        << bad.Err;
    EXPECT_NE(bad.Err.find("Usage: zestwatch"), std::string::npos);

    TProgram program;
    ASSERT_TRUE(program.Started());
    ASSERT_TRUE(WaitUntilServing(program));
    const TCommandRun status = RunCommand(L"--status");
    EXPECT_EQ(status.Status, std::optional<DWORD>(0));
    EXPECT_EQ(status.Out, "idle cycle 0 hot-corner on prevent-sleep off\r\n");
    EXPECT_EQ(RunCommand(L"--hot-corner off").Status, std::optional<DWORD>(0));
    EXPECT_EQ(RunCommand(L"--prevent-sleep toggle").Status, std::optional<DWORD>(0));
    EXPECT_TRUE(WaitFor([] {
        return RunCommand(L"--status --json").Out ==
               "{\"state\":\"idle\",\"remaining_seconds\":0,\"cycle\":0,"
               "\"hot_corner_active\":false,\"prevent_sleep\":true,\"run_on_startup\":false}"
               "\r\n";
    })) << "the marks as the menu items set them";
    const auto settings = ConfigFolder() / L"settings.json";
    EXPECT_TRUE(WaitFor([&] {
        return std::filesystem::exists(settings) &&
               ReadWholeFile(settings).find("\"prevent_sleep\" : \"-1\"") != std::string::npos;
    })) << "and saved";
    EXPECT_EQ(RunCommand(L"--start").Status, std::optional<DWORD>(0));
    HWND notice = nullptr;
    ASSERT_TRUE(WaitFor([&] {
        notice = FindWindowW(L"#32770", L"Focus Time");
        return notice && IsWindowVisible(notice);
    })) << "the phase's notice box";
    PostMessageW(notice, WM_COMMAND, IDOK, 0);
    const std::string focus = RunCommand(L"--status").Out;
    EXPECT_EQ(focus.rfind("focus 0", 0), 0u) << focus;
    EXPECT_NE(focus.find(" cycle 1 hot-corner off prevent-sleep on\r\n"), std::string::npos)
        << focus;
    EXPECT_EQ(RunCommand(L"--show").Status, std::optional<DWORD>(0));
    EXPECT_TRUE(WaitFor([&] { return IsShown(program, L"ZestwatchMain"); }));
    // Followed until the program ends.
    TCommandRun followed;
    std::atomic<bool> following{false};
    std::thread follower([&] { followed = RunCommand(L"--follow --json", &following); });
    // Quit only once the follower has read the status: a quit before that
    // would find it not yet following.
    EXPECT_TRUE(WaitFor([&] { return following.load(); }));
    EXPECT_TRUE(WaitFor([&] { return RunCommand(L"--quit").Status == std::optional<DWORD>(0); }));
    EXPECT_EQ(program.WaitForExit(20s), std::optional<DWORD>(0));
    follower.join();
    EXPECT_EQ(followed.Status, std::optional<DWORD>(0));
    EXPECT_EQ(followed.Out.rfind("{\"state\":\"focus\",", 0), 0u) << followed.Out;
    EXPECT_EQ(RunCommand(L"--follow").Status, std::optional<DWORD>(3));
}

// Suspends (or resumes) every thread of the process: an instance that stands
// and answers nothing, as a hung one would.
void SuspendProcess(DWORD process, bool suspend) {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return;
    THREADENTRY32 entry{};
    entry.dwSize = sizeof(entry);
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
        if (entry.th32OwnerProcessID != process) continue;
        if (HANDLE thread = OpenThread(THREAD_SUSPEND_RESUME, FALSE, entry.th32ThreadID)) {
            suspend ? SuspendThread(thread) : ResumeThread(thread);
            CloseHandle(thread);
        }
    }
    CloseHandle(snapshot);
}

TEST(System, AnInstanceThatDoesNotAnswerIsNamedWithItsProcessAndStatus1) {
    RemoveConfigFolder();
    TProgram program;
    ASSERT_TRUE(program.Started());
    ASSERT_TRUE(WaitUntilServing(program));
    ASSERT_EQ(RunCommand(L"--status").Status, std::optional<DWORD>(0));
    SuspendProcess(program.Id(), true);
    const TCommandRun silent = RunCommand(L"--status");
    SuspendProcess(program.Id(), false);
    EXPECT_EQ(silent.Status, std::optional<DWORD>(1));
    EXPECT_EQ(silent.Err, "Zestwatch is running (process " + std::to_string(program.Id()) +
                              ") but does not answer\r\n");
    EXPECT_EQ(silent.Out, "");
    EXPECT_TRUE(WaitFor([] { return RunCommand(L"--status").Status == std::optional<DWORD>(0); }))
        << "it answers again once it runs";
    EXPECT_TRUE(WaitFor([] { return RunCommand(L"--quit").Status == std::optional<DWORD>(0); }));
    EXPECT_EQ(program.WaitForExit(20s), std::optional<DWORD>(0));
}

TEST(System, RunOnStartupMakesAndRemovesTheShortcutToTheProgram) {
    RemoveConfigFolder();
    const auto link = FsPath(*TWinFolders().StartupFolder()) / L"Zestwatch.lnk";
    DeleteFileW(link.c_str());
    TProgram program;
    ASSERT_TRUE(program.Started());
    ASSERT_TRUE(ClickTrayIconUntilMainWindow(program, true));

    ASSERT_TRUE(ChooseFromTrayMenu(3));  // "Run on startup"
    ASSERT_TRUE(WaitFor([&] { return TWinFileSystem().FileExists(PortPath(link)); }));
    const TLinkContents contents = ReadLink(link);
    EXPECT_EQ(std::filesystem::path(contents.ItemTarget), BinFolder() / L"Zestwatch.exe");
    EXPECT_EQ(contents.WorkingDirectory, BinFolder().wstring() + L"\\");

    ASSERT_TRUE(ChooseFromTrayMenu(3));
    EXPECT_TRUE(WaitFor([&] { return !TWinFileSystem().FileExists(PortPath(link)); }));
    EXPECT_EQ(QuitFromTrayMenu(program), std::optional<DWORD>(0));
}

TEST(System, EndingTheSessionEndsTheProgramInOrderAndSavesTheSettings) {
    RemoveConfigFolder();
    TProgram program;
    ASSERT_TRUE(program.Started());
    ASSERT_TRUE(ClickTrayIconUntilMainWindow(program, true));
    HWND app = FindWindowOf(program, L"ZestwatchApplication");
    ASSERT_NE(app, nullptr);
    DWORD_PTR answer = 0;
    ASSERT_TRUE(SendMessageTimeoutW(app, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_ABORTIFHUNG,
                                    5000, &answer));
    EXPECT_EQ(answer, static_cast<DWORD_PTR>(TRUE)) << "the session may end";
    // The program ends inside this message, so no answer comes back.
    SendMessageTimeoutW(app, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF, SMTO_ABORTIFHUNG, 5000,
                        &answer);
    EXPECT_EQ(program.WaitForExit(30s), std::optional<DWORD>(0));
    EXPECT_TRUE(TWinFileSystem().FileExists(PortPath(ConfigFolder() / L"settings.json")));
}

// The debug output (OutputDebugString) of a running process, collected the
// way a debug-output viewer does when no debugger is attached: through the
// shared "DBWIN_BUFFER" and its two events, by a thread of its own, until
// the process has ended. (Attaching as the process's debugger would change
// how its threads end.)
class TDebugOutput {
public:
    explicit TDebugOutput(DWORD processId)
        : FProcess(OpenProcess(SYNCHRONIZE, FALSE, processId)),
          FBufferReady(CreateEventW(nullptr, FALSE, FALSE, L"DBWIN_BUFFER_READY")),
          FDataReady(CreateEventW(nullptr, FALSE, FALSE, L"DBWIN_DATA_READY")),
          FBuffer(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096,
                                     L"DBWIN_BUFFER")),
          FView(FBuffer ? MapViewOfFile(FBuffer, FILE_MAP_READ, 0, 0, 4096) : nullptr) {
        if (Attached()) FThread = std::thread([this, processId] { Run(processId); });
    }
    ~TDebugOutput() {
        if (FThread.joinable()) FThread.join();
        if (FView) UnmapViewOfFile(FView);
        for (HANDLE handle : {FBuffer, FDataReady, FBufferReady, FProcess})
            if (handle) CloseHandle(handle);
    }
    bool Attached() const { return FProcess && FBufferReady && FDataReady && FView; }
    // All that the process wrote, once it has ended.
    std::string Text() {
        if (FThread.joinable()) FThread.join();
        return FText;
    }

private:
    void Run(DWORD processId) {
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        bool ended = false;
        while (std::chrono::steady_clock::now() < deadline) {
            SetEvent(FBufferReady);
            if (WaitForSingleObject(FDataReady, 100) == WAIT_OBJECT_0) {
                const auto* data = static_cast<const char*>(FView);
                DWORD writer = 0;
                std::memcpy(&writer, data, sizeof writer);
                if (writer == processId)
                    FText.append(data + sizeof writer, strnlen(data + sizeof writer, 4092));
                continue;
            }
            // Nothing waiting: once the process has ended, nothing more comes.
            if (ended) break;
            ended = WaitForSingleObject(FProcess, 0) == WAIT_OBJECT_0;
        }
    }

    HANDLE FProcess;
    HANDLE FBufferReady;
    HANDLE FDataReady;
    HANDLE FBuffer;
    void* FView;
    std::string FText;
    std::thread FThread;
};

// The end of the session waits on nobody: a save that fails at that end is
// written as debug output, not shown in a box, and the process ends in time.
TEST(System, AFailingSaveAtTheSessionsEndShowsNoBoxAndTheProcessEnds) {
    RemoveConfigFolder();
    // A file where the configuration folder belongs: no save can succeed.
    WriteWholeFile(ConfigFolder(), "not a folder");
    TProgram program;
    ASSERT_TRUE(program.Started());
    ASSERT_TRUE(WaitUntilServing(program));
    TDebugOutput debugOutput(program.Id());
    ASSERT_TRUE(debugOutput.Attached());
    HWND app = FindWindowOf(program, L"ZestwatchApplication");
    ASSERT_NE(app, nullptr);
    DWORD_PTR answer = 0;
    ASSERT_TRUE(SendMessageTimeoutW(app, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_ABORTIFHUNG,
                                    5000, &answer));
    const auto asked = std::chrono::steady_clock::now();
    SendMessageTimeoutW(app, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF, SMTO_ABORTIFHUNG, 5000,
                        &answer);
    EXPECT_EQ(program.WaitForExit(30s), std::optional<DWORD>(0)) << "no box holds it up";
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 2s);
    const std::string output = debugOutput.Text();
    EXPECT_NE(output.find("Zestwatch: Cannot write the file"), std::string::npos) << output;
    std::error_code ignored;
    std::filesystem::remove(ConfigFolder(), ignored);
}

// Opens the settings window from the tray menu of a started program once it
// serves its loop; null when it did not show.
HWND OpenSettingsWindow(const TProgram& program) {
    if (!program.Started() || !WaitUntilServing(program) || !ChooseFromTrayMenu(2) ||
        !WaitFor([&] { return IsShown(program, L"ZestwatchSettings"); }))
        return nullptr;
    return FindWindowOf(program, L"ZestwatchSettings");
}

TEST(System, SettingsEditsTakeEffectAndApplyWritesThem) {
    RemoveConfigFolder();
    TProgram program;
    HWND settings = OpenSettingsWindow(program);
    ASSERT_NE(settings, nullptr);
    HWND focusTime = FindWindowExW(settings, nullptr, L"Edit", nullptr);
    HWND leftAlt = FindWindowExW(settings, nullptr, L"Button", L"Left Alt");
    HWND apply = FindWindowExW(settings, nullptr, L"Button", L"Apply");
    ASSERT_TRUE(focusTime && leftAlt && apply);
    EXPECT_EQ(TextOf(focusTime), L"1") << "the restored default";

    // The user's edits: new text in the field, a click on "Left Alt" (the
    // window repaints before the next click, as it would for a person).
    DWORD_PTR ignored = 0;
    SendMessageTimeoutW(focusTime, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"42"), SMTO_NORMAL,
                        5000, &ignored);
    SendMessageTimeoutW(leftAlt, BM_CLICK, 0, 0, SMTO_NORMAL, 5000, &ignored);
    UpdateWindow(settings);
    SendMessageTimeoutW(apply, BM_CLICK, 0, 0, SMTO_NORMAL, 5000, &ignored);
    const auto file = ConfigFolder() / L"settings.json";
    std::string json;
    EXPECT_TRUE(WaitFor([&] {
        json = TWinFileSystem().FileExists(PortPath(file)) ? ReadWholeFile(file) : std::string();
        return json.find("\"focus_time\" : \"42\"") != std::string::npos;
    })) << json;
    EXPECT_NE(json.find("\"winkey\" : \"VK_LMENU\""), std::string::npos) << json;
    EXPECT_FALSE(IsWindowEnabled(apply)) << "Apply is done until the window is shown again";

    EXPECT_EQ(QuitFromTrayMenu(program), std::optional<DWORD>(0));
}

// Presses the keys down in order and lets them go in reverse: a chord.
void TypeChord(std::initializer_list<WORD> keys) {
    std::vector<INPUT> inputs;
    for (WORD key : keys) {
        INPUT input{};
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = key;
        inputs.push_back(input);
    }
    for (auto key = std::rbegin(keys); key != std::rend(keys); ++key) {
        INPUT input{};
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = *key;
        input.ki.dwFlags = KEYEVENTF_KEYUP;
        inputs.push_back(input);
    }
    SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

bool ButtonChecked(HWND button) {
    DWORD_PTR state = 0;
    SendMessageTimeoutW(button, BM_GETCHECK, 0, 0, SMTO_NORMAL, 5000, &state);
    return state == BST_CHECKED;
}

// The choices on the "More" page: shown from the file, reached with
// Ctrl+Tab, and written only once set; Apply and the settle-then-save write
// them as the other fields.
TEST(System, TheMorePageShowsTheFilesChoicesAndWritesOnlyThoseSet) {
    RemoveConfigFolder();
    std::filesystem::create_directories(ConfigFolder());
    const auto file = ConfigFolder() / L"settings.json";
    WriteWholeFile(file, R"({"TApplication":{"MainZestwatch":{"corner":"bottom-right"}}})");
    TProgram program;
    HWND settings = OpenSettingsWindow(program);
    ASSERT_NE(settings, nullptr);
    auto button = [&](const wchar_t* caption) {
        return FindWindowExW(settings, nullptr, L"Button", caption);
    };
    HWND bottomRight = button(L"Bottom right");
    HWND pause = button(L"Pause the timer while the session is locked");
    HWND notifications = button(L"Desktop notifications");
    HWND apply = button(L"Apply");
    ASSERT_TRUE(bottomRight && pause && notifications && apply);
    EXPECT_TRUE(ButtonChecked(bottomRight)) << "the file's corner";
    EXPECT_FALSE(ButtonChecked(button(L"Top left")));

    // Ctrl+Tab turns to the "More" page.
    ASSERT_TRUE(WaitFor([&] { return GetForegroundWindow() == settings; }));
    EXPECT_FALSE(IsWindowVisible(pause));
    TypeChord({VK_CONTROL, VK_TAB});
    ASSERT_TRUE(WaitFor([&] { return IsWindowVisible(pause); }));

    // Apply with no choice touched: the file's choice kept, no other written.
    DWORD_PTR ignored = 0;
    SendMessageTimeoutW(apply, BM_CLICK, 0, 0, SMTO_NORMAL, 5000, &ignored);
    // The file as last read whole; while the program writes it, it may be
    // held or absent for a moment.
    std::string json;
    auto holds = [&](const char* entry) { return json.find(entry) != std::string::npos; };
    auto fileHolds = [&](std::initializer_list<const char*> entries) {
        try {
            json = ReadWholeFile(file);
        } catch (const std::runtime_error&) {
            return false;
        }
        return std::all_of(entries.begin(), entries.end(), holds);
    };
    EXPECT_TRUE(WaitFor([&] { return fileHolds({"\"focus_time\" : \"1\""}); })) << json;
    EXPECT_TRUE(holds("\"corner\" : \"bottom-right\"")) << json;
    for (const char* unset : {"\"notices\"", "\"pause_when_locked\"", "\"corner_in_fullscreen\"",
                              "\"prevent_sleep_in_focus\""})
        EXPECT_FALSE(holds(unset)) << json;

    // Two clicks: the settle-then-save writes them, and them alone.
    SendMessageTimeoutW(pause, BM_CLICK, 0, 0, SMTO_NORMAL, 5000, &ignored);
    SendMessageTimeoutW(notifications, BM_CLICK, 0, 0, SMTO_NORMAL, 5000, &ignored);
    EXPECT_TRUE(WaitFor([&] {
        return fileHolds({"\"pause_when_locked\" : \"-1\"", "\"notices\" : \"notifications\""});
    })) << json;
    for (const char* unset : {"\"corner_in_fullscreen\"", "\"prevent_sleep_in_focus\""})
        EXPECT_FALSE(holds(unset)) << json;

    // Ctrl+Shift+Tab turns back; the focus, on the clicked item, moves to
    // the page's first field.
    TypeChord({VK_CONTROL, VK_SHIFT, VK_TAB});
    EXPECT_TRUE(WaitFor([&] { return !IsWindowVisible(pause) && IsWindowVisible(apply); }));
    GUITHREADINFO gui{};
    gui.cbSize = sizeof(gui);
    EXPECT_TRUE(WaitFor([&] {
        return GetGUIThreadInfo(GetWindowThreadProcessId(settings, nullptr), &gui) &&
               gui.hwndFocus == FindWindowExW(settings, nullptr, L"Edit", nullptr);
    })) << Narrow(TextOf(gui.hwndFocus));
    // Ctrl+Page Down and Ctrl+Page Up turn them as well.
    for (const auto& [key, more] : {std::pair{VK_NEXT, true}, std::pair{VK_PRIOR, false}}) {
        TypeChord({VK_CONTROL, static_cast<WORD>(key)});
        EXPECT_TRUE(WaitFor([&] { return IsWindowVisible(pause) == more; })) << key;
    }
    EXPECT_EQ(QuitFromTrayMenu(program), std::optional<DWORD>(0));
}

// The texts of a window's child controls, joined.
std::wstring ChildTexts(HWND window) {
    std::wstring texts;
    for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        texts += TextOf(child) + L"\n";
    return texts;
}

TEST(System, AboutShowsTheVersionAndBuildOfTheProgramsResource) {
    TProgram program;
    ASSERT_TRUE(program.Started());
    ASSERT_TRUE(ClickTrayIconUntilMainWindow(program, true));
    ASSERT_TRUE(ChooseFromTrayMenu(-1));  // "About"
    HWND about = nullptr;
    ASSERT_TRUE(WaitFor([&] {
        about = FindWindowW(L"#32770", L"Information");
        return about && IsWindowVisible(about);
    }));
    const std::string version = ZEST_FILE_VERSION;
    const std::string build = version.substr(version.rfind('.') + 1);
    const std::string expected =
        "version " + version.substr(0, version.rfind('.')) + " build " + build + ".";
    std::wstring texts;
    EXPECT_TRUE(WaitFor(
        [&] {
            texts = ChildTexts(about);
            return texts.find(Widen(expected)) != std::wstring::npos;
        },
        3s))
        << Narrow(texts);
    PostMessageW(about, WM_COMMAND, IDOK, 0);
    EXPECT_TRUE(WaitFor([&] { return !IsWindow(about); }));
    EXPECT_EQ(QuitFromTrayMenu(program), std::optional<DWORD>(0));
}

// The per-user installer made by the build (target zestwatch_installer), run
// silently as a user would, then the installed program and its uninstaller.
std::optional<DWORD> RunToEnd(const std::filesystem::path& exe, const std::wstring& arguments,
                              std::chrono::milliseconds timeout) {
    const TStartedProcess started = StartProcess(exe, arguments);
    if (!started.Started) return std::nullopt;
    CloseHandle(started.Thread);
    std::optional<DWORD> status;
    if (WaitFor([&] { return WaitForSingleObject(started.Process, 0) == WAIT_OBJECT_0; },
                timeout)) {
        DWORD code = 0;
        GetExitCodeProcess(started.Process, &code);
        status = code;
    }
    CloseHandle(started.Process);
    return status;
}

constexpr const wchar_t* UninstallKey =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Zestwatch";

// A string value of the uninstall registration, or nothing when the key or
// the value is missing.
std::optional<std::wstring> UninstallValue(const wchar_t* name) {
    wchar_t data[512] = {};
    DWORD size = sizeof(data);
    if (RegGetValueW(HKEY_CURRENT_USER, UninstallKey, name, RRF_RT_REG_SZ, nullptr, data, &size) !=
        ERROR_SUCCESS)
        return std::nullopt;
    return std::wstring(data);
}

bool UninstallKeyExists() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, UninstallKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

TEST(Installer, InstallsPerUserRunsAndUninstallsLeavingTheSettings) {
    const std::string narrowVersion = ZEST_FILE_VERSION;
    const std::wstring version(narrowVersion.begin(), narrowVersion.end());
    const auto setup = BinFolder().parent_path() / (L"Zestwatch-" + version + L"-setup.exe");
    ASSERT_TRUE(TWinFileSystem().FileExists(PortPath(setup)))
        << setup.string() << " is missing: build the target zestwatch_installer";
    const auto installFolder =
        FsPath(*TWinFolders().LocalAppDataFolder()) / L"Programs" / L"Zestwatch";
    const auto program = installFolder / L"Zestwatch.exe";
    const auto uninstaller = installFolder / L"Uninstall.exe";
    const auto menuLink =
        FsPath(KnownFolder(FOLDERID_Programs).value_or(TPath())) / L"Zestwatch.lnk";
    const auto startupLink = FsPath(*TWinFolders().StartupFolder()) / L"Zestwatch.lnk";
    const auto settings = ConfigFolder() / L"settings.json";
    // Leftovers of an earlier, failed run.
    std::error_code ignored;
    std::filesystem::remove_all(installFolder, ignored);
    DeleteFileW(menuLink.c_str());
    RegDeleteTreeW(HKEY_CURRENT_USER, UninstallKey);
    RemoveConfigFolder();

    ASSERT_EQ(RunToEnd(setup, L"/S", 60s), std::optional<DWORD>(0));
    EXPECT_TRUE(TWinFileSystem().FileExists(PortPath(program)));
    EXPECT_TRUE(TWinFileSystem().FileExists(PortPath(uninstaller)));
    EXPECT_TRUE(TWinFileSystem().FileExists(PortPath(menuLink)));
    if (TWinFileSystem().FileExists(PortPath(menuLink))) {
        EXPECT_EQ(std::filesystem::path(ReadLink(menuLink).ItemTarget), program);
    }
    ASSERT_TRUE(UninstallKeyExists());
    EXPECT_EQ(UninstallValue(L"DisplayName"), std::optional<std::wstring>(L"Zestwatch"));
    EXPECT_EQ(UninstallValue(L"DisplayVersion"), std::optional<std::wstring>(version));
    EXPECT_EQ(UninstallValue(L"UninstallString"),
              std::optional<std::wstring>(L"\"" + uninstaller.wstring() + L"\""));
    EXPECT_TRUE(UninstallValue(L"Publisher").has_value());

    {
        TProgram installed(program);
        ASSERT_TRUE(installed.Started());
        ASSERT_TRUE(WaitUntilServing(installed));
        ASSERT_EQ(QuitFromTrayMenu(installed), std::optional<DWORD>(0));
    }
    ASSERT_TRUE(TWinFileSystem().FileExists(PortPath(settings)));
    const std::string written = ReadWholeFile(settings);
    // As the program's "Run on startup" leaves it.
    std::filesystem::create_directories(startupLink.parent_path(), ignored);
    WriteWholeFile(startupLink, "shortcut");

    // The uninstaller copies itself to the temporary folder, starts the copy
    // and returns at once, so that it can remove itself: wait for its work.
    ASSERT_EQ(RunToEnd(uninstaller, L"/S", 30s), std::optional<DWORD>(0));
    EXPECT_TRUE(WaitFor([&] { return !std::filesystem::exists(installFolder); }, 30s))
        << installFolder.string() << " is still there";
    EXPECT_TRUE(WaitFor([] { return !UninstallKeyExists(); }, 10s));
    EXPECT_FALSE(TWinFileSystem().FileExists(PortPath(menuLink)));
    EXPECT_FALSE(TWinFileSystem().FileExists(PortPath(startupLink)));
    ASSERT_TRUE(TWinFileSystem().FileExists(PortPath(settings))) << "the user's settings stay";
    EXPECT_EQ(ReadWholeFile(settings), written);
    DeleteFileW(startupLink.c_str());
}

}  // namespace
}  // namespace zest::win::test
