#include "win32/WinControlChannel.h"

#include <algorithm>

#include "win32/WinApi.h"

namespace zest::win {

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

}  // namespace zest::win
