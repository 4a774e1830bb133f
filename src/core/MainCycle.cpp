// The focus cycle of the main window.
#include <string>

#include "core/Application.h"
#include "core/FormTables.h"
#include "core/MainUnit.h"

namespace zest {

// The button's caption is more than display: OnTickHandler compares it with the remaining time to
// see whether anything changed.
void TMainZestwatch::SetLabelsAndTitle() {
    if (FCycleStarted && FCountdown) {
        StartButton.SetCaption(FCountdown->RemainingText());
        Window.SetCaption(FCountdown->PhaseName());
        TrayIcon1.SetHint(
            TrayHint(FCountdown->Kind(), FCountdown->SecondsLeft(), FCountdown->Paused()));
    } else {
        StartButton.SetCaption(kStartButtonCaption);
        Window.SetCaption(kMainWindowCaption);
        TrayIcon1.SetHint(TrayHint());
    }
}

// Each tick has to ask for the next one. A visible window or a waiting reset is passed on because
// both depend on when the next tick comes.
void TMainZestwatch::ScheduleTick() {
    if (!FCountdown || !Timer1.Enabled()) return;
    Timer1.WakeIn(FCountdown->MsToNextTick(Window.Visible() || FGlobals.ResetRequested));
}

void TMainZestwatch::StartPhase() {
    WithdrawQuestion();
    StartButton.SetEnabled(false);
    // Raised before the countdown is made, so the first phase after a reset has number 1.
    ++FGlobals.CycleNumber;
    StartCountdown(FGlobals.CycleNumber);
    SetLabelsAndTitle();
    ScheduleTick();
    FollowFocusSleep();
    AnnounceStatus();
    const TPhaseKind kind = FCountdown->Kind();
    if (kind == pkFocus && FSkipFocusNotice) {
        FSkipFocusNotice = false;
        return;
    }
    // Indexed by TPhaseKind.
    static constexpr void (TMainZestwatch::*notices[])(intptr_t) = {
        &TMainZestwatch::ShowFocusNotice,
        &TMainZestwatch::ShowShortBreakNotice,
        &TMainZestwatch::ShowLongBreakNotice,
    };
    // Queued, so that a message box, which waits for its answer, opens only after the phase is
    // running. Notice and minutes are fixed here and stay those of this phase.
    FApplication.QueueAsyncCall([this, notice = notices[kind]](intptr_t n) { (this->*notice)(n); },
                                FCountdown->Minutes());
}

void TMainZestwatch::ResetCycleClick() {
    if (!FCycleStarted) {
        FCycleStarted = true;
        StartPhase();
        return;
    }
    // FCycleStarted implies a countdown: both are set when a phase starts and cleared together
    // when it ends or is reset.
    if (FCountdown->SecondsLeft() > 0) return;
    // The running phase has run out and no tick has acted on it yet: the
    // current cycle number starts again at full length, without a notice.
    StartCountdown(FGlobals.CycleNumber);
    ++FGlobals.CycleNumber;
    SetLabelsAndTitle();
    ScheduleTick();
    AnnounceStatus();
}

void TMainZestwatch::StartCountdown(int32_t cycle) {
    FCountdown = std::make_unique<TCountdown>(cycle, FGlobals, Timer1, FClock);
    SetPhaseEnds();
    // A phase that starts while the session is locked begins paused; SessionLockChanged resumes it
    // at the unlock.
    if (FSessionLocked && FGlobals.PauseWhenLocked) {
        FCountdown->Pause();
        // Nothing changes while it stands: no ticks until the unlock.
        Timer1.SetEnabled(false);
    }
}

void TMainZestwatch::SetPhaseEnds() {
    const int32_t left = FCountdown->SecondsLeft();
    // A fixed point in time: with 1500 seconds left it is now + 1500, and it stays the same from
    // tick to tick, so AnnounceStatus sees no change.
    FPhaseEnds = FClock.UnixSeconds() + (left > 0 ? left : 0);
}

void TMainZestwatch::SessionLockChanged(bool locked) {
    // Kept even when no phase runs, because StartCountdown reads it later.
    FSessionLocked = locked;
    if (!FCycleStarted || !FCountdown) return;
    if (locked) {
        if (!FGlobals.PauseWhenLocked || FCountdown->Paused()) return;
        FCountdown->Pause();
        Timer1.SetEnabled(false);
    } else {
        // PauseWhenLocked is not asked here: a phase paused at the lock resumes even if the
        // setting was turned off since.
        if (!FCountdown->Paused()) return;
        FCountdown->Resume();
        // The pause moved the end: after 600 seconds of standing still it lies 600 seconds later.
        SetPhaseEnds();
        // Must come before ScheduleTick, which does nothing while the timer is off.
        Timer1.SetEnabled(true);
    }
    SetLabelsAndTitle();
    ScheduleTick();
    AnnounceStatus();
}

void TMainZestwatch::ResetTimerButtonClick() {
    // A running phase is reset at its next changing tick; with none running
    // (idle, or the break-over question open), or one standing still, there
    // is no tick to wait for.
    if (FCycleStarted && !(FCountdown && FCountdown->Paused())) {
        FGlobals.ResetRequested = true;
        // Schedules anew, now with the reset request counted in, instead of waiting for the tick
        // planned before it.
        ScheduleTick();
    } else {
        ResetCycle();
    }
}

void TMainZestwatch::ResetCycle() {
    WithdrawQuestion();
    StartButton.SetEnabled(true);
    FCycleStarted = false;
    FSkipFocusNotice = false;
    Timer1.SetEnabled(false);
    // The countdown goes before SetLabelsAndTitle, which then shows the idle captions, and the
    // number is 0 before the status is announced.
    FCountdown.reset();
    SetLabelsAndTitle();
    FGlobals.ResetRequested = false;
    FGlobals.CycleNumber = 0;
    FollowFocusSleep();
    AnnounceStatus();
}

void TMainZestwatch::OnTickHandler() {
    // A tick can still be in the toolkit's queue after the timer went off.
    if (!FCountdown) return;
    const std::string text = FCountdown->RemainingText();
    // An unchanged text means there is nothing to act on yet, so phase ends and reset requests are
    // handled only when the shown time changes.
    if (text != StartButton.Caption()) {
        SetLabelsAndTitle();
        StartNextCycle();
    }
    // StartNextCycle may have removed the countdown; ScheduleTick then returns without planning a
    // tick.
    ScheduleTick();
}

void TMainZestwatch::StartNextCycle() {
    if (!FCountdown) return;
    const int32_t secondsLeft = FCountdown->SecondsLeft();
    // A requested reset wins over the end of the phase and does not wait for it.
    if (FGlobals.ResetRequested) {
        ResetCycle();
        return;
    }
    if (FCountdown->Kind() == pkFocus) {
        // Focus runs into its break without asking; a break stops the cycle and asks first.
        if (secondsLeft <= 0) StartPhase();
        return;
    }
    if (secondsLeft > 0) return;

    FCycleStarted = false;
    Timer1.SetEnabled(false);
    FCountdown.reset();
    SetLabelsAndTitle();
    StartButton.SetEnabled(true);
    FollowFocusSleep();
    // Set before the status is announced, so that it reads BreakOver. The cycle number is kept, so
    // the next focus phase goes on counting.
    FBreakOverAsked = true;
    AnnounceStatus();
    // Last, because the message box returns only with the answer, which may already start the next
    // phase.
    AskBreakOver();
}

void TMainZestwatch::AskBreakOver() {
    static constexpr char title[] = "Break Over";
    static constexpr char text[] =
        "Your break is over, click \"OK\" to continue to the next focus cycle.";
    if (FGlobals.Notices == TNotices::Notifications) {
        // Each question has its own number, so a late answer to an earlier one is dropped even
        // while a newer one is open.
        const uint32_t serial = ++FQuestionSerial;
        // Set before asking, so that an answer arriving during the call is accepted.
        FQuestionOpen = true;
        const bool asked =
            FNotifier.Ask(title, text, "Start focus", "Stop", [this, serial](bool ok) {
                if (!FQuestionOpen || serial != FQuestionSerial) return;
                FQuestionOpen = false;
                RunReported(FDialogs, [&] { BreakOverAnswered(ok); });
            });
        if (asked) return;
        // The notification could not be shown: the message box asks instead, and WithdrawQuestion
        // has nothing to take back.
        FQuestionOpen = false;
    }
    BreakOverAnswered(FDialogs.MessageBox(title, text, TMsgType::mtInformation, mbOK | mbCancel) ==
                      mrOK);
}

void TMainZestwatch::BreakOverAnswered(bool ok) {
    // Cleared before the phase starts, since Status puts it ahead of a running phase.
    FBreakOverAsked = false;
    if (ok) {
        // The user has just agreed to the focus phase; StartPhase uses the flag up and shows no
        // notice for it.
        FSkipFocusNotice = true;
        ResetCycleClick();
    } else {
        FSkipFocusNotice = false;
        Window.Hide();
    }
    AnnounceStatus();
}

void TMainZestwatch::WithdrawQuestion() {
    if (!FQuestionOpen) return;
    // Closed before the withdrawal, so that an answer still on its way is ignored. A question
    // asked in a message box is not open in this sense and is left alone.
    FQuestionOpen = false;
    FBreakOverAsked = false;
    FNotifier.Withdraw();
}

void TMainZestwatch::ShowFocusNotice(intptr_t minutes) { ShowNotice(pkFocus, minutes); }

void TMainZestwatch::ShowShortBreakNotice(intptr_t minutes) { ShowNotice(pkShortBreak, minutes); }

void TMainZestwatch::ShowLongBreakNotice(intptr_t minutes) { ShowNotice(pkLongBreak, minutes); }

void TMainZestwatch::ShowNotice(TPhaseKind kind, intptr_t minutes) {
    const TPhaseFacts& facts = PhaseFacts(kind);
    const std::string text =
        std::string(facts.Sentence) + " " + std::to_string(minutes) + " minutes.";
    // A notification that could not be shown falls through to the message box.
    if (FGlobals.Notices == TNotices::Notifications && FNotifier.Notify(facts.Name, text)) return;
    FDialogs.MessageBox(facts.Name, text, TMsgType::mtInformation, mbOK);
}

}  // namespace zest
