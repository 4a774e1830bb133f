#include "win32/WinMouseHook.h"

#include <stdexcept>
#include <system_error>
#include <thread>

#include "core/Rect.h"
#include "win32/WinApi.h"

namespace zest::win {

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

TPoint PrimaryCornerFramePoint(TCorner corner, const TPoint& screen) {
    if (corner == TCorner::TopLeft) return screen;
    const TRect primary{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    return CornerFramePoint(corner, primary, screen);
}

// The hook thread: its message loop serves the hook's calls and the
// watchdog's timer. Everything but the start handshake is touched on this
// thread only.
struct THookThread {
    IMouseHookSink* Sink = nullptr;
    uint32_t WatchdogInterval = 1000;
    std::atomic<int>* Reinstalls = nullptr;
    const std::atomic<TCorner>* Corner = nullptr;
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
    const intptr_t result = self->Sink->MouseHookProc(
        code, static_cast<uint32_t>(wParam),
        PrimaryCornerFramePoint(self->Corner->load(), {record->pt.x, record->pt.y}));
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
    thread->Corner = &FCorner;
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

}  // namespace zest::win
