// The layer shell's generated client header, for C++: one of its requests
// names an argument "namespace", so the headers it includes come first.
#pragma once

#include <wayland-client.h>

#define namespace layer_namespace
#include "wlr-layer-shell-unstable-v1-client.h"
#undef namespace
