// Rectangles of the desktop, and where the hot corner lies among monitors.
#pragma once

#include <cstdint>
#include <vector>

#include "ports/System.h"

namespace zest {

struct TRect {
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Right = 0;
    int32_t Bottom = 0;
};

// Left <= x < Right and Top <= y < Bottom.
bool PtInRect(const TRect& rect, const TPoint& point);

// Where the corner is on a desktop of several monitors (each a rectangle in
// the layout's coordinates): the top-left corner of the monitor that contains
// the layout's origin (0, 0); when none does, of the left-most monitor (the
// top-most of those on a tie). (0, 0) when there is no monitor. An adapter
// that cannot count on a monitor at the origin reports pointer positions
// relative to this point, so that HotCornerRect stays as it is.
TPoint CornerMonitorOrigin(const std::vector<TRect>& monitors);

}  // namespace zest
