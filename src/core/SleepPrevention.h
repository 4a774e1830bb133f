// Sleep prevention: the request to keep the display and the system awake.
#pragma once

#include <cstdint>

#include "ports/System.h"

namespace zest {

// Switches the request to keep the display and the system awake; returns the
// previous execution state (0 on failure).
uint32_t SetPreventSleep(IExecutionState& executionState, bool on);

// Said when a switch-on could be taken by nothing at all (it returned 0).
extern const char* const SleepNotHeldText;

}  // namespace zest
