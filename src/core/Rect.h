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

// The monitor that has the hot corner on a desktop of several monitors (each
// a rectangle in the layout's coordinates): the one that contains the
// layout's origin (0, 0); when none does, the left-most monitor (the top-most
// of those on a tie), so that the corner always lies where a pointer can go.
// An empty rectangle at (0, 0) when there is no monitor. An adapter that
// cannot count on a monitor at the origin reports pointer positions in the
// corner's frame of this monitor (CornerFramePoint), so that HotCornerRect
// stays as it is.
TRect CornerMonitorRect(const std::vector<TRect>& monitors);

// A point of the layout in the frame of `corner` of `monitor`: the monitor's
// pixel in that corner is (0, 0), and x and y grow into the monitor (a right
// corner's x counts leftwards from the monitor's last column, a bottom one's
// y upwards from its last row). The top-left frame is the layout moved so
// that the monitor's origin is (0, 0).
TPoint CornerFramePoint(TCorner corner, const TRect& monitor, const TPoint& point);

}  // namespace zest
