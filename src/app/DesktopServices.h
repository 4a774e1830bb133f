// The services of the hot corner and sleep prevention for the session the
// program runs in: X11's, or Wayland's on compositors that offer what they need.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "ports/System.h"

namespace zest {

// Shared: one object may serve as two of them (the Wayland corner is both the
// hook and the input state).
struct TDesktopServices {
    std::shared_ptr<IMouseHook> MouseHook;
    std::shared_ptr<IKeyInput> KeyInput;
    std::shared_ptr<IInputState> InputState;
    std::shared_ptr<IExecutionState> ExecutionState;
    std::shared_ptr<IFullscreenState> Fullscreen;
};

// Chooses once, at start (GUI thread, after the application object exists).
// `tell` is called with a notice for the user: on the GUI thread each time the
// hot corner is switched on (at start or from the menu) where it cannot work;
// on the Wayland connection's thread when that connection broke and no new one
// could be made within 5 s (also written to standard error then). A
// connection mended in time is reported on standard error only.
TDesktopServices MakeDesktopServices(std::function<void(const std::string&)> tell);

}  // namespace zest
