// Whether the workstation is locked, from the session's change notices.
#pragma once

#include <functional>

#include "ports/System.h"

namespace zest::win {

// A message-only window of its own, made on the thread that calls Subscribe
// and served by that thread's message loop, is registered for the session's
// WM_WTSSESSION_CHANGE; WTS_SESSION_LOCK and WTS_SESSION_UNLOCK become the
// subscriber's changes. A session already locked at Subscribe counts as
// unlocked until its next lock (the program starts at log-on, unlocked).
class TWinSessionLock : public ISessionLock {
public:
    TWinSessionLock() = default;
    ~TWinSessionLock() override;
    TWinSessionLock(const TWinSessionLock&) = delete;
    TWinSessionLock& operator=(const TWinSessionLock&) = delete;

    void Subscribe(std::function<void(bool locked)> changed) override;
    // What the window does with one session change notice.
    void SessionChanged(unsigned long long reason);

private:
    std::function<void(bool)> FChanged;
    bool FLocked = false;
    void* FWindow = nullptr;
};

}  // namespace zest::win
