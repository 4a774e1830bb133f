#include "wayland/WaylandIdleInhibitor.h"

#include <wayland-client.h>

#include "idle-inhibit-unstable-v1-client.h"
#include "wayland/LayerShell.h"

namespace zest {
namespace {

void OnClosed(void*, zwlr_layer_surface_v1*) {}

const zwlr_layer_surface_v1_listener LayerListener = {TWaylandIdleInhibitor::OnConfigure, OnClosed};

}  // namespace

TWaylandIdleInhibitor::TWaylandIdleInhibitor(std::shared_ptr<TWaylandConnection> connection)
    : FConnection(std::move(connection)) {
    FConnection->Run([this] { FConnection->AddObserver(this); });
}

TWaylandIdleInhibitor::~TWaylandIdleInhibitor() {
    FConnection->Run([this] {
        FWanted = false;
        Release();
        FConnection->RemoveObserver(this);
    });
}

void TWaylandIdleInhibitor::SetInhibited(bool inhibited) {
    if (inhibited && (!FConnection->HasIdleInhibit() || !FConnection->HasLayerShell())) return;
    FConnection->Run([this, inhibited] {
        FWanted = inhibited;
        if (inhibited)
            Hold();
        else
            Release();
    });
}

void TWaylandIdleInhibitor::ConnectionLost() {
    // The compositor has dropped the hold with the connection.
    Release();
}

void TWaylandIdleInhibitor::Reconnected() {
    if (FWanted) Hold();
}

void TWaylandIdleInhibitor::Hold() {
    if (FInhibitor || !FConnection->Compositor() || !FConnection->LayerShell() ||
        !FConnection->IdleInhibitManager())
        return;
    FSurface = wl_compositor_create_surface(FConnection->Compositor());
    // On the compositor's choice of output; an empty input region lets the
    // pointer through to what lies below.
    FLayerSurface = zwlr_layer_shell_v1_get_layer_surface(
        FConnection->LayerShell(), FSurface, nullptr, ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY,
        "zestwatch-prevent-sleep");
    zwlr_layer_surface_v1_add_listener(FLayerSurface, &LayerListener, this);
    zwlr_layer_surface_v1_set_size(FLayerSurface, 1, 1);
    zwlr_layer_surface_v1_set_anchor(
        FLayerSurface, ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM | ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
    zwlr_layer_surface_v1_set_exclusive_zone(FLayerSurface, -1);
    zwlr_layer_surface_v1_set_keyboard_interactivity(FLayerSurface, 0);
    wl_region* empty = wl_compositor_create_region(FConnection->Compositor());
    wl_surface_set_input_region(FSurface, empty);
    wl_region_destroy(empty);
    FInhibitor =
        zwp_idle_inhibit_manager_v1_create_inhibitor(FConnection->IdleInhibitManager(), FSurface);
    wl_surface_commit(FSurface);
    FHeld.store(true);
}

void TWaylandIdleInhibitor::OnConfigure(void* data, zwlr_layer_surface_v1* surface, uint32_t serial,
                                        uint32_t, uint32_t) {
    auto* self = static_cast<TWaylandIdleInhibitor*>(data);
    zwlr_layer_surface_v1_ack_configure(surface, serial);
    if (!self->FBuffer) {
        self->FBuffer = self->FConnection->CreateTransparentBuffer(1, 1);
        wl_surface_attach(self->FSurface, self->FBuffer, 0, 0);
    }
    wl_surface_commit(self->FSurface);
}

void TWaylandIdleInhibitor::Release() {
    if (FInhibitor) zwp_idle_inhibitor_v1_destroy(FInhibitor);
    FInhibitor = nullptr;
    FHeld.store(false);
    TWaylandConnection::DestroyLayerSurface(FLayerSurface, FSurface, FBuffer);
}

TWaylandExecutionState::TWaylandExecutionState(std::unique_ptr<IExecutionState> other,
                                               std::shared_ptr<TWaylandConnection> connection)
    : FOther(std::move(other)), FIdle(std::move(connection)) {}

uint32_t TWaylandExecutionState::SetThreadExecutionState(uint32_t flags) {
    const uint32_t previous = FState;
    const uint32_t other = FOther->SetThreadExecutionState(flags);
    if (!(flags & ES_CONTINUOUS)) return previous;
    FIdle.SetInhibited(flags & ES_DISPLAY_REQUIRED);
    const bool idleHeld = FIdle.Inhibited();
    const bool required = flags & (ES_DISPLAY_REQUIRED | ES_SYSTEM_REQUIRED);
    if (required && other == 0 && !idleHeld) return 0;
    FState = flags;
    return previous;
}

}  // namespace zest
