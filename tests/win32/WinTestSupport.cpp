/*
 * Gives the Windows tests temporary folders, file and shortcut access, child processes, simulated
 * mouse input and low-level input hooks. WaitFor is the hub: it dispatches the calling thread's
 * messages while it polls a condition, and MoveXPointer relies on it to see the pointer arrive.
 * The hook classes need that pumping too, since Windows calls a low-level hook on the thread that
 * installed it, through its message loop. StartProcess hands its process and thread handles to the
 * caller, who must close them.
 */
#include "WinTestSupport.h"

#include <cstdio>
#include <stdexcept>
#include <system_error>

#include "win32/WinServices.h"
// Last: the Windows headers' macros would clash with the ports' names.
#include "win32/WinCom.h"
#include "win32/WinText.h"

namespace zest::win::test {

TTempFolder::TTempFolder(const std::wstring& name) {
    wchar_t base[MAX_PATH + 1];
    GetTempPathW(MAX_PATH + 1, base);
    // The process id keeps test programs running at the same time apart, and the tick count
    // separates successive folders of the same name.
    FPath = std::filesystem::path(base) / (name + L"-" + std::to_wstring(GetCurrentProcessId()) +
                                           L"-" + std::to_wstring(GetTickCount64()));
    std::filesystem::create_directories(FPath);
}

TTempFolder::~TTempFolder() {
    std::error_code ignored;
    // The error_code overload reports failure instead of throwing, so a file still held open
    // cannot make the destructor throw; the folder then stays behind.
    std::filesystem::remove_all(FPath, ignored);
}

TPath PortPath(const std::filesystem::path& path) { return SystemPath(path.native()); }

std::filesystem::path FsPath(const TPath& path) { return WidePath(path); }

std::filesystem::path BinFolder() { return FsPath(TWinProcess().ExecutablePath()).parent_path(); }

std::string ReadWholeFile(const std::filesystem::path& path) {
    return TWinFileSystem().ReadFile(PortPath(path));
}

void WriteWholeFile(const std::filesystem::path& path, const std::string& data) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot create a test file");
    DWORD written = 0;
    WriteFile(file, data.data(), static_cast<DWORD>(data.size()), &written, nullptr);
    CloseHandle(file);
}

// Messages go first, then the condition, then the deadline, so the condition is tested at least
// once even with a zero timeout. It runs on the calling thread, between messages.
bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        if (condition()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        // Wakes on new input or after 20 ms, so a condition that changes without any message is
        // still noticed. With a 50 ms timeout and no input, the tests fall at about 0, 20, 40 and
        // 60 ms, and the last one returns false.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
}

// Needs COM initialised on the calling thread. A link that cannot be loaded gives empty contents
// rather than an exception, and a field whose query fails stays empty.
TLinkContents ReadLink(const std::filesystem::path& link) {
    IShellLinkW* shellLink = nullptr;
    if (FAILED(CoCreateInstance(kShellLink, nullptr, CLSCTX_INPROC_SERVER, kShellLinkW,
                                reinterpret_cast<void**>(&shellLink))))
        throw std::runtime_error("no shell link object");
    IPersistFile* file = nullptr;
    shellLink->QueryInterface(kPersistFile, reinterpret_cast<void**>(&file));
    TLinkContents contents;
    if (file && SUCCEEDED(file->Load(link.c_str(), STGM_READ))) {
        wchar_t buffer[MAX_PATH * 4] = {};
        if (SUCCEEDED(shellLink->GetPath(buffer, MAX_PATH * 4, nullptr, SLGP_RAWPATH)))
            contents.Target = buffer;
        buffer[0] = 0;
        LPITEMIDLIST items = nullptr;
        // GetIDList can succeed and still yield no list, hence the separate null check. The list
        // belongs to the caller and is freed below, where null is harmless.
        if (SUCCEEDED(shellLink->GetIDList(&items)) && items && SHGetPathFromIDListW(items, buffer))
            contents.ItemTarget = buffer;
        CoTaskMemFree(items);
        buffer[0] = 0;
        if (SUCCEEDED(shellLink->GetWorkingDirectory(buffer, MAX_PATH * 4)))
            contents.WorkingDirectory = buffer;
    }
    if (file) file->Release();
    shellLink->Release();
    return contents;
}

// Returns at most 255 characters. The timeout keeps a hung window from blocking the test; the text
// is then empty.
std::wstring TextOf(void* window) {
    wchar_t text[256] = {};
    SendMessageTimeoutW(static_cast<HWND>(window), WM_GETTEXT, 256, reinterpret_cast<LPARAM>(text),
                        SMTO_ABORTIFHUNG, 2000, nullptr);
    return text;
}

// With an empty program, the first word of the arguments names the executable and the child
// inherits the current folder. Otherwise the program is quoted, so that spaces in its path
// survive, and it starts in its own folder.
TStartedProcess StartProcess(const std::filesystem::path& program, const std::wstring& arguments) {
    std::wstring commandLine = arguments;
    if (!program.empty())
        commandLine =
            L"\"" + program.wstring() + L"\"" + (arguments.empty() ? L"" : L" " + arguments);
    const std::wstring folder = program.parent_path().wstring();
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info{};
    TStartedProcess started;
    // Wine's CreateProcess now and then fails at once on a busy machine (seen
    // while its server set up a new prefix): a few tries, each failure told.
    for (int attempt = 1; attempt <= 3 && !started.Started; ++attempt) {
        // CreateProcessW may write into the command line, so it gets the string's mutable buffer.
        started.Started =
            CreateProcessW(program.empty() ? nullptr : program.c_str(), commandLine.data(), nullptr,
                           nullptr, FALSE, 0, nullptr, program.empty() ? nullptr : folder.c_str(),
                           &startup, &info) != FALSE;
        if (!started.Started) {
            std::fprintf(stderr, "CreateProcess failed (attempt %d, error %lu)\n", attempt,
                         GetLastError());
            Sleep(500);
        }
    }
    if (started.Started) {
        started.Process = info.hProcess;
        started.Thread = info.hThread;
        started.Id = info.dwProcessId;
    }
    return started;
}

void MovePointer(int x, int y) {
    INPUT input{};
    input.type = INPUT_MOUSE;
    // Absolute moves use a 0 to 65535 scale across the primary screen. On a width of 1920, x =
    // 1919 gives 65535 and x = 960 gives 32785.
    input.mi.dx = MulDiv(x, 65535, GetSystemMetrics(SM_CXSCREEN) - 1);
    input.mi.dy = MulDiv(y, 65535, GetSystemMetrics(SM_CYSCREEN) - 1);
    input.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    SendInput(1, &input, sizeof(input));
}

void ClickAt(int x, int y, bool right) {
    MovePointer(x, y);
    INPUT inputs[2] = {};
    inputs[0].type = inputs[1].type = INPUT_MOUSE;
    inputs[0].mi.dwFlags = right ? MOUSEEVENTF_RIGHTDOWN : MOUSEEVENTF_LEFTDOWN;
    inputs[1].mi.dwFlags = right ? MOUSEEVENTF_RIGHTUP : MOUSEEVENTF_LEFTUP;
    // The button events carry no position and act where the pointer is, hence the move first.
    // Sending both in one call keeps other input from slipping between press and release.
    SendInput(2, inputs, sizeof(INPUT));
}

void TrayIconPosition(long& x, long& y) {
    HWND tray = FindWindowW(L"Shell_TrayWnd", nullptr);
    RECT rect{};
    GetWindowRect(tray, &rect);
    const int iconWidth = GetSystemMetrics(SM_CXSMICON) + 4;
    // Aims at the middle of the rightmost icon slot. With 16-pixel small icons a slot is 20 wide,
    // so a right edge of 200 gives x = 190.
    x = rect.right - iconWidth / 2;
    y = (rect.top + rect.bottom) / 2;
}

bool MoveXPointer(int x, int y) {
    // Wine learns of a warp from the X server's events; on a loaded machine
    // one can be missed, so the move is made again (three tries at most).
    for (int attempt = 0; attempt < 3; ++attempt) {
        // A retry first steps beside the point: a warp to where the X
        // pointer already is sends no event at all.
        const std::wstring step = attempt == 0 ? L""
                                               : L"mousemove " + std::to_wstring(x + 1) + L" " +
                                                     std::to_wstring(y + 1) + L" ";
        // For the point 100, 50 a retry runs "mousemove 101 51 mousemove 100 50". The empty
        // program makes StartProcess take xdotool's path from the command line.
        const TStartedProcess xdotool =
            StartProcess({}, L"Z:\\usr\\bin\\xdotool " + step + L"mousemove " + std::to_wstring(x) +
                                 L" " + std::to_wstring(y));
        if (!xdotool.Started) return false;
        WaitForSingleObject(xdotool.Process, 10000);
        CloseHandle(xdotool.Thread);
        CloseHandle(xdotool.Process);
        if (WaitFor(
                [x, y] {
                    POINT cursor{};
                    return GetCursorPos(&cursor) && cursor.x == x && cursor.y == y;
                },
                std::chrono::seconds(5)))
            return true;
    }
    return false;
}

namespace {
// A hook procedure gets no user pointer, so the active recorder is reached through this global.
// Only one recorder may exist at a time.
TKeyRecorder* gRecorder = nullptr;

LRESULT CALLBACK RecordKey(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HC_ACTION && gRecorder) {
        const auto* key = reinterpret_cast<const KBDLLHOOKSTRUCT*>(lParam);
        // With Alt held, a press arrives as WM_SYSKEYDOWN, so both messages count as down and the
        // rest as up.
        gRecorder->Keys.emplace_back(key->vkCode, wParam == WM_KEYDOWN || wParam == WM_SYSKEYDOWN);
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}
}  // namespace

TKeyRecorder::TKeyRecorder() {
    // Set before the hook goes in, so the first key event already finds its recorder.
    gRecorder = this;
    FHook = SetWindowsHookExW(WH_KEYBOARD_LL, RecordKey, GetModuleHandleW(nullptr), 0);
}

TKeyRecorder::~TKeyRecorder() {
    if (FHook) UnhookWindowsHookEx(static_cast<HHOOK>(FHook));
    gRecorder = nullptr;
}

namespace {
// Windows calls the newest hook first, so returning without CallNextHookEx cuts off mouse hooks
// installed earlier. Negative codes must be passed on unhandled.
LRESULT CALLBACK SwallowMouseEvent(int code, WPARAM wParam, LPARAM lParam) {
    if (code < 0) return CallNextHookEx(nullptr, code, wParam, lParam);
    return 0;  // the event goes on to the system, but no later hook sees it
}
}  // namespace

TSwallowingMouseHook::TSwallowingMouseHook() {
    FHook = SetWindowsHookExW(WH_MOUSE_LL, SwallowMouseEvent, GetModuleHandleW(nullptr), 0);
}

TSwallowingMouseHook::~TSwallowingMouseHook() {
    if (FHook) UnhookWindowsHookEx(static_cast<HHOOK>(FHook));
}

}  // namespace zest::win::test
