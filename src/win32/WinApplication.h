// The Win32 application object (the asynchronous call queue and the end of
// the loop) and the clock. GUI thread only.
#pragma once

#include <deque>
#include <functional>
#include <mutex>
#include <utility>

#include "core/Application.h"
#include "win32/WinApi.h"

namespace zest::win {

// Posted to the application's window once per queued call.
constexpr UINT WM_ASYNC_CALL = WM_APP + 2;

class TWinApplication : public IApplication {
public:
    HWND Window = nullptr;  // receives WM_ASYNC_CALL
    IDialogs* Dialogs = nullptr;
    // Filled from any thread (the hot corner's workers queue notices), served
    // on the GUI thread.
    std::mutex QueueMutex;
    std::deque<std::pair<std::function<void(intptr_t)>, intptr_t>> Queue;
    bool FTerminated = false;

    void QueueAsyncCall(std::function<void(intptr_t)> call, intptr_t data) override;
    void Terminate() override;
    bool Terminated() const override { return FTerminated; }
    // The window's answer to WM_ASYNC_CALL: the oldest queued call, with a
    // failure reported.
    void RunOneQueued();
};

// Counts on through sleep and hibernation; steps of 10 to 16 ms.
class TWinClock : public IClock {
public:
    int64_t NowMs() const override;
};

}  // namespace zest::win
