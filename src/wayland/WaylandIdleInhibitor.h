// Sleep prevention on Wayland compositors whose idle managers (swayidle and
// the like) listen to the compositor rather than to D-Bus.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "ports/System.h"
#include "wayland/WaylandConnection.h"
#include "wayland/WaylandLayerSurface.h"

struct wl_surface;
struct zwp_idle_inhibitor_v1;

namespace zest {

// Holds an idle inhibitor (zwp_idle_inhibitor_v1) on a surface of its own that
// stays mapped: a transparent 1x1 layer surface on the Overlay layer that
// takes no input. The compositor drops it when the connection closes, so a
// killed process releases it too; a broken connection that is mended gets it
// back, and so does a surface the compositor closed, once the outputs change.
// GUI thread.
class TWaylandIdleInhibitor : private ILayerSurfaceOwner {
public:
    explicit TWaylandIdleInhibitor(std::shared_ptr<TWaylandConnection> connection);
    ~TWaylandIdleInhibitor() override;
    TWaylandIdleInhibitor(const TWaylandIdleInhibitor&) = delete;
    TWaylandIdleInhibitor& operator=(const TWaylandIdleInhibitor&) = delete;

    // Holds (true) or releases (false); Inhibited tells whether a hold took
    // (none without idle-inhibit and the layer shell, nor while the
    // connection is being mended). Releasing what is not held does nothing.
    void SetInhibited(bool inhibited);
    bool Inhibited() const { return FHeld.load(); }

private:
    // The connection's thread.
    void SurfaceMade(wl_surface* surface) override;
    void SurfaceGoing(bool connectionLost) override;

    std::shared_ptr<TWaylandConnection> FConnection;
    TWaylandLayerSurface FLayer;
    zwp_idle_inhibitor_v1* FInhibitor = nullptr;  // the connection's thread
    std::atomic<bool> FHeld{false};
};

// The execution state with the idle inhibitor beside another one (the D-Bus
// screen saver and logind requests): the display part also holds the
// inhibitor. Reports like the other: the flags of the last accepted call, 0
// when something was required and neither could take anything. GUI thread.
class TWaylandExecutionState : public IExecutionState {
public:
    TWaylandExecutionState(std::unique_ptr<IExecutionState> other,
                           std::shared_ptr<TWaylandConnection> connection);
    uint32_t SetThreadExecutionState(uint32_t flags) override;

private:
    std::unique_ptr<IExecutionState> FOther;
    TWaylandIdleInhibitor FIdle;
    uint32_t FState = ES_CONTINUOUS;
};

}  // namespace zest
