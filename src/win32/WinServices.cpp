#include "win32/WinServices.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

#include "win32/WinCom.h"
#include "win32/WinText.h"

namespace zest::win {

namespace {

std::string Quoted(const std::filesystem::path& path) {
    return "\"" + Narrow(path.wstring()) + "\"";
}

// Owns a kernel handle.
struct THandle {
    HANDLE Value;
    explicit THandle(HANDLE value) : Value(value) {}
    ~THandle() {
        if (Value != INVALID_HANDLE_VALUE && Value) CloseHandle(Value);
    }
    THandle(const THandle&) = delete;
    THandle& operator=(const THandle&) = delete;
    bool Valid() const { return Value != INVALID_HANDLE_VALUE && Value; }
};

template <typename T>
struct TComPtr {
    T* Value = nullptr;
    ~TComPtr() {
        if (Value) Value->Release();
    }
    T* operator->() const { return Value; }
};

}  // namespace

std::optional<std::filesystem::path> KnownFolder(REFKNOWNFOLDERID id) {
    std::optional<std::filesystem::path> folder;
    wchar_t* path = nullptr;
    if (SUCCEEDED(SHGetKnownFolderPath(id, 0, nullptr, &path)) && path && *path)
        folder = std::filesystem::path(path);
    CoTaskMemFree(path);
    return folder;
}

bool HookLooksDead(const THookActivity& activity, uint32_t quiet) {
    // Differences of wrapping ticks, read as signed.
    const auto since = [](uint32_t later, uint32_t earlier) {
        return static_cast<int32_t>(later - earlier);
    };
    const bool inputSinceLastEvent = since(activity.LastInputTick, activity.LastEventTick) > 0;
    const bool quietForAWhile =
        since(activity.Now, activity.LastEventTick) >= static_cast<int32_t>(quiet);
    const bool pointerMoved = activity.Cursor.X != activity.LastEventPoint.X ||
                              activity.Cursor.Y != activity.LastEventPoint.Y;
    return inputSinceLastEvent && quietForAWhile && pointerMoved;
}

// The hook thread: its message loop serves the hook's calls and the
// watchdog's timer. Everything but the start handshake is touched on this
// thread only.
struct THookThread {
    IMouseHookSink* Sink = nullptr;
    uint32_t WatchdogInterval = 1000;
    std::atomic<int>* Reinstalls = nullptr;
    HANDLE Ready = nullptr;  // set once Installed and Id are written
    bool Installed = false;
    DWORD Id = 0;
    std::thread Thread;

    HHOOK Hook = nullptr;
    LPARAM CurrentRecord = 0;  // the event being handed to the sink, 0 between events
    THookActivity Activity;

    void Run();
    bool Install();
    void Watch();
};

namespace {

// How long the hook must have seen nothing before the watchdog judges it: an
// event on its way to a live hook is handed over within milliseconds.
constexpr uint32_t kWatchdogQuiet = 500;

// The hook thread's own record: the system calls a low-level hook procedure
// on the thread that installed it, inside that thread's message loop.
thread_local THookThread* tHookThread = nullptr;

LRESULT CALLBACK MouseHookTrampoline(int code, WPARAM wParam, LPARAM lParam) {
    THookThread* self = tHookThread;
    if (code < 0 || !self || !lParam) return CallNextHookEx(nullptr, code, wParam, lParam);
    const auto* record = reinterpret_cast<const MSLLHOOKSTRUCT*>(lParam);
    self->Activity.LastEventTick = GetTickCount();
    self->Activity.LastEventPoint = {record->pt.x, record->pt.y};
    const LPARAM outer = self->CurrentRecord;
    self->CurrentRecord = lParam;
    const intptr_t result = self->Sink->MouseHookProc(code, static_cast<uint32_t>(wParam),
                                                      {record->pt.x, record->pt.y});
    self->CurrentRecord = outer;
    return result;
}

TPoint CursorNow() {
    POINT p{};
    ::GetCursorPos(&p);
    return {p.x, p.y};
}

}  // namespace

void THookThread::Run() {
    MSG message;
    // Makes this thread's message queue, so that the quit message can be
    // posted as soon as Ready is set.
    PeekMessageW(&message, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_ABOVE_NORMAL);
    tHookThread = this;
    Id = GetCurrentThreadId();
    Installed = Install();
    SetEvent(Ready);
    if (!Installed) return;
    const UINT_PTR timer = SetTimer(nullptr, 0, WatchdogInterval, nullptr);
    // The thread has no windows: its messages are the timer's and the quit.
    while (GetMessageW(&message, nullptr, 0, 0) > 0)
        if (message.message == WM_TIMER && message.wParam == timer) Watch();
    KillTimer(nullptr, timer);
    UnhookWindowsHookEx(Hook);
    tHookThread = nullptr;
}

// Installs the hook, or a fresh one in place of the current: the new one is
// in place before the old goes, and neither can be called in between (calls
// arrive only through this thread's message loop).
bool THookThread::Install() {
    HHOOK hook = SetWindowsHookExW(WH_MOUSE_LL, MouseHookTrampoline, GetModuleHandleW(nullptr), 0);
    if (!hook) return false;
    if (Hook) UnhookWindowsHookEx(Hook);
    Hook = hook;
    Activity.LastEventTick = GetTickCount();
    Activity.LastEventPoint = CursorNow();
    return true;
}

void THookThread::Watch() {
    LASTINPUTINFO input{};
    input.cbSize = sizeof(input);
    if (!GetLastInputInfo(&input)) return;
    Activity.LastInputTick = input.dwTime;
    Activity.Cursor = CursorNow();
    Activity.Now = GetTickCount();
    if (HookLooksDead(Activity, kWatchdogQuiet) && Install()) Reinstalls->fetch_add(1);
}

TWinMouseHook::TWinMouseHook() = default;

TWinMouseHook::~TWinMouseHook() { Stop(); }

THookHandle TWinMouseHook::SetHook(IMouseHookSink& sink) {
    Stop();
    auto thread = std::make_unique<THookThread>();
    thread->Sink = &sink;
    thread->WatchdogInterval = FWatchdogInterval;
    thread->Reinstalls = &FReinstalls;
    thread->Ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!thread->Ready) return 0;
    try {
        thread->Thread = std::thread([self = thread.get()] { self->Run(); });
    } catch (const std::system_error&) {
        CloseHandle(thread->Ready);
        return 0;
    }
    WaitForSingleObject(thread->Ready, INFINITE);
    FThread = thread.release();
    if (!FThread->Installed) {
        Stop();
        return 0;
    }
    FHandle = FNextHandle++;
    return FHandle;
}

void TWinMouseHook::Unhook(THookHandle hook) {
    if (hook != 0 && hook == FHandle) Stop();
}

void TWinMouseHook::Stop() {
    FHandle = 0;
    if (!FThread) return;
    if (FThread->Installed) {
        // The queue exists from the start; a full one drains.
        while (!PostThreadMessageW(FThread->Id, WM_QUIT, 0, 0)) Sleep(1);
    }
    FThread->Thread.join();
    CloseHandle(FThread->Ready);
    delete FThread;
    FThread = nullptr;
}

intptr_t TWinMouseHook::CallNextHook(THookHandle, int code, uint32_t message, const TPoint&) {
    THookThread* self = tHookThread;
    if (!self || !self->CurrentRecord) return 0;  // no event is being handed over
    return CallNextHookEx(self->Hook, code, message, self->CurrentRecord);
}

namespace {
void SendKey(uint8_t virtualKey, DWORD flags) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = virtualKey;
    input.ki.wScan = 0;
    input.ki.dwFlags = flags;
    input.ki.time = 0;
    SendInput(1, &input, sizeof(input));
}
}  // namespace

void TWinKeyInput::Press(uint8_t virtualKey) { SendKey(virtualKey, 0); }
void TWinKeyInput::Release(uint8_t virtualKey) { SendKey(virtualKey, KEYEVENTF_KEYUP); }

bool TWinInputState::ButtonHeld(uint8_t virtualKey) {
    int key = virtualKey;
    // GetAsyncKeyState reports the physical buttons; follow a swapped mouse.
    if (GetSystemMetrics(SM_SWAPBUTTON)) {
        if (virtualKey == VK_LBUTTON)
            key = VK_RBUTTON;
        else if (virtualKey == VK_RBUTTON)
            key = VK_LBUTTON;
    }
    return (GetAsyncKeyState(key) & 0x8000) != 0;
}

bool TWinInputState::GetKeyboardState(uint8_t table[256]) {
    for (int key = 0; key < 256; ++key) table[key] = (GetAsyncKeyState(key) & 0x8000) ? 0x80 : 0;
    return true;
}

bool TWinInputState::GetCursorPos(TPoint& point) {
    POINT p{};
    if (!::GetCursorPos(&p)) return false;
    point = {p.x, p.y};
    return true;
}

namespace {
// A desktop's name; empty when it cannot be read.
std::wstring DesktopName(HDESK desktop) {
    wchar_t name[256] = {};
    DWORD needed = 0;
    if (!desktop || !GetUserObjectInformationW(desktop, UOI_NAME, name, sizeof(name), &needed))
        return {};
    return name;
}
}  // namespace

bool TWinInputState::MaySendKeys() {
    // Opening the input desktop is refused while it is a secure desktop.
    HDESK input = OpenInputDesktop(0, FALSE, DESKTOP_READOBJECTS);
    if (!input) return false;
    const std::wstring inputName = DesktopName(input);
    CloseDesktop(input);
    // The calling thread's desktop is the program's (a thread's handle, not
    // to be closed).
    const std::wstring ownName = DesktopName(GetThreadDesktop(GetCurrentThreadId()));
    return !inputName.empty() && _wcsicmp(inputName.c_str(), ownName.c_str()) == 0;
}

uint32_t TWinExecutionState::SetThreadExecutionState(uint32_t flags) {
    return ::SetThreadExecutionState(flags);
}

void TWinProcess::SetBelowNormalPriority() {
    SetPriorityClass(GetCurrentProcess(), BELOW_NORMAL_PRIORITY_CLASS);
}

std::filesystem::path TWinProcess::ExecutablePath() const {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) return {};
        if (length < buffer.size()) {
            buffer.resize(length);
            return std::filesystem::path(buffer);
        }
        buffer.resize(buffer.size() * 2);
    }
}

std::optional<std::filesystem::path> TWinFolders::LocalAppDataFolder() const {
    return KnownFolder(kFolderLocalAppData);
}

std::optional<std::filesystem::path> TWinFolders::StartupFolder() const {
    return KnownFolder(kFolderStartup);
}

bool TWinFileSystem::DirectoryExists(const std::filesystem::path& path) const {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

void TWinFileSystem::CreateDirectory(const std::filesystem::path& path) {
    std::filesystem::path level;
    for (const std::filesystem::path& part : path) {
        level /= part;
        // A drive ("C:") or the root is there already.
        if (!level.has_relative_path()) continue;
        if (!DirectoryExists(level)) CreateDirectoryW(level.c_str(), nullptr);
    }
}

TFileInfo TWinFileSystem::Examine(const std::filesystem::path& path) const {
    TFileInfo info;
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return info;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        info.Kind = TFileInfo::TKind::Other;
        info.What = "a folder";
        return info;
    }
    info.Kind = TFileInfo::TKind::Regular;
    info.Size = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    info.OwnerWritable = !(data.dwFileAttributes & FILE_ATTRIBUTE_READONLY);
    return info;
}

bool TWinFileSystem::FileExists(const std::filesystem::path& path) const {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::string TWinFileSystem::ReadFile(const std::filesystem::path& path) const {
    THandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                             nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    auto fail = [&path](DWORD error) {
        return std::runtime_error("Cannot read the file " + Quoted(path) + ": " +
                                  SystemMessage(error));
    };
    if (!file.Valid()) throw fail(GetLastError());
    std::string data;
    char buffer[16384];
    for (;;) {
        DWORD read = 0;
        if (!::ReadFile(file.Value, buffer, sizeof(buffer), &read, nullptr))
            throw fail(GetLastError());
        if (read == 0) break;
        data.append(buffer, read);
    }
    return data;
}

namespace {
// Writes a new file through to the disk; returns 0 or the error. The file is
// closed on return (the error taken before), so that it can be deleted.
DWORD WriteThrough(const std::filesystem::path& path, const std::string& data) {
    THandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL | FILE_FLAG_WRITE_THROUGH, nullptr));
    if (!file.Valid()) return GetLastError();
    size_t offset = 0;
    while (offset < data.size()) {
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(data.size() - offset, 1u << 20));
        DWORD written = 0;
        if (!::WriteFile(file.Value, data.data() + offset, chunk, &written, nullptr) ||
            written == 0)
            return GetLastError();
        offset += written;
    }
    if (!FlushFileBuffers(file.Value)) return GetLastError();
    return ERROR_SUCCESS;
}
}  // namespace

namespace {
// Left-over temporaries of earlier writes of `path` ("<name>.<process id>.tmp",
// as WriteFileAtomic names them) that nobody has written for 30 s (another
// process may be writing a fresh one).
void RemoveLeftOverTemporaries(const std::filesystem::path& path) {
    const std::wstring prefix = path.filename().wstring() + L".";
    std::filesystem::path pattern = path;
    pattern += L".*.tmp";
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileW(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    const auto ticks = [](const FILETIME& t) {
        return (static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
    };
    constexpr uint64_t kQuietTicks = 30ull * 10000000ull;  // 100 ns units
    do {
        const std::wstring name = found.cFileName;
        const size_t digitsEnd = name.size() - 4;  // before ".tmp"
        if (name.size() <= prefix.size() + 4 || name.compare(0, prefix.size(), prefix) != 0 ||
            !std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()),
                         name.begin() + static_cast<std::ptrdiff_t>(digitsEnd),
                         [](wchar_t c) { return c >= L'0' && c <= L'9'; }) ||
            (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
            ticks(found.ftLastWriteTime) + kQuietTicks > ticks(now))
            continue;
        DeleteFileW((path.parent_path() / name).c_str());
    } while (FindNextFileW(search, &found));
    FindClose(search);
}
}  // namespace

namespace {
bool Taken(DWORD error) { return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS; }
}  // namespace

bool TWinFileSystem::Replace(const std::filesystem::path& path, const std::string& data,
                             const std::optional<std::string>* expected) {
    if (DirectoryExists(path))
        throw std::runtime_error("Cannot write the file " + Quoted(path) +
                                 ": it is a folder, not a file.");
    RemoveLeftOverTemporaries(path);
    std::filesystem::path temporary = path;
    temporary += L"." + std::to_wstring(GetCurrentProcessId()) + L".tmp";
    auto fail = [&](DWORD error) {
        DeleteFileW(temporary.c_str());
        return std::runtime_error("Cannot write the file " + Quoted(path) + ": " +
                                  SystemMessage(error));
    };
    if (const DWORD error = WriteThrough(temporary, data)) throw fail(error);
    DWORD flags = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;
    if (expected && expected->has_value()) {
        // What the file holds now; a file that cannot be read has changed.
        std::optional<std::string> current;
        try {
            current = ReadFile(path);
        } catch (const std::runtime_error&) {
        }
        if (current != *expected) {
            DeleteFileW(temporary.c_str());
            return false;
        }
    } else if (expected) {
        // No file is expected: one made meanwhile must not be replaced.
        flags = MOVEFILE_WRITE_THROUGH;
    }
    if (!MoveFileExW(temporary.c_str(), path.c_str(), flags)) {
        const DWORD error = GetLastError();
        if (expected && Taken(error)) {
            DeleteFileW(temporary.c_str());
            return false;
        }
        throw fail(error);
    }
    return true;
}

void TWinFileSystem::WriteFileAtomic(const std::filesystem::path& path, const std::string& data) {
    Replace(path, data, nullptr);
}

bool TWinFileSystem::WriteFileIfUnchanged(const std::filesystem::path& path,
                                          const std::string& data,
                                          const std::optional<std::string>& expected) {
    return Replace(path, data, &expected);
}

bool TWinFileSystem::RenameIfFree(const std::filesystem::path& path,
                                  const std::filesystem::path& newPath) {
    if (MoveFileExW(path.c_str(), newPath.c_str(), MOVEFILE_WRITE_THROUGH)) return true;
    const DWORD error = GetLastError();
    if (Taken(error)) return false;
    throw std::runtime_error("Cannot rename the file " + Quoted(path) + ": " +
                             SystemMessage(error));
}

void TWinFileSystem::DeleteFile(const std::filesystem::path& path) { DeleteFileW(path.c_str()); }

std::string TWinStartupEntry::FileName() const { return "Zestwatch.lnk"; }

namespace {

// A shell-link object and its file side.
struct TShellLink {
    TComPtr<IShellLinkW> Link;
    TComPtr<IPersistFile> File;
};

// Fills `shellLink` with fresh objects; throws naming `entry` when either
// cannot be had.
void MakeShellLink(const std::filesystem::path& entry, TShellLink& shellLink) {
    if (FAILED(CoCreateInstance(kShellLink, nullptr, CLSCTX_INPROC_SERVER, kShellLinkW,
                                reinterpret_cast<void**>(&shellLink.Link.Value))) ||
        !shellLink.Link.Value)
        throw std::runtime_error("Cannot create the shortcut object for " + Quoted(entry) + ".");
    if (FAILED(shellLink.Link->QueryInterface(kPersistFile,
                                              reinterpret_cast<void**>(&shellLink.File.Value))) ||
        !shellLink.File.Value)
        throw std::runtime_error("Cannot save the shortcut " + Quoted(entry) + ".");
}

}  // namespace

void TWinStartupEntry::Create(const std::filesystem::path& entry,
                              const std::filesystem::path& target,
                              const std::string& workingDirectory) {
    TShellLink shellLink;
    MakeShellLink(entry, shellLink);
    HRESULT result = shellLink.Link->SetPath(target.c_str());
    if (SUCCEEDED(result))
        result = shellLink.Link->SetWorkingDirectory(Widen(workingDirectory).c_str());
    if (SUCCEEDED(result)) result = shellLink.File->Save(entry.c_str(), FALSE);
    if (FAILED(result))
        throw std::runtime_error("Cannot write the shortcut " + Quoted(entry) + ": " +
                                 SystemMessage(static_cast<DWORD>(result)));
}

std::optional<std::filesystem::path> TWinStartupEntry::ReadTarget(
    const std::filesystem::path& entry) const {
    try {
        TShellLink shellLink;
        MakeShellLink(entry, shellLink);
        if (FAILED(shellLink.File->Load(entry.c_str(), STGM_READ))) return std::nullopt;
        wchar_t target[MAX_PATH + 1] = {};
        // The item list first: it is what the shell starts, and it keeps
        // names outside the code page (Wine stores the plain path in the
        // code page alone).
        PIDLIST_ABSOLUTE items = nullptr;
        if (SUCCEEDED(shellLink.Link->GetIDList(&items)) && items) {
            const bool found = SHGetPathFromIDListW(items, target) && target[0];
            CoTaskMemFree(items);
            if (found) return std::filesystem::path(target);
        }
        // The path as stored: environment strings are not expanded, and the
        // link is not resolved (which could search the disk).
        if (shellLink.Link->GetPath(target, MAX_PATH, nullptr, SLGP_RAWPATH) != S_OK || !target[0])
            return std::nullopt;
        return std::filesystem::path(target);
    } catch (const std::runtime_error&) {
        return std::nullopt;
    }
}

TWinInstanceLock::~TWinInstanceLock() {
    if (FMutex) CloseHandle(FMutex);
}

bool TWinInstanceLock::TryAcquire(const std::string& name) {
    return TryAcquireFullName(L"Local\\" + Widen(name));
}

bool TWinInstanceLock::TryAcquireFullName(const std::wstring& fullName) {
    HANDLE mutex = CreateMutexW(nullptr, FALSE, fullName.c_str());
    const DWORD error = GetLastError();
    if (!mutex)
        throw std::runtime_error(
            "Cannot check whether Zestwatch is already running: the single-instance name \"" +
            Narrow(fullName) + "\" can be neither taken nor checked (" + SystemMessage(error) +
            ").");
    if (error == ERROR_ALREADY_EXISTS) {
        CloseHandle(mutex);
        return false;
    }
    if (FMutex) CloseHandle(FMutex);
    FMutex = mutex;
    return true;
}

namespace {

const wchar_t* const CONTROL_CLASS = L"ZestwatchControl";
// WM_COPYDATA's dwData for "show the main window".
constexpr ULONG_PTR CONTROL_SHOW = 0x5A570001;

LRESULT CALLBACK ControlWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(window, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    if (message == WM_COPYDATA) {
        auto* channel =
            reinterpret_cast<TWinControlChannel*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        return channel && data && channel->Receive(reinterpret_cast<HWND>(wParam), data->dwData);
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

bool SessionOf(DWORD process, DWORD& session) { return ProcessIdToSessionId(process, &session); }

}  // namespace

TWinControlChannel::~TWinControlChannel() {
    if (FWindow) DestroyWindow(static_cast<HWND>(FWindow));
}

void TWinControlChannel::Offer(IControlRequests& requests) {
    FRequests = &requests;
    if (FWindow) return;
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = ControlWindowProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = CONTROL_CLASS;
    RegisterClassExW(&windowClass);
    // Top-level (not message-only), so that FindWindowEx in a later start
    // finds it; never shown.
    FWindow = CreateWindowExW(WS_EX_TOOLWINDOW, CONTROL_CLASS, L"Zestwatch", WS_POPUP, 0, 0, 0, 0,
                              nullptr, nullptr, windowClass.hInstance, this);
}

bool TWinControlChannel::Receive(void* sender, unsigned long long command) {
    if (!FRequests || command != CONTROL_SHOW) return false;
    // Only the session's own programs may ask: a window handle from another
    // session's process is refused.
    DWORD senderProcess = 0;
    DWORD senderSession = 0;
    DWORD ownSession = 0;
    if (!sender || !GetWindowThreadProcessId(static_cast<HWND>(sender), &senderProcess) ||
        !SessionOf(senderProcess, senderSession) || !SessionOf(GetCurrentProcessId(), ownSession) ||
        senderSession != ownSession)
        return false;
    FRequests->ShowRequested();
    return true;
}

TControlAnswer TWinControlChannel::AskToShow(int timeoutMs) {
    TControlAnswer answer;
    // The request names its sender by a window of this process: a
    // message-only window does (the receiver asks for its process).
    HWND sender = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
    const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(std::max(timeoutMs, 0));
    // An instance that holds the name but is still starting may not have
    // made its window yet: looked for again until the time is up.
    while (!answer.Answered) {
        HWND window = FindWindowExW(nullptr, nullptr, CONTROL_CLASS, nullptr);
        const ULONGLONG now = GetTickCount64();
        if (now >= deadline) break;
        if (window) {
            DWORD process = 0;
            GetWindowThreadProcessId(window, &process);
            answer.ProcessId = process;
            // The running instance may bring its window to the front.
            AllowSetForegroundWindow(process);
            COPYDATASTRUCT data{CONTROL_SHOW, 0, nullptr};
            DWORD_PTR served = 0;
            if (!SendMessageTimeoutW(window, WM_COPYDATA, reinterpret_cast<WPARAM>(sender),
                                     reinterpret_cast<LPARAM>(&data), SMTO_NORMAL,
                                     static_cast<UINT>(deadline - now), &served))
                break;  // no answer in time
            answer.Answered = served != 0;
            if (!answer.Answered) break;  // refused
        } else {
            Sleep(static_cast<DWORD>(std::min<ULONGLONG>(50, deadline - now)));
        }
    }
    if (sender) DestroyWindow(sender);
    return answer;
}

std::string TWinVersionResource::ReadString(const std::string& name) {
    return ReadFileString(TWinProcess().ExecutablePath(), name);
}

std::string TWinVersionResource::ReadFileString(const std::filesystem::path& file,
                                                const std::string& name) {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(file.c_str(), &ignored);
    std::vector<char> block(size);
    if (size == 0 || !GetFileVersionInfoW(file.c_str(), 0, size, block.data()))
        throw std::runtime_error("Cannot read the version information of " + Quoted(file) + ".");
    struct TTranslation {
        WORD Language;
        WORD CodePage;
    };
    TTranslation* translations = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation",
                        reinterpret_cast<void**>(&translations), &length) ||
        length < sizeof(TTranslation))
        return {};
    wchar_t key[64];
    swprintf(key, 64, L"\\StringFileInfo\\%04x%04x\\", translations->Language,
             translations->CodePage);
    const std::wstring query = key + Widen(name);
    wchar_t* value = nullptr;
    if (!VerQueryValueW(block.data(), query.c_str(), reinterpret_cast<void**>(&value), &length) ||
        !value || length == 0)
        return {};
    std::wstring text(value, length);
    while (!text.empty() && text.back() == L'\0') text.pop_back();
    return Narrow(text);
}

}  // namespace zest::win
