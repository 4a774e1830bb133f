#include "core/Desktop.h"
#include "core/MainUnit.h"

namespace zest {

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
        PreventSleepItem.SetChecked(true);
    }
    SettingChanged("prevent_sleep");
}

}  // namespace zest
