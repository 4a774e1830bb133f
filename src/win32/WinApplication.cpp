#include "win32/WinApplication.h"

namespace zest::win {

void TWinApplication::QueueAsyncCall(std::function<void(intptr_t)> call, intptr_t data) {
    {
        std::lock_guard lock(QueueMutex);
        Queue.emplace_back(std::move(call), data);
    }
    // One posted message per call: the loop (or a modal box's nested
    // loop) serves them in the order they were queued.
    PostMessageW(Window, WM_ASYNC_CALL, 0, 0);
}

void TWinApplication::Terminate() {
    FTerminated = true;
    // Wakes a loop that is waiting for a message.
    PostMessageW(Window, WM_NULL, 0, 0);
}

void TWinApplication::RunOneQueued() {
    std::unique_lock lock(QueueMutex);
    if (Queue.empty()) return;
    auto [call, data] = std::move(Queue.front());
    Queue.pop_front();
    lock.unlock();
    RunReported(*Dialogs, [&] { call(data); });
}

int64_t TWinClock::NowMs() const { return static_cast<int64_t>(GetTickCount64()); }

}  // namespace zest::win
