// The time that the hot corner's worker waits on: its dwell and the gaps of
// the chord.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace zest {

// A clock a thread can wait on. Thread-safe: every call may come from any
// thread, and several threads may wait at once. The implementation outlives
// every object that waits on it.
class IWaitClock {
public:
    using TTimePoint = std::chrono::steady_clock::time_point;

    virtual ~IWaitClock() = default;
    // Moves only forward.
    virtual TTimePoint Now() const = 0;
    // Called by the waiting thread with `lock` held on the mutex that guards
    // what the waiter looks at; releases it while waiting, as
    // condition_variable::wait_until does. Returns with `lock` held when
    // `deadline` has come, when `changed` has been notified by a thread that
    // took the mutex first, or spuriously: the caller looks again at its
    // state and at Now(). The mutex and `changed` outlive the wait.
    virtual void WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& changed,
                           TTimePoint deadline) = 0;
    // Blocks the calling thread for `duration`; nothing ends it early.
    virtual void SleepFor(std::chrono::milliseconds duration) = 0;
};

// std::chrono::steady_clock and the condition variable's own timed wait.
class TSteadyWaitClock : public IWaitClock {
public:
    TTimePoint Now() const override;
    void WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& changed,
                   TTimePoint deadline) override;
    void SleepFor(std::chrono::milliseconds duration) override;
};

// The one steady clock of the process (stateless, never destroyed before the
// workers that use it).
IWaitClock& SteadyWaitClock();

}  // namespace zest
