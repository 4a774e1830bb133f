// Drives a test world's focus timer on its fake clock: each tick is delivered
// when the core asked Timer1 for it (or when the 250 ms period gives it, if it
// asked for nothing), as the frontend's timer would.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/TestWorld.h"

namespace zest::test {

struct TTickDriver {
    explicit TTickDriver(TTestWorld& world) : W(world) {}

    TTestWorld& W;
    // The clock's reading at each tick delivered, and the captions then.
    std::vector<int64_t> TickTimes;
    std::vector<std::string> Captions;

    void NextTick() {
        TMainFakes& ui = W.MainUi;
        ASSERT_TRUE(ui.Timer1.Enabled());
        const int64_t delay = ui.Timer1.NextTickMs.value_or(250);
        ui.Timer1.NextTickMs.reset();
        ui.Clock.AdvanceMs(delay);
        TickTimes.push_back(ui.Clock.Ms);
        W.Main.OnTickHandler();
        Captions.push_back(ui.StartButton.Caption());
        ui.Application.RunQueued();
    }

    // Ticks as asked until `ms` from now, with the clock there at the end;
    // with the timer off the time simply passes.
    void RunFor(int64_t ms) {
        TMainFakes& ui = W.MainUi;
        const int64_t end = ui.Clock.Ms + ms;
        while (ui.Timer1.Enabled() && ui.Clock.Ms + ui.Timer1.NextTickMs.value_or(250) <= end)
            NextTick();
        ui.Clock.Ms = end;
    }

    // Ticks as asked until the cycle number moves on or the timer goes off.
    void RunToThePhasesEnd() {
        const int32_t cycle = W.Globals.CycleNumber;
        while (W.MainUi.Timer1.Enabled() && W.Globals.CycleNumber == cycle) NextTick();
    }
};

}  // namespace zest::test
