// The hook procedure's per-event cost on the paths that every mouse event of
// the desktop takes: moves outside the corner with no trigger pending, and
// moves inside the corner once the visit is spent. Both must allocate
// nothing; a counting operator new checks that.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <stdexcept>

#include "core/HotCorner.h"
#include "core/ZestGlobals.h"

namespace {

std::atomic<long> Allocations{0};

}  // namespace

void* operator new(std::size_t size) {
    Allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace zest;

// Ports that do nothing, so that the figures are the hook's own cost (the
// test fakes record what passes through them and lock).
struct TNullHook : IMouseHook {
    THookHandle SetHook(IMouseHookSink&) override { return 1; }
    void Unhook(THookHandle) override {}
    intptr_t CallNextHook(THookHandle, int, uint32_t, const TPoint&) override { return 0; }
};
struct TNullKeys : IKeyInput {
    void Press(uint8_t) override {}
    void Release(uint8_t) override {}
};
struct TIdleInput : IInputState {
    bool ButtonHeld(uint8_t) override { return false; }
    bool GetKeyboardState(uint8_t table[256]) override {
        for (int i = 0; i < 256; ++i) table[i] = 0;
        return true;
    }
    bool GetCursorPos(TPoint& point) override {
        point = {0, 0};
        return true;
    }
};

struct TBench {
    TZestGlobals Globals;
    TNullHook Hook;
    TNullKeys Keys;
    TIdleInput Input;
    THotCorner Corner{Globals, Hook, Keys, Input};
    TBench() {
        Globals.WinKey = VK_LWIN;
        Corner.SetUp(20);
        Corner.InstallHook();
    }
};

// Runs `move(i)` per iteration and reports ns per event (the benchmark's own
// time) and allocations per event, which must be 0.
template <typename Move>
void RunEvents(benchmark::State& state, Move move) {
    const long before = Allocations.load();
    int i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(move(i++));
    const long allocated = Allocations.load() - before;
    state.counters["allocs/event"] = benchmark::Counter(static_cast<double>(allocated) /
                                                        static_cast<double>(state.iterations()));
    if (allocated != 0) state.SkipWithError("the hook allocated on its per-event path");
}

void BM_MoveOutsideIdle(benchmark::State& state) {
    TBench b;
    RunEvents(state, [&](int i) {
        return b.Corner.MouseHookProc(0, WM_MOUSEMOVE, {500 + (i & 63), 300 + (i & 31)});
    });
}
BENCHMARK(BM_MoveOutsideIdle);

void BM_MoveInsideSpent(benchmark::State& state) {
    TBench b;
    // The visit's worker runs at once and is done: the visit is spent.
    b.Globals.HotCornerDelay = 0;
    b.Corner.SetThreadStarter([](std::function<void()> body) { body(); });
    b.Corner.MouseHookProc(0, WM_MOUSEMOVE, {1, 1});
    if (!b.Corner.HotCornerThread || b.Corner.RunningWorkers() != 0) {
        state.SkipWithError("the visit is not spent");
        return;
    }
    RunEvents(state, [&](int i) {
        return b.Corner.MouseHookProc(0, WM_MOUSEMOVE, {i & 15, (i >> 4) & 15});
    });
}
BENCHMARK(BM_MoveInsideSpent);

void BM_OtherMessagesInsideIdle(benchmark::State& state) {
    TBench b;
    RunEvents(state, [&](int i) { return b.Corner.MouseHookProc(0, 0x0201, {i & 15, 3}); });
}
BENCHMARK(BM_OtherMessagesInsideIdle);

// For comparison (allocates and starts a thread, by design): entering the
// corner starts a worker, leaving cancels it.
void BM_EnterAndLeave(benchmark::State& state) {
    TBench b;
    b.Globals.HotCornerDelay = 3000;
    const long before = Allocations.load();
    for (auto _ : state) {
        b.Corner.MouseHookProc(0, WM_MOUSEMOVE, {1, 1});
        b.Corner.MouseHookProc(0, WM_MOUSEMOVE, {500, 500});
    }
    // Also shows that the allocation count above is live.
    state.counters["allocs/visit"] = benchmark::Counter(
        static_cast<double>(Allocations.load() - before) / static_cast<double>(state.iterations()));
    b.Corner.Shutdown();
}
BENCHMARK(BM_EnterAndLeave)->Iterations(2000);

}  // namespace

BENCHMARK_MAIN();
