// Sleep prevention on Wayland compositors whose idle managers (swayidle and
// the like) listen to the compositor rather than to D-Bus.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "ports/System.h"
#include "wayland/WaylandConnection.h"

struct wl_surface;
struct wl_buffer;
struct zwlr_layer_surface_v1;
struct zwp_idle_inhibitor_v1;

namespace zest {

// Holds an idle inhibitor (zwp_idle_inhibitor_v1) on a surface of its own that
// stays mapped: a transparent 1x1 layer surface on the Overlay layer that
// takes no input. The compositor drops it when the connection closes, so a
// killed process releases it too; a broken connection that is mended gets it
// back. GUI thread.
class TWaylandIdleInhibitor : private IWaylandSeatObserver {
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

    // The layer surface's configure (libwayland's callback), on the
    // connection's thread.
    static void OnConfigure(void* data, zwlr_layer_surface_v1* surface, uint32_t serial,
                            uint32_t width, uint32_t height);

private:
    // The connection's thread.
    void Hold();
    void Release();
    void ConnectionLost() override;
    void Reconnected() override;

    std::shared_ptr<TWaylandConnection> FConnection;
    wl_surface* FSurface = nullptr;
    zwlr_layer_surface_v1* FLayerSurface = nullptr;
    wl_buffer* FBuffer = nullptr;
    zwp_idle_inhibitor_v1* FInhibitor = nullptr;
    bool FWanted = false;  // the connection's thread: held as the user asked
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
