// The focus cycle of the main window.
#include "core/MainUnit.h"

namespace zest {

// TODO(focus cycle): the cycle controller.
void TMainZestwatch::ResetCycleClick() {}
void TMainZestwatch::ResetTimerButtonClick() {}
void TMainZestwatch::OnTickHandler() {}
void TMainZestwatch::StartNextCycle() {}
void TMainZestwatch::SetLabelsAndTitle() {}
void TMainZestwatch::StartPhase() {}
void TMainZestwatch::ShowFocusNotice(intptr_t) {}
void TMainZestwatch::ShowShortBreakNotice(intptr_t) {}
void TMainZestwatch::ShowLongBreakNotice(intptr_t) {}

}  // namespace zest
