// Simulated time for the hot corner's workers.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <list>
#include <mutex>
#include <vector>

#include "core/WaitClock.h"

namespace zest::test {

// Time stands still until the test moves it on with Advance, which wakes at
// once every wait whose deadline it reaches. Thread-safe: workers wait and
// sleep on it while the test thread advances it and waits for them.
//
// A sleep passes at once: SleepFor moves the clock on by its length (nobody
// else can be owed that time) and returns, so a chord's gaps cost nothing.
//
// The mutexes and condition variables of the waits must outlive an Advance
// or a WaitForWaiters that runs at the same time as those waits.
class FakeWaitClock : public IWaitClock {
public:
    // Runs on the sleeping thread at the start of each SleepFor, outside the
    // lock. Set before the clock is used.
    std::function<void(std::chrono::milliseconds)> OnSleep;

    TTimePoint Now() const override {
        std::lock_guard guard(FMutex);
        return FNow;
    }

    void WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& changed,
                   TTimePoint deadline) override {
        std::list<TWaiter>::iterator entry;
        {
            std::lock_guard guard(FMutex);
            if (FNow >= deadline) return;
            entry = FWaiters.insert(FWaiters.end(), TWaiter{lock.mutex(), &changed, deadline});
            FChanged.notify_all();
        }
        // The caller's mutex is held from the registration until the wait
        // has begun: an Advance that takes it first cannot be missed.
        changed.wait(lock);
        std::lock_guard guard(FMutex);
        FWaiters.erase(entry);
        FChanged.notify_all();
    }

    void SleepFor(std::chrono::milliseconds duration) override {
        if (OnSleep) OnSleep(duration);
        Advance(duration);
    }

    // Moves the time on and wakes the waits that are due (each through its
    // own mutex, so that the wake-up cannot come before the wait).
    void Advance(std::chrono::milliseconds duration) {
        std::vector<TWaiter> due;
        {
            std::lock_guard guard(FMutex);
            FNow += duration;
            for (const TWaiter& waiter : FWaiters)
                if (waiter.Deadline <= FNow) due.push_back(waiter);
        }
        for (const TWaiter& waiter : due) {
            std::lock_guard wake(*waiter.Mutex);
            waiter.Changed->notify_all();
        }
    }

    // Waits (up to `timeout` of real time) until at least `count` threads
    // wait for a moment still to come, and each of them has let go of its
    // mutex: a notify under that mutex, or one sent when the mutex is free,
    // now reaches them. False on timeout.
    bool WaitForWaiters(std::size_t count,
                        std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        std::vector<std::mutex*> mutexes;
        {
            std::unique_lock guard(FMutex);
            if (!FChanged.wait_for(guard, timeout, [&] { return Pending() >= count; }))
                return false;
            for (const TWaiter& waiter : FWaiters)
                if (waiter.Deadline > FNow) mutexes.push_back(waiter.Mutex);
        }
        for (std::mutex* mutex : mutexes) std::lock_guard handshake(*mutex);
        return true;
    }

private:
    struct TWaiter {
        std::mutex* Mutex;
        std::condition_variable* Changed;
        TTimePoint Deadline;
    };

    // Under FMutex.
    std::size_t Pending() const {
        std::size_t pending = 0;
        for (const TWaiter& waiter : FWaiters) pending += waiter.Deadline > FNow;
        return pending;
    }

    mutable std::mutex FMutex;
    std::condition_variable FChanged;
    TTimePoint FNow{std::chrono::hours(1)};
    std::list<TWaiter> FWaiters;
};

}  // namespace zest::test
