// The hot corner on wlroots compositors (sway, Hyprland, labwc, river,
// Wayfire): a transparent layer-shell surface over the corner that the
// compositor reports the pointer on.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "ports/System.h"
#include "wayland/WaylandConnection.h"
#include "wayland/WaylandLayerSurface.h"

struct wl_surface;

namespace zest {

// A Wayland client sees the pointer only over its own surfaces, so the hook
// places one over the corner: a HotCornerSize square in the chosen corner of
// the output that the connection names (the one at the layout's origin, else the
// left-most), on the Top layer (under full-screen windows), with no exclusive
// zone and no keyboard focus, its whole area taking pointer input, nothing
// drawn. It exists only while the hook is installed, and is rebuilt when
// outputs are added, removed or moved, and when the connection is mended (a
// visit under way when it broke is over: no chord comes of it).
//
// The sink runs on the connection's thread (the hook thread), one call at a
// time: pointer enter and motion on the surface are moves to that point (in
// the corner's frame: the surface's coordinates, mirrored for a right or a
// bottom corner); a leave is a move to a point
// outside the corner. An enter that only comes
// because the surface appeared under a resting pointer (at start, when the
// hot corner is switched on, when the surface is rebuilt) is no move: a visit
// begins with a motion into the corner.
//
// As the input state: the buttons are those pressed on the surface and not
// yet released; the pointer's position is known only while it is over the
// surface. The keyboard's state cannot be read: a Wayland client learns
// modifiers only while it has keyboard focus, which the corner never takes,
// so held modifiers do not hold the chord back here. While the screen is
// locked the lock screen lies over the corner, so the pointer never reaches
// the surface and no visit begins.
//
// The surface takes the clicks in its square (layer surfaces do). A button
// pressed on it spoils the visit: no chord until the pointer has left and
// come back, also once the button is up. MaySendKeys makes a round trip on
// the connection first, so that a leave the compositor sent while this
// process could not read it (stopped, or starved) counts before the chord.
class TWaylandCornerHook : public IMouseHook,
                           public IInputState,
                           private IWaylandSeatObserver,
                           private ILayerSurfaceOwner {
public:
    explicit TWaylandCornerHook(std::shared_ptr<TWaylandConnection> connection);
    ~TWaylandCornerHook() override;
    TWaylandCornerHook(const TWaylandCornerHook&) = delete;
    TWaylandCornerHook& operator=(const TWaylandCornerHook&) = delete;

    // GUI thread. The side of the square; 0 places no surface.
    void SetCornerSize(int32_t size) override;
    // GUI thread. An installed hook's surface is placed anew in that corner.
    void SetCorner(TCorner corner) override;
    // GUI thread. 0 when the compositor has no layer shell. A second SetHook
    // replaces the first. Unhook returns once no call of the sink runs.
    THookHandle SetHook(IMouseHookSink& sink) override;
    void Unhook(THookHandle hook) override;
    // Nothing to pass on: the compositor gives every client its own events.
    intptr_t CallNextHook(THookHandle hook, int code, uint32_t message,
                          const TPoint& point) override;

    // Thread-safe.
    bool ButtonHeld(uint8_t virtualKey) override;
    bool GetKeyboardState(uint8_t table[256]) override;
    bool GetCursorPos(TPoint& point) override;
    // Not on the connection's thread (a worker's); blocks for a round trip.
    bool MaySendKeys() override;

private:
    // The connection's thread.
    void PointerEnter(wl_surface* surface, int32_t x, int32_t y) override;
    void PointerMotion(int32_t x, int32_t y) override;
    void PointerLeave(wl_surface* surface) override;
    void PointerButton(uint32_t button, bool pressed) override;
    void SurfaceShown() override;
    void SurfaceGoing(bool connectionLost) override;
    void Place();
    void Move(int32_t x, int32_t y);
    TPoint InCornerFrame(int32_t x, int32_t y) const;

    std::shared_ptr<TWaylandConnection> FConnection;
    std::atomic<int32_t> FSize{0};
    std::atomic<TCorner> FCorner{TCorner::TopLeft};
    // The connection's thread only.
    IMouseHookSink* FSink = nullptr;
    THookHandle FHandle = 0;
    THookHandle FLastHandle = 0;
    TWaylandLayerSurface FLayer;
    // Raised when the compositor has shown the surface and said so; an enter
    // before that came with the surface's creation.
    bool FSettled = false;
    // Written on the connection's thread, read by workers.
    std::atomic<bool> FPointerOver{false};
    std::atomic<int64_t> FPosition{0};
    std::atomic<uint32_t> FButtons{0};  // bit 0 left, bit 1 right
    // A button was pressed on the surface since the pointer came.
    std::atomic<bool> FClicked{false};
};

}  // namespace zest
