// The main window's side of the control channel: requests from other
// processes, and the status they read.
#include "core/MainUnit.h"

namespace zest {

// Only queues the action and returns. The request is captured by value because the caller's
// reference need not outlive this call.
void TMainZestwatch::ControlRequested(const TControlRequest& request) {
    FApplication.QueueAsyncCall(
        [this, request](intptr_t) {
            switch (request.Action) {
                case TControlAction::Show:
                    ShowRequested();
                    break;
                case TControlAction::Start:
                    // While a phase still has time left, this changes nothing.
                    ResetCycleClick();
                    break;
                case TControlAction::Reset:
                    ResetTimerButtonClick();
                    break;
                case TControlAction::Quit:
                    QuitItemClick();
                    break;
                case TControlAction::SetHotCorner:
                    // The request names a wanted state, while the handler acts as a click, so it
                    // runs only when the mark differs.
                    if (HotCornerItem.Checked() != request.On) HotCornerItemClick();
                    break;
                case TControlAction::SetPreventSleep:
                    if (PreventSleepItem.Checked() != request.On) PreventSleepItemClick();
                    break;
            }
        },
        0);
}

TStatus TMainZestwatch::Status() const {
    TStatus status;
    // The open question comes first; with neither question nor phase, the state and times keep the
    // defaults of TStatus.
    if (FBreakOverAsked) {
        status.State = TTimerState::BreakOver;
    } else if (FCycleStarted && FCountdown) {
        // Indexed by TPhaseKind.
        static constexpr TTimerState states[] = {TTimerState::Focus, TTimerState::ShortBreak,
                                                 TTimerState::LongBreak};
        status.State = states[FCountdown->Kind()];
        const int32_t left = FCountdown->SecondsLeft();
        // A phase can be past its end before a tick acts on it. Without the clamp, -1 would turn
        // into 4294967295.
        status.RemainingSeconds = left > 0 ? static_cast<uint32_t>(left) : 0;
        status.Paused = FCountdown->Paused();
        // A paused phase has no known end; 0 stands for that.
        status.PhaseEnds = status.Paused ? 0 : FPhaseEnds;
    }
    status.Cycle = FGlobals.CycleNumber > 0 ? static_cast<uint32_t>(FGlobals.CycleNumber) : 0;
    status.HotCornerActive = HotCornerItem.Checked();
    status.PreventSleep = PreventSleepItem.Checked();
    status.RunOnStartup = StartupItem.Checked();
    return status;
}

void TMainZestwatch::AnnounceStatus() {
    if (!FOffered) return;
    TStatus status = Status();
    // The seconds are left out of the comparison, or each second would count as a change. Readers
    // still learn of a moved end through PhaseEnds.
    status.RemainingSeconds = 0;
    if (FAnnounced == status) return;
    FAnnounced = status;
    FSystem.Control.StatusChanged();
}

}  // namespace zest
