// Opening an X connection of one's own.
#pragma once

struct _XDisplay;

namespace zest {

// Opens a connection to the X server named by DISPLAY; nullptr when there is
// none. A refused connect is tried again a few times, a few milliseconds
// apart (at most about 30 ms in all): a busy server's listen queue refuses
// connects for a moment (seen here on 10-15% of connects to a fresh Xvfb),
// and a service without its connection would stay off for the whole run.
_XDisplay* OpenX11Display();

// Reads what waits on a connection that nobody else reads and takes keymap
// changes in, so that key code and keysym lookups on it use the current
// keymap. Other events are dropped.
void TakeKeymapChanges(_XDisplay* display);

}  // namespace zest
