// X11 window properties that Qt offers no flag for.
#pragma once

class QWidget;

namespace zest {

// Adds _NET_WM_STATE_SKIP_TASKBAR and _NET_WM_STATE_SKIP_PAGER to the window's
// _NET_WM_STATE. The window must have its native window and be unmapped (a
// mapped window's state belongs to the window manager). Does nothing when the
// session is not X11.
void X11SetSkipTaskbar(QWidget& window);

}  // namespace zest
