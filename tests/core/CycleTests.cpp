// The focus cycle driven through the handlers the frontends call, on a fake
// clock and a fake tick timer.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "support/CycleTest.h"

namespace zest::test {
namespace {

// Plays whole focus and break sequences through the main window's handlers and checks what the
// user would see after each step. A test starts the cycle, lets Run move the clock, fire ticks and
// empty the application's queue, then reads the cycle number, the captions and the recorded boxes
// or notifications. Cycle number, settings and the pending reset live in W.Globals, which tests
// also change directly. Ui.Dialogs.Boxes grows over a test unless it is cleared, so box counts and
// positions depend on all that ran before.
struct Cycle : TCycleTest {
    // What must hold between events.
    void CheckInvariants() {
        // Running and idle are the only two states, and countdown, start button and tick timer
        // must agree on which one holds. The captions are fixed only when idle, since a running
        // phase sets its own.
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

    // Lets time pass in 250 ms ticks while the timer runs.
    void Run(double seconds) {
        // A quarter is exact in binary, so the sum does not drift: Run(1) makes exactly 4 steps
        // and Run(25 * 60) makes 6000, the last one landing on the phase's zero.
        for (double t = 0; t < seconds; t += 0.25) {
            // The clock moves before the tick so that the handler sees the new time. It moves with
            // the timer off too, which lets a test pass idle time.
            Ui.Clock.AdvanceMs(250);
            if (Ui.Timer1.Enabled()) Main.OnTickHandler();
            // Queued work runs after the handler has returned, even in a step without a tick, so
            // notices appear within the same step.
            Ui.Application.RunQueued();
        }
    }

    // The focus phase just started runs its whole length into the break:
    // no reset is pending.
    void ExpectTheFocusPhaseToRunItsWholeLength() {
        // Kept before running, because the handover raises the number. The expected short break
        // holds after phases 1, 3 and 5 but not after 7, and the length assumes the setting of 25
        // minutes.
        const int32_t cycle = W.Globals.CycleNumber;
        // A reset left pending would end the phase at one of the first ticks, long before these
        // 1499 seconds are over.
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
    // The click only queues the notice; before this call the captions have changed but no box has
    // been shown.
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
    // Each run ends on the tick that hands over, and the next phase starts at that same moment, so
    // the runs line up with the phases without any slack.
    Run(25 * 60);  // focus 1 ends into short break 2
    Run(5 * 60);   // break 2 ends: question, OK, focus 3 without notice
    Run(25 * 60);
    Run(5 * 60);  // 4
    Run(25 * 60);
    Run(5 * 60);  // 6
    Run(25 * 60);
    Run(15 * 60);  // long break 8, then focus 9
    // Only the first focus phase has a notice, as the later ones start from an OK. That makes 1
    // focus notice, 4 break notices and 4 questions, with the long break's notice at index 7.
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
    // After 1499.75 seconds only 1499 whole ones count, so 00:01 still stands one tick before the
    // end. The countdown itself could show 00:00, but the handler moves on at that tick.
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
    // Thirty minutes cover a focus phase and its short break, up to and including the question.
    Run(30 * 60);
    EXPECT_EQ(Titles().back(), "Break Over");
    EXPECT_EQ(W.Globals.CycleNumber, 3);  // OK by default: focus 3 runs
    // Set only after the first question, which was answered OK because no answer was given. This
    // one is for the question after break 4.
    Ui.Dialogs.Answers = {mrCancel};
    Run(30 * 60);
    EXPECT_EQ(Titles().back(), "Break Over");
    EXPECT_FALSE(Main.CycleStarted());
    EXPECT_FALSE(Ui.Window.Visible());
    // Cancel stops the cycle but keeps its number, so the next start goes on with 5.
    EXPECT_EQ(W.Globals.CycleNumber, 4);
    CheckInvariants();
    Start();  // continues with the next number and its notice
    EXPECT_EQ(W.Globals.CycleNumber, 5);
    EXPECT_EQ(Titles().back(), "Focus Time");
}

TEST_F(Cycle, StartWhileRunningWithTimeLeftDoesNothing) {
    Start();
    Run(10);
    // Kept for comparison: a restart would put the text back to 25:00.
    const std::string caption = Ui.StartButton.Caption();
    Start();
    EXPECT_EQ(W.Globals.CycleNumber, 1);
    EXPECT_EQ(Ui.StartButton.Caption(), caption);
    EXPECT_EQ(Ui.Dialogs.Boxes.size(), 1u);
}

TEST_F(Cycle, StartAfterRunOutBeforeATickRestartsTheCurrentNumber) {
    Start();
    // The clock is moved directly and not through Run, so the phase is 5 seconds past its end
    // while the main window has not yet handled that.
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
    // A reset during a phase is only noted here; the tick handler carries it out.
    EXPECT_TRUE(Main.CycleStarted());
    // The clock stands at a whole second, so the ticks at 3.25, 3.5 and 3.75 change nothing and
    // the one at 4.0 does the reset. The fifth step finds the timer off.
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
    // With the timer off no tick would come to do the reset, so it has to be complete when the
    // click returns.
    Main.ResetTimerButtonClick();
    EXPECT_EQ(W.Globals.CycleNumber, 0);
    EXPECT_FALSE(W.Globals.ResetRequested);
    CheckInvariants();
    Ui.Dialogs.Boxes.clear();
    Start();
    EXPECT_EQ(W.Globals.CycleNumber, 1);
    EXPECT_EQ(Titles(), std::vector<std::string>{"Focus Time"});
    // The number alone would not reveal a request left behind; it would show only as a new phase
    // cut short.
    ExpectTheFocusPhaseToRunItsWholeLength();
}

// The parameter is the button that answers the question after the reset was clicked behind it.
struct CycleResetWhileAsking : Cycle, ::testing::WithParamInterface<int> {};

TEST_P(CycleResetWhileAsking, TakesEffectAtOnceAndTheNextPhaseRunsItsWholeLength) {
    Start();
    Run(25 * 60);
    // The hook runs while the box is open, so the reset happens before the code that asked gets
    // its answer.
    Ui.Dialogs.WhileOpen = [this](const TShownBox& box) {
        // Other boxes reach the hook as well, and a reset from one of them would spoil the
        // sequence.
        if (box.Title != "Break Over") return;
        Main.ResetTimerButtonClick();
        EXPECT_EQ(W.Globals.CycleNumber, 0);
        EXPECT_FALSE(W.Globals.ResetRequested);
        // The cycle must already be fully idle while the question is still on screen.
        CheckInvariants();
    };
    Ui.Dialogs.Answers = {GetParam()};
    Ui.Dialogs.Boxes.clear();
    Run(5 * 60);
    Ui.Dialogs.WhileOpen = nullptr;
    EXPECT_EQ(Titles(), std::vector<std::string>{"Break Over"});
    // Both answers meet at number 1: after Cancel the test's own start counts from 0 to 1, after
    // OK the answer has done so already.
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
        // Focus 3 starts from inside the open question. Its notice also opens a box, which the
        // title test keeps out of the hook.
        if (box.Title == "Break Over") Start();
    };
    Ui.Dialogs.Answers = {mrCancel};
    Ui.Window.Show();
    Run(5 * 60);
    Ui.Dialogs.WhileOpen = nullptr;
    // The late Cancel must not stop the phase that was started meanwhile; it only hides the window
    // and leaves the flag off.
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
    // The number stays at 3 because OK finds a phase running and starts no second one. What
    // remains of the answer is the flag.
    EXPECT_EQ(W.Globals.CycleNumber, 3);
    EXPECT_TRUE(Main.SkipFocusNotice());
}

TEST_F(Cycle, LateTicksActOnTheTrueTimeAndTheNextPhaseStartsThen) {
    Start();
    // At the tick 1590 of 1500 seconds are gone. The break is timed from that tick, so it shows
    // 05:00 and not 03:30.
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
    // 61 seconds are gone from the old 25 minutes, leaving 1439; the new 10 minutes play no part
    // yet.
    EXPECT_EQ(Ui.StartButton.Caption(), "Focus Time: 23:59");
    // One second more than was left, so the break has already run for a second. The next two
    // minutes therefore reach its end and one second of focus 3.
    Run(24 * 60);
    EXPECT_EQ(Ui.Dialogs.Boxes.back().Text, "Take a short break for 2 minutes.");
    Run(2 * 60);  // OK, focus 3 with the new length
    EXPECT_EQ(W.Globals.CycleNumber, 3);
    EXPECT_EQ(Main.Countdown()->Minutes(), 10);
}

TEST_F(Cycle, UnchangedTicksDoNothing) {
    Start();
    // Counts the writes to the caption, which shows that a tick within the same second does not
    // even set the same text again.
    const int sets = Ui.StartButton.CaptionSets;
    Ui.Clock.AdvanceMs(250);
    Main.OnTickHandler();
    Ui.Clock.AdvanceMs(250);
    Main.OnTickHandler();
    EXPECT_EQ(Ui.StartButton.CaptionSets, sets);
    // This completes the first whole second: 250 + 250 + 500 ms.
    Ui.Clock.AdvanceMs(500);
    Main.OnTickHandler();
    EXPECT_EQ(Ui.StartButton.Caption(), "Focus Time: 24:59");
}

// Where the notices and the break-over question go, by the user's choice and
// what the desktop offers: a notification where it can be shown (a question
// only where the desktop shows answers), the box otherwise.
struct TNoticeWayRow {
    const char* Name;
    TNotices Notices;
    // What the fake desktop offers, set apart from the user's choice above.
    bool Serves, ShowsAnswers;
    // The expected way for the notices and for the question, which can differ within one row.
    bool NoticesNotified, QuestionNotified;
};

struct CycleNoticeWay : Cycle, ::testing::WithParamInterface<TNoticeWayRow> {};

TEST_P(CycleNoticeWay, EachNoticeAndQuestionGoesOneWayWithTheBoxTexts) {
    const TNoticeWayRow& row = GetParam();
    W.Globals.Notices = row.Notices;
    Ui.Notifier.Serves = row.Serves;
    Ui.Notifier.ShowsAnswers = row.ShowsAnswers;
    // Focus 1, short break 2, question answered OK, focus 3 without its
    // notice, then on to long break 8.
    Start();
    Run(30 * 60);
    // Made in each row, also where the question came as a box and OK was its default answer. So
    // all rows reach focus 3 at the same time.
    Ui.Notifier.Answer(true);
    EXPECT_EQ(W.Globals.CycleNumber, 3);
    // Phases 3 to 6, each break ending in a question; the last answer starts focus 7.
    for (int pair = 0; pair < 2; ++pair) {
        Run(30 * 60);
        Ui.Notifier.Answer(true);
    }
    Run(25 * 60);
    const std::vector<std::pair<std::string, std::string>> notices = {
        {"Focus Time", "Focus on your task for 25 minutes."},
        {"Short Break", "Take a short break for 5 minutes."},
        {"Short Break", "Take a short break for 5 minutes."},
        {"Short Break", "Take a short break for 5 minutes."},
        {"Long Break", "Take a longer break for 15 minutes."}};
    const std::string question =
        "Your break is over, click \"OK\" to continue to the next focus cycle.";
    std::vector<std::pair<std::string, std::string>> notified, boxed;
    // The question is left out here and counted on its own below, since it may go another way than
    // the notices.
    for (const auto& box : Ui.Dialogs.Boxes)
        if (box.Title != "Break Over") boxed.emplace_back(box.Title, box.Text);
    for (const auto& notice : Ui.Notifier.Notices) notified.push_back(notice);
    EXPECT_EQ(row.NoticesNotified ? notified : boxed, notices);
    // The unused way must stay empty, or a message would have been shown twice.
    EXPECT_TRUE((row.NoticesNotified ? boxed : notified).empty());

    const auto questionBoxes =
        std::count_if(Ui.Dialogs.Boxes.begin(), Ui.Dialogs.Boxes.end(),
                      [](const TShownBox& b) { return b.Title == "Break Over"; });
    EXPECT_EQ(questionBoxes, row.QuestionNotified ? 0 : 3);
    ASSERT_EQ(Ui.Notifier.Questions.size(), row.QuestionNotified ? 3u : 0u);
    for (const auto& asked : Ui.Notifier.Questions) {
        EXPECT_EQ(asked.Title, "Break Over");
        EXPECT_EQ(asked.Text, question);
        EXPECT_EQ(asked.OkCaption, "Start focus");
        EXPECT_EQ(asked.CancelCaption, "Stop");
    }
    EXPECT_EQ(W.Globals.CycleNumber, 8);
    EXPECT_EQ(Main.Countdown()->Kind(), pkLongBreak);
    EXPECT_EQ(Ui.Notifier.Withdrawals, 0) << "every question was answered";
    CheckInvariants();
}

INSTANTIATE_TEST_SUITE_P(
    Rows, CycleNoticeWay,
    ::testing::Values(TNoticeWayRow{"Boxes", TNotices::Boxes, true, true, false, false},
                      TNoticeWayRow{"Notifications", TNotices::Notifications, true, true, true,
                                    true},
                      TNoticeWayRow{"NotificationsWithoutAnswers", TNotices::Notifications, true,
                                    false, true, false},
                      TNoticeWayRow{"NotificationsUnserved", TNotices::Notifications, false, false,
                                    false, false}),
    [](const auto& info) { return std::string(info.param.Name); });

// The question as a notification: the break ends without waiting, the cycle
// idles until the answer comes, and the answer then acts as the box's.
struct CycleNotifiedQuestion : Cycle, ::testing::WithParamInterface<bool> {};

TEST_P(CycleNotifiedQuestion, TheLaterAnswerActsAsTheBoxsButton) {
    const bool ok = GetParam();
    // Chosen before the start, so that the first focus notice is a notification too.
    W.Globals.Notices = TNotices::Notifications;
    Start();
    Ui.Window.Show();
    Run(30 * 60);
    ASSERT_TRUE(Ui.Notifier.OpenAnswer);
    EXPECT_TRUE(Ui.Dialogs.Boxes.empty());
    // Unlike a box, the notification does not hold up the handler: the break has ended and the
    // cycle idles at number 2 with the question open.
    EXPECT_FALSE(Main.CycleStarted());
    EXPECT_EQ(W.Globals.CycleNumber, 2);
    CheckInvariants();
    Run(60);  // unanswered, nothing moves
    EXPECT_EQ(W.Globals.CycleNumber, 2);
    EXPECT_TRUE(Ui.Window.Visible());

    Ui.Notifier.Answer(ok);
    Ui.Application.RunQueued();
    EXPECT_EQ(Main.CycleStarted(), ok);
    EXPECT_EQ(W.Globals.CycleNumber, ok ? 3 : 2);
    EXPECT_EQ(Ui.Window.Visible(), ok) << "Stop hides the window";
    EXPECT_FALSE(Main.SkipFocusNotice());
    // The two are those of focus 1 and break 2.
    EXPECT_EQ(Ui.Notifier.Notices.size(), 2u) << "OK's focus phase comes without its notice";
    EXPECT_TRUE(Ui.Dialogs.Boxes.empty());
    CheckInvariants();
    // The 60 idle seconds before the answer must not be taken from the new phase.
    if (ok) ExpectTheFocusPhaseToRunItsWholeLength();
}

INSTANTIATE_TEST_SUITE_P(OkAndCancel, CycleNotifiedQuestion, ::testing::Bool());

// The user acts before answering the notification: the question leaves the
// desktop, and an answer that still comes does nothing.
struct TWithdrawRow {
    const char* Name;
    // A plain function pointer, so the rows' lambdas capture nothing and get the window and the
    // queue as arguments.
    void (*Act)(TMainZestwatch&, FakeApplication&);
    // Whether a phase runs after the action, which also decides if one more notice is expected.
    bool RunsAfter;
};

struct CycleQuestionWithdrawn : Cycle, ::testing::WithParamInterface<TWithdrawRow> {};

TEST_P(CycleQuestionWithdrawn, ByTheUsersActionAndItsLateAnswerIsIgnored) {
    const TWithdrawRow& row = GetParam();
    W.Globals.Notices = TNotices::Notifications;
    Start();
    Ui.Window.Show();
    Run(30 * 60);
    ASSERT_TRUE(Ui.Notifier.OpenAnswer);
    // Copied before the action, because withdrawing the question clears OpenAnswer and a late
    // answer could not be given any more.
    const std::function<void(bool)> late = Ui.Notifier.OpenAnswer;
    const size_t noticesBefore = Ui.Notifier.Notices.size();

    row.Act(Main, Ui.Application);
    EXPECT_EQ(Ui.Notifier.Withdrawals, 1);
    EXPECT_FALSE(Ui.Notifier.OpenAnswer);
    // Read after the action, which may change the number itself; only the late answers must leave
    // it alone.
    const int32_t cycle = W.Globals.CycleNumber;
    // Both answers are tried: a late OK could start a phase or raise the number, a late Stop could
    // hide the window.
    for (bool ok : {true, false}) late(ok);
    Ui.Application.RunQueued();
    EXPECT_EQ(W.Globals.CycleNumber, cycle);
    EXPECT_EQ(Main.CycleStarted(), row.RunsAfter);
    EXPECT_TRUE(Ui.Window.Visible()) << "no Stop was taken";
    EXPECT_EQ(Ui.Notifier.Notices.size(), noticesBefore + (row.RunsAfter ? 1 : 0));
    if (row.RunsAfter) {
        EXPECT_EQ(Ui.Notifier.Notices.back().first, "Focus Time");
    }
    EXPECT_TRUE(Ui.Dialogs.Boxes.empty());
    EXPECT_EQ(Ui.Notifier.Withdrawals, 1) << "withdrawn once";
}

INSTANTIATE_TEST_SUITE_P(
    Rows, CycleQuestionWithdrawn,
    ::testing::Values(
        TWithdrawRow{"Start",
                     [](TMainZestwatch& main, FakeApplication& app) {
                         main.ResetCycleClick();
                         // The start only queues its notice, which must be out before the notices
                         // are counted.
                         app.RunQueued();
                     },
                     true},
        TWithdrawRow{"Reset",
                     [](TMainZestwatch& main, FakeApplication&) { main.ResetTimerButtonClick(); },
                     false},
        TWithdrawRow{"Quit", [](TMainZestwatch& main, FakeApplication&) { main.FormDestroy(); },
                     false}),
    [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace zest::test
