/*
 * Turns Windows session notices into lock and unlock callbacks: the window procedure finds its
 * owner through the window's user data and hands it the notice's reason, and the owner calls the
 * subscriber only when the locked state flips.
 */
#include "win32/WinSessionLock.h"

// clang-format off
#include "win32/WinHandles.h"
#include <wtsapi32.h>
// clang-format on

namespace zest::win {

namespace {

constexpr const wchar_t* SESSION_LOCK_CLASS = L"ZestwatchSessionLock";

LRESULT CALLBACK SessionLockWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Stores the owner, then still falls through to DefWindowProcW, whose TRUE result lets window
    // creation go on.
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(window, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    } else if (message == WM_WTSSESSION_CHANGE) {
        if (auto* owner =
                reinterpret_cast<TWinSessionLock*>(GetWindowLongPtrW(window, GWLP_USERDATA)))
            owner->SessionChanged(wParam);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

// Must run on the thread that called Subscribe, since DestroyWindow fails on any other.
TWinSessionLock::~TWinSessionLock() {
    if (!FWindow) return;
    const HWND window = static_cast<HWND>(FWindow);
    WTSUnRegisterSessionNotification(window);
    DestroyWindow(window);
}

void TWinSessionLock::Subscribe(std::function<void(bool locked)> changed) {
    // A later call only swaps the callback; window and lock state stay, and the current state is
    // not reported.
    FChanged = std::move(changed);
    if (FWindow) return;
    const HWND window =
        MakeWindow(SESSION_LOCK_CLASS, SessionLockWindowProc, 0, 0, HWND_MESSAGE, this, L"");
    if (!window) return;
    FWindow = window;
    // Without the registration (the terminal service not running) the
    // window gets no notices and the session counts as never locked.
    WTSRegisterSessionNotification(window, NOTIFY_FOR_THIS_SESSION);
}

void TWinSessionLock::SessionChanged(unsigned long long reason) {
    if (reason != WTS_SESSION_LOCK && reason != WTS_SESSION_UNLOCK) return;
    const bool locked = reason == WTS_SESSION_LOCK;
    // Drops repeats: an unlock arriving first matches the initial false and calls nobody.
    if (locked == FLocked) return;
    FLocked = locked;
    if (FChanged) FChanged(locked);
}

}  // namespace zest::win
