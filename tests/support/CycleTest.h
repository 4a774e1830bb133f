// The ground of the tests that run the focus cycle through the handlers the
// frontends call.
#pragma once

#include <gtest/gtest.h>

#include "support/TestWorld.h"

namespace zest::test {

// The program started (the instance check first when asked, as main does),
// with phases of 25, 5 and 15 minutes and no box left from its start.
struct TCycleTest : ::testing::Test {
    TTestWorld W;
    TMainZestwatch& Main = W.Main;
    TMainFakes& Ui = W.MainUi;

    explicit TCycleTest(bool instanceCheck = false) {
        if (instanceCheck) {
            EXPECT_FALSE(Main.UniqueInstanceCheck());
        }
        Main.FormCreate();
        W.Globals.FocusTime = 25;
        W.Globals.ShortBreak = 5;
        W.Globals.LongBreak = 15;
        Ui.Dialogs.Boxes.clear();
    }

    // A click, then the loop serves the queue.
    void Start() {
        Main.ResetCycleClick();
        Ui.Application.RunQueued();
    }
};

}  // namespace zest::test
