// Whether the user is busy with a full-screen program, as the shell sees it.
#pragma once

#include "ports/System.h"

namespace zest::win {

// What a QUERY_USER_NOTIFICATION_STATE value says of the focused window: a
// full-screen program, a full-screen Direct3D program or presentation mode
// count as full-screen; a value the shell may add later cannot tell.
TFullscreen FullscreenFromNotificationState(int state);

// SHQueryUserNotificationState. Thread-safe (no COM, no window of its own);
// CannotTell when the shell does not answer.
class TWinFullscreenState : public IFullscreenState {
public:
    TFullscreen FocusedWindowFullscreen() override;
};

}  // namespace zest::win
