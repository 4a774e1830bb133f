/*
 * Keeps the display awake by tying an idle inhibitor to the life of a 1x1 layer surface.
 * SetInhibited only shows or hides that surface; the layer's calls to SurfaceMade and SurfaceGoing
 * create and destroy the inhibitor and set FHeld, so the hold follows the surface through every
 * rebuild. TWaylandExecutionState hands each request to another execution state too and joins both
 * results in one answer.
 */
#include "wayland/WaylandIdleInhibitor.h"

#include <wayland-client.h>

#include "idle-inhibit-unstable-v1-client.h"
#include "wayland/LayerShell.h"

namespace zest {

TWaylandIdleInhibitor::TWaylandIdleInhibitor(std::shared_ptr<TWaylandConnection> connection)
    : FConnection(std::move(connection)), FLayer(*FConnection, *this) {}

TWaylandIdleInhibitor::~TWaylandIdleInhibitor() {
    // FLayer's own destructor destroys the surface without calling SurfaceGoing, so the inhibitor
    // is released by hiding here.
    FConnection->Run([this] { FLayer.Hide(); });
}

void TWaylandIdleInhibitor::SetInhibited(bool inhibited) {
    if (inhibited && (!FConnection->HasIdleInhibit() || !FConnection->HasLayerShell())) return;
    FConnection->Run([this, inhibited] {
        if (!inhibited) {
            FLayer.Hide();
            return;
        }
        TLayerSurfaceShape shape;
        // On the compositor's choice of output; the empty input region lets
        // the pointer through to what lies below.
        shape.Layer = ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY;
        shape.Namespace = "zestwatch-prevent-sleep";
        shape.Width = shape.Height = 1;
        shape.Anchor = ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM | ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT;
        FLayer.Show(shape);
    });
}

void TWaylandIdleInhibitor::SurfaceMade(wl_surface* surface) {
    // A connection mended without idle-inhibit leaves the surface bare.
    if (!FConnection->IdleInhibitManager()) return;
    FInhibitor =
        zwp_idle_inhibit_manager_v1_create_inhibitor(FConnection->IdleInhibitManager(), surface);
    FHeld.store(true);
}

void TWaylandIdleInhibitor::SurfaceGoing(bool) {
    // After a break the compositor has dropped the hold with the connection.
    if (FInhibitor) zwp_idle_inhibitor_v1_destroy(FInhibitor);
    FInhibitor = nullptr;
    FHeld.store(false);
}

TWaylandExecutionState::TWaylandExecutionState(std::unique_ptr<IExecutionState> other,
                                               std::shared_ptr<TWaylandConnection> connection)
    : FOther(std::move(other)), FIdle(std::move(connection)) {}

uint32_t TWaylandExecutionState::SetThreadExecutionState(uint32_t flags) {
    const uint32_t previous = FState;
    const uint32_t other = FOther->SetThreadExecutionState(flags);
    // A call without ES_CONTINUOUS reaches FOther only; the inhibitor and the remembered flags
    // stay as they were.
    if (!(flags & ES_CONTINUOUS)) return previous;
    FIdle.SetInhibited(flags & ES_DISPLAY_REQUIRED);
    const bool idleHeld = FIdle.Inhibited();
    const bool required = flags & (ES_DISPLAY_REQUIRED | ES_SYSTEM_REQUIRED);
    // When the display is required, a 0 from FOther is made good by a held inhibitor. With
    // ES_SYSTEM_REQUIRED alone the inhibitor has just been released, so FOther decides. A refusal
    // keeps the old FState.
    if (required && other == 0 && !idleHeld) return 0;
    FState = flags;
    return previous;
}

}  // namespace zest
