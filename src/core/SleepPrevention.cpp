/*
 * Keeps the display and system awake for two claimants, the menu mark and a running focus phase,
 * which share one execution state. The mark takes precedence: while it is set, FollowFocusSleep
 * wants no request of its own. PreventSleepItemClick therefore settles the mark first and lets
 * FollowFocusSleep adjust afterwards.
 */
#include "core/SleepPrevention.h"

#include "core/MainUnit.h"

namespace zest {

const char* const SleepNotHeldText =
    "Prevent Sleep is on, but nothing on this system took the request to keep the display and "
    "the system awake: no screen-saver or power-management service, no logind, no idle "
    "inhibitor of the compositor and no X screen saver answered. The check mark stays as you "
    "set it, and the request goes to such a service as soon as one starts.";

uint32_t SetPreventSleep(IExecutionState& executionState, bool on) {
    return executionState.SetThreadExecutionState(
        on ? (ES_CONTINUOUS | ES_DISPLAY_REQUIRED | ES_SYSTEM_REQUIRED) : ES_CONTINUOUS);
}

void TMainZestwatch::PreventSleepItemClick() {
    if (PreventSleepItem.Checked()) {
        SetPreventSleep(FSystem.ExecutionState, false);
        PreventSleepItem.SetChecked(false);
    } else {
        FGlobals.PrevExecutionState = SetPreventSleep(FSystem.ExecutionState, true);
        // The mark takes over a focus phase's request: what the exit hands
        // back is the state from before that request.
        if (FFocusSleepHeld && FGlobals.PrevExecutionState != 0)
            FGlobals.PrevExecutionState = FFocusSleepPrevious;
        // Without this, the FollowFocusSleep call below would find a held request it no longer
        // wants and release the one just made for the mark.
        FFocusSleepHeld = false;
        PreventSleepItem.SetChecked(true);
    }
    // When the mark was just cleared during a focus phase, this takes the request again if the
    // user's choice asks for it.
    FollowFocusSleep();
    SettingChanged("prevent_sleep");
    if (PreventSleepItem.Checked() && FGlobals.PrevExecutionState == 0) {
        NoticeLog(SleepNotHeldText);
        FDialogs.MessageBox("Prevent Sleep", SleepNotHeldText, TMsgType::mtInformation, mbOK);
    }
}

void TMainZestwatch::FollowFocusSleep() {
    const bool wanted = FGlobals.PreventSleepInFocus && !PreventSleepItem.Checked() &&
                        FCycleStarted && FCountdown && FCountdown->Kind() == pkFocus;
    // A repeated request would overwrite FFocusSleepPrevious with the phase's own flags.
    if (wanted == FFocusSleepHeld) return;
    const uint32_t previous = SetPreventSleep(FSystem.ExecutionState, wanted);
    if (wanted) FFocusSleepPrevious = previous;
    FFocusSleepHeld = wanted;
}

}  // namespace zest
