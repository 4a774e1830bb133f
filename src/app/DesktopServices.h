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
};

// Chooses once, at start (GUI thread, after the application object exists).
// `tell` is called on the GUI thread with a notice for the user each time the
// hot corner is switched on (at start or from the menu) where it cannot work.
TDesktopServices MakeDesktopServices(std::function<void(const std::string&)> tell);

}  // namespace zest
