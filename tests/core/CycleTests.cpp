// The focus cycle driven through the handlers the frontends call, on a fake
// clock and a fake tick timer.
#include <gtest/gtest.h>

#include "support/TestWorld.h"

namespace zest::test {
namespace {

struct Cycle : ::testing::Test {
    TTestWorld W;
    TMainZestwatch& Main = W.Main;
    TMainFakes& Ui = W.MainUi;

    Cycle() {
        Main.FormCreate();
        W.Globals.FocusTime = 25;
        W.Globals.ShortBreak = 5;
        W.Globals.LongBreak = 15;
        Ui.Dialogs.Boxes.clear();
    }

    // What must hold between events.
    void CheckInvariants() {
        if (Main.CycleStarted()) {
            EXPECT_NE(Main.Countdown(), nullptr);
            EXPECT_FALSE(Ui.StartButton.Enabled());
            EXPECT_TRUE(Ui.Timer1.Enabled());
        } else {
            EXPECT_EQ(Main.Countdown(), nullptr);
            EXPECT_TRUE(Ui.StartButton.Enabled());
            EXPECT_FALSE(Ui.Timer1.Enabled());
            EXPECT_EQ(Ui.StartButton.Caption(), "Click to start");
            EXPECT_EQ(Ui.Window.Caption(), "Zestwatch");
        }
    }

    // A click, then the loop serves the queue.
    void Start() {
        Main.ResetCycleClick();
        Ui.Application.RunQueued();
    }

    // Lets time pass in 250 ms ticks while the timer runs.
    void Run(double seconds) {
        for (double t = 0; t < seconds; t += 0.25) {
            Ui.Clock.AdvanceMs(250);
            if (Ui.Timer1.Enabled()) Main.OnTickHandler();
            Ui.Application.RunQueued();
        }
    }

    // The focus phase just started runs its whole length into the break:
    // no reset is pending.
    void ExpectTheFocusPhaseToRunItsWholeLength() {
        const int32_t cycle = W.Globals.CycleNumber;
        Run(25 * 60 - 1);
        EXPECT_TRUE(Main.CycleStarted());
        EXPECT_EQ(Ui.StartButton.Caption(), "Focus Time: 00:01");
        Run(1);
        EXPECT_EQ(W.Globals.CycleNumber, cycle + 1);
        EXPECT_EQ(Main.Countdown()->Kind(), pkShortBreak);
    }

    std::vector<std::string> Titles() const {
        std::vector<std::string> titles;
        for (const auto& box : Ui.Dialogs.Boxes) titles.push_back(box.Title);
        return titles;
    }
};

TEST_F(Cycle, FirstStartShowsTheFocusPhaseAndQueuesItsNotice) {
    Main.ResetCycleClick();
    EXPECT_TRUE(Ui.Dialogs.Boxes.empty()) << "the notice waits until the click is handled";
    EXPECT_EQ(Ui.StartButton.Caption(), "Focus Time: 25:00");
    EXPECT_FALSE(Ui.StartButton.Enabled());
    EXPECT_EQ(Ui.Window.Caption(), "Focus Time");
    EXPECT_EQ(W.Globals.CycleNumber, 1);
    Ui.Application.RunQueued();
    ASSERT_EQ(Ui.Dialogs.Boxes.size(), 1u);
    EXPECT_EQ(Ui.Dialogs.Boxes[0].Title, "Focus Time");
    EXPECT_EQ(Ui.Dialogs.Boxes[0].Text, "Focus on your task for 25 minutes.");
    EXPECT_EQ(Ui.Dialogs.Boxes[0].Type, TMsgType::mtInformation);
    EXPECT_EQ(Ui.Dialogs.Boxes[0].Buttons, unsigned(mbOK));
    CheckInvariants();
}

TEST_F(Cycle, TheRegularSequenceWithItsNoticesAndQuestions) {
    Start();
    Run(25 * 60);  // focus 1 ends into short break 2
    Run(5 * 60);   // break 2 ends: question, OK, focus 3 without notice
    Run(25 * 60);
    Run(5 * 60);  // 4
    Run(25 * 60);
    Run(5 * 60);  // 6
    Run(25 * 60);
    Run(15 * 60);  // long break 8, then focus 9
    const std::vector<std::string> expected = {"Focus Time",  "Short Break", "Break Over",
                                               "Short Break", "Break Over",  "Short Break",
                                               "Break Over",  "Long Break",  "Break Over"};
    EXPECT_EQ(Titles(), expected);
    EXPECT_EQ(W.Globals.CycleNumber, 9);
    EXPECT_EQ(Main.Countdown()->Kind(), pkFocus);
    EXPECT_EQ(Ui.Dialogs.Boxes[7].Text, "Take a longer break for 15 minutes.");
    EXPECT_EQ(Ui.Dialogs.Boxes[1].Text, "Take a short break for 5 minutes.");
    EXPECT_EQ(Ui.Dialogs.Boxes[2].Text,
              "Your break is over, click \"OK\" to continue to the next focus cycle.");
    EXPECT_EQ(Ui.Dialogs.Boxes[2].Buttons, unsigned(mbOK | mbCancel));
    CheckInvariants();
}

TEST_F(Cycle, FocusEndHandsOverAtTheZeroTickWithoutShowingZero) {
    Start();
    Run(25 * 60 - 0.25);
    EXPECT_EQ(Ui.StartButton.Caption(), "Focus Time: 00:01");
    Run(0.25);  // the displayed seconds reach zero
    EXPECT_EQ(W.Globals.CycleNumber, 2);
    EXPECT_EQ(Ui.StartButton.Caption(), "Short Break: 05:00");
    EXPECT_EQ(Ui.Window.Caption(), "Short Break");
    CheckInvariants();
}

TEST_F(Cycle, BreakEndAsksAndCancelLeavesTheCycleIdleAndHidden) {
    Start();
    Ui.Window.Show();
    Run(30 * 60);
    EXPECT_EQ(Titles().back(), "Break Over");
    EXPECT_EQ(W.Globals.CycleNumber, 3);  // OK by default: focus 3 runs
    Ui.Dialogs.Answers = {mrCancel};
    Run(30 * 60);
    EXPECT_EQ(Titles().back(), "Break Over");
    EXPECT_FALSE(Main.CycleStarted());
    EXPECT_FALSE(Ui.Window.Visible());
    EXPECT_EQ(W.Globals.CycleNumber, 4);
    CheckInvariants();
    Start();  // continues with the next number and its notice
    EXPECT_EQ(W.Globals.CycleNumber, 5);
    EXPECT_EQ(Titles().back(), "Focus Time");
}

TEST_F(Cycle, StartWhileRunningWithTimeLeftDoesNothing) {
    Start();
    Run(10);
    const std::string caption = Ui.StartButton.Caption();
    Start();
    EXPECT_EQ(W.Globals.CycleNumber, 1);
    EXPECT_EQ(Ui.StartButton.Caption(), caption);
    EXPECT_EQ(Ui.Dialogs.Boxes.size(), 1u);
}

TEST_F(Cycle, StartAfterRunOutBeforeATickRestartsTheCurrentNumber) {
    Start();
    Ui.Clock.AdvanceSeconds(25 * 60 + 5);  // no tick came
    Start();
    EXPECT_EQ(W.Globals.CycleNumber, 2);
    EXPECT_EQ(Main.Countdown()->Kind(), pkFocus);
    EXPECT_EQ(Ui.StartButton.Caption(), "Focus Time: 25:00");
    EXPECT_EQ(Ui.Dialogs.Boxes.size(), 1u) << "no notice";
    Run(25 * 60);  // the phase after it follows CycleNumber: 3, a focus phase
    EXPECT_EQ(W.Globals.CycleNumber, 3);
    EXPECT_EQ(Main.Countdown()->Kind(), pkFocus);
    EXPECT_EQ(Titles().back(), "Focus Time");
}

TEST_F(Cycle, ResetWhileRunningIsDoneAtTheNextChangingTick) {
    Start();
    Run(3);
    Main.ResetTimerButtonClick();
    EXPECT_TRUE(Main.CycleStarted());
    Run(1.25);
    EXPECT_FALSE(Main.CycleStarted());
    EXPECT_EQ(W.Globals.CycleNumber, 0);
    EXPECT_FALSE(W.Globals.ResetRequested);
    CheckInvariants();
    Start();
    EXPECT_EQ(W.Globals.CycleNumber, 1);
}

TEST_F(Cycle, ResetWhileIdleTakesEffectAtOnceAndLeavesNothingPending) {
    // After a Cancel, in the middle of the sequence.
    Start();
    Run(25 * 60);
    Ui.Dialogs.Answers = {mrCancel};
    Run(5 * 60);
    ASSERT_EQ(W.Globals.CycleNumber, 2);
    ASSERT_FALSE(Main.CycleStarted());
    Main.ResetTimerButtonClick();
    EXPECT_EQ(W.Globals.CycleNumber, 0);
    EXPECT_FALSE(W.Globals.ResetRequested);
    CheckInvariants();
    Ui.Dialogs.Boxes.clear();
    Start();
    EXPECT_EQ(W.Globals.CycleNumber, 1);
    EXPECT_EQ(Titles(), std::vector<std::string>{"Focus Time"});
    ExpectTheFocusPhaseToRunItsWholeLength();
}

struct CycleResetWhileAsking : Cycle, ::testing::WithParamInterface<int> {};

TEST_P(CycleResetWhileAsking, TakesEffectAtOnceAndTheNextPhaseRunsItsWholeLength) {
    Start();
    Run(25 * 60);
    Ui.Dialogs.WhileOpen = [this](const TShownBox& box) {
        if (box.Title != "Break Over") return;
        Main.ResetTimerButtonClick();
        EXPECT_EQ(W.Globals.CycleNumber, 0);
        EXPECT_FALSE(W.Globals.ResetRequested);
        CheckInvariants();
    };
    Ui.Dialogs.Answers = {GetParam()};
    Ui.Dialogs.Boxes.clear();
    Run(5 * 60);
    Ui.Dialogs.WhileOpen = nullptr;
    EXPECT_EQ(Titles(), std::vector<std::string>{"Break Over"});
    if (GetParam() == mrCancel) {
        EXPECT_EQ(W.Globals.CycleNumber, 0);
        CheckInvariants();
        Start();
        EXPECT_EQ(Titles().back(), "Focus Time") << "a start gives the notice";
    }
    // OK starts the cycle afresh at once, without the focus notice.
    EXPECT_EQ(W.Globals.CycleNumber, 1);
    ExpectTheFocusPhaseToRunItsWholeLength();
}

INSTANTIATE_TEST_SUITE_P(OkAndCancel, CycleResetWhileAsking, ::testing::Values(mrOK, mrCancel));

TEST_F(Cycle, StartWhileAskingRunsThePhaseAndTheAnswerOnlySetsTheFlag) {
    Start();
    Run(25 * 60);
    Ui.Dialogs.WhileOpen = [this](const TShownBox& box) {
        if (box.Title == "Break Over") Start();
    };
    Ui.Dialogs.Answers = {mrCancel};
    Ui.Window.Show();
    Run(5 * 60);
    Ui.Dialogs.WhileOpen = nullptr;
    EXPECT_TRUE(Main.CycleStarted());
    EXPECT_EQ(W.Globals.CycleNumber, 3);
    EXPECT_EQ(Titles().back(), "Focus Time") << "the phase started with its notice";
    EXPECT_FALSE(Ui.Window.Visible()) << "Cancel still hides";
    EXPECT_FALSE(Main.SkipFocusNotice());
    CheckInvariants();
}

TEST_F(Cycle, OkAfterAStartWhileAskingSkipsTheNextFocusNotice) {
    Start();
    Run(25 * 60);
    Ui.Dialogs.WhileOpen = [this](const TShownBox& box) {
        if (box.Title == "Break Over") Start();
    };
    Run(5 * 60);
    Ui.Dialogs.WhileOpen = nullptr;
    EXPECT_EQ(W.Globals.CycleNumber, 3);
    EXPECT_TRUE(Main.SkipFocusNotice());
}

TEST_F(Cycle, LateTicksActOnTheTrueTimeAndTheNextPhaseStartsThen) {
    Start();
    Ui.Clock.AdvanceSeconds(25 * 60 + 90);  // the machine slept
    Main.OnTickHandler();
    Ui.Application.RunQueued();
    EXPECT_EQ(W.Globals.CycleNumber, 2);
    EXPECT_EQ(Ui.StartButton.Caption(), "Short Break: 05:00") << "the overrun is not taken";
}

TEST_F(Cycle, SettingsChangedDuringAPhaseApplyToTheNextOfThatKind) {
    Start();
    Run(60);
    W.Globals.FocusTime = 10;
    W.Globals.ShortBreak = 2;
    Run(1);
    EXPECT_EQ(Ui.StartButton.Caption(), "Focus Time: 23:59");
    Run(24 * 60);
    EXPECT_EQ(Ui.Dialogs.Boxes.back().Text, "Take a short break for 2 minutes.");
    Run(2 * 60);  // OK, focus 3 with the new length
    EXPECT_EQ(W.Globals.CycleNumber, 3);
    EXPECT_EQ(Main.Countdown()->Minutes(), 10);
}

TEST_F(Cycle, UnchangedTicksDoNothing) {
    Start();
    const int sets = Ui.StartButton.CaptionSets;
    Ui.Clock.AdvanceMs(250);
    Main.OnTickHandler();
    Ui.Clock.AdvanceMs(250);
    Main.OnTickHandler();
    EXPECT_EQ(Ui.StartButton.CaptionSets, sets);
    Ui.Clock.AdvanceMs(500);
    Main.OnTickHandler();
    EXPECT_EQ(Ui.StartButton.Caption(), "Focus Time: 24:59");
}

}  // namespace
}  // namespace zest::test
