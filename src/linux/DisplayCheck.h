// Whether the display that the toolkit is about to use answers, asked before
// the toolkit is made: Qt ends a process whose display is missing with an
// abort and a core dump.
#pragma once

#include <optional>
#include <string>

namespace zest {

// Reads QT_QPA_PLATFORM, DISPLAY, WAYLAND_DISPLAY and XDG_RUNTIME_DIR. The
// X display is used when DISPLAY is set and no platform is named, the
// Wayland one when only WAYLAND_DISPLAY is. Returns one line that names the
// display and what is wrong with it, or nullopt when it answers (or when the
// platform named is neither X11 nor Wayland, which Qt checks itself). Blocks
// while the X server or compositor is connected to, once.
std::optional<std::string> DisplayProblem();

}  // namespace zest
