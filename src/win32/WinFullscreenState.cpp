#include "win32/WinFullscreenState.h"

#include "win32/WinApi.h"

namespace zest::win {

TFullscreen FullscreenFromNotificationState(int state) {
    switch (state) {
        case QUNS_BUSY:
        case QUNS_RUNNING_D3D_FULL_SCREEN:
        case QUNS_PRESENTATION_MODE:
            return TFullscreen::Yes;
        // The screen saver or a locked desktop (whose keys MaySendKeys
        // refuses anyway), quiet hours, a Store app, or nothing special.
        case QUNS_NOT_PRESENT:
        case QUNS_ACCEPTS_NOTIFICATIONS:
        case QUNS_QUIET_TIME:
        case QUNS_APP:
            return TFullscreen::No;
        default:
            return TFullscreen::CannotTell;
    }
}

TFullscreen TWinFullscreenState::FocusedWindowFullscreen() {
    QUERY_USER_NOTIFICATION_STATE state{};
    if (FAILED(SHQueryUserNotificationState(&state))) return TFullscreen::CannotTell;
    return FullscreenFromNotificationState(state);
}

}  // namespace zest::win
