#include "wayland/WaylandCornerHook.h"

#include <wayland-client.h>

#include "wayland/LayerShell.h"

namespace zest {
namespace {

constexpr uint32_t BTN_LEFT = 0x110;
constexpr uint32_t BTN_RIGHT = 0x111;

int64_t Pack(int32_t x, int32_t y) {
    return static_cast<int64_t>(static_cast<uint64_t>(static_cast<uint32_t>(x)) << 32 |
                                static_cast<uint32_t>(y));
}

TPoint Unpack(int64_t packed) {
    return {static_cast<int32_t>(static_cast<uint64_t>(packed) >> 32),
            static_cast<int32_t>(static_cast<uint32_t>(packed))};
}

const zwlr_layer_surface_v1_listener* LayerListener();

}  // namespace

TWaylandCornerHook::TWaylandCornerHook(std::shared_ptr<TWaylandConnection> connection)
    : FConnection(std::move(connection)) {
    FConnection->Run([this] { FConnection->AddObserver(this); });
}

TWaylandCornerHook::~TWaylandCornerHook() {
    FConnection->Run([this] {
        Remove();
        FSink = nullptr;
        FConnection->RemoveObserver(this);
    });
}

void TWaylandCornerHook::SetCornerSize(int32_t size) { FSize.store(size > 0 ? size : 0); }

THookHandle TWaylandCornerHook::SetHook(IMouseHookSink& sink) {
    if (!FConnection->HasLayerShell()) return 0;
    THookHandle handle = 0;
    FConnection->Run([&] {
        Remove();
        FSink = &sink;
        FHandle = handle = ++FLastHandle;
        Place();
    });
    return handle;
}

void TWaylandCornerHook::Unhook(THookHandle hook) {
    if (hook == 0) return;
    FConnection->Run([&] {
        if (hook != FHandle) return;
        Remove();
        FSink = nullptr;
        FHandle = 0;
    });
}

intptr_t TWaylandCornerHook::CallNextHook(THookHandle, int, uint32_t, const TPoint&) { return 0; }

bool TWaylandCornerHook::ButtonHeld(uint8_t virtualKey) {
    const uint32_t buttons = FButtons.load();
    if (virtualKey == VK_LBUTTON) return buttons & 1;
    if (virtualKey == VK_RBUTTON) return buttons & 2;
    return false;
}

bool TWaylandCornerHook::GetKeyboardState(uint8_t[256]) { return false; }

bool TWaylandCornerHook::MaySendKeys() {
    // The events that came before the answer, a leave among them, have been
    // handed to the sink by the time it is here.
    return FConnection->RoundTrip() && FPointerOver.load() && !FClicked.load();
}

bool TWaylandCornerHook::GetCursorPos(TPoint& point) {
    if (!FPointerOver.load()) return false;
    point = Unpack(FPosition.load());
    return true;
}

void TWaylandCornerHook::Place() {
    const int32_t size = FSize.load();
    FOutput = FConnection->CornerOutput();
    if (!FSink || size <= 0 || !FConnection->LayerShell() || !FConnection->Compositor() || !FOutput)
        return;
    FSurface = wl_compositor_create_surface(FConnection->Compositor());
    FLayerSurface = zwlr_layer_shell_v1_get_layer_surface(FConnection->LayerShell(), FSurface,
                                                          FOutput, ZWLR_LAYER_SHELL_V1_LAYER_TOP,
                                                          "zestwatch-hot-corner");
    zwlr_layer_surface_v1_add_listener(FLayerSurface, LayerListener(), this);
    zwlr_layer_surface_v1_set_size(FLayerSurface, size, size);
    zwlr_layer_surface_v1_set_anchor(
        FLayerSurface, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT);
    // -1: drawn over panels too, and nothing moves aside for it.
    zwlr_layer_surface_v1_set_exclusive_zone(FLayerSurface, -1);
    zwlr_layer_surface_v1_set_keyboard_interactivity(FLayerSurface, 0);
    wl_region* region = wl_compositor_create_region(FConnection->Compositor());
    wl_region_add(region, 0, 0, size, size);
    wl_surface_set_input_region(FSurface, region);
    wl_region_destroy(region);
    FSettled = false;
    ++FPlacement;
    // The first commit carries no buffer; the compositor answers with a
    // configure, and the buffer that maps the surface follows it.
    wl_surface_commit(FSurface);
}

void TWaylandCornerHook::Remove() {
    TWaylandConnection::DestroyLayerSurface(FLayerSurface, FSurface, FBuffer);
    FOutput = nullptr;
    FSettled = false;
    ++FPlacement;
    FPointerOver.store(false);
    FButtons.store(0);
}

void TWaylandCornerHook::OnConfigure(void* data, zwlr_layer_surface_v1* surface, uint32_t serial,
                                     uint32_t, uint32_t) {
    auto* self = static_cast<TWaylandCornerHook*>(data);
    zwlr_layer_surface_v1_ack_configure(surface, serial);
    if (self->FBuffer) {
        wl_surface_commit(self->FSurface);
        return;
    }
    const int32_t size = self->FSize.load();
    self->FBuffer = self->FConnection->CreateTransparentBuffer(size, size);
    wl_surface_attach(self->FSurface, self->FBuffer, 0, 0);
    wl_surface_damage(self->FSurface, 0, 0, size, size);
    wl_surface_commit(self->FSurface);
    // The compositor hands the surface to a resting pointer while it handles
    // this commit; its answer to the sync comes after that enter.
    self->FConnection->Sync([self, placement = self->FPlacement] {
        if (placement == self->FPlacement) self->FSettled = true;
    });
}

void TWaylandCornerHook::OnClosed(void* data, zwlr_layer_surface_v1*) {
    // The compositor took the surface away (its output went): wait for the
    // outputs to change.
    static_cast<TWaylandCornerHook*>(data)->Remove();
}

namespace {

const zwlr_layer_surface_v1_listener* LayerListener() {
    static const zwlr_layer_surface_v1_listener listener = {TWaylandCornerHook::OnConfigure,
                                                            TWaylandCornerHook::OnClosed};
    return &listener;
}

}  // namespace

void TWaylandCornerHook::OutputsChanged() {
    if (!FSink) return;
    if (FSurface && FOutput == FConnection->CornerOutput()) return;
    Remove();
    Place();
}

void TWaylandCornerHook::ConnectionLost() {
    // The pointer counts as gone: the visit under way ends here.
    if (FPointerOver.load()) PointerLeave(FSurface);
    Remove();
}

void TWaylandCornerHook::Reconnected() {
    if (FSink && !FSurface) Place();
}

void TWaylandCornerHook::Move(int32_t x, int32_t y) {
    if (FSink) FSink->MouseHookProc(0, WM_MOUSEMOVE, TPoint{x, y});
}

void TWaylandCornerHook::PointerEnter(wl_surface* surface, int32_t x, int32_t y) {
    if (!surface || surface != FSurface) return;
    FPosition.store(Pack(x, y));
    FClicked.store(false);
    FPointerOver.store(true);
    if (FSettled) Move(x, y);
}

void TWaylandCornerHook::PointerMotion(int32_t x, int32_t y) {
    if (!FPointerOver.load()) return;
    FPosition.store(Pack(x, y));
    Move(x, y);
}

void TWaylandCornerHook::PointerLeave(wl_surface* surface) {
    if (!surface || surface != FSurface) return;
    FPointerOver.store(false);
    FButtons.store(0);
    const int32_t size = FSize.load();
    Move(size, size);
}

void TWaylandCornerHook::PointerButton(uint32_t button, bool pressed) {
    if (!FPointerOver.load()) return;
    if (pressed) FClicked.store(true);
    const uint32_t bit = button == BTN_LEFT ? 1u : button == BTN_RIGHT ? 2u : 0u;
    if (pressed)
        FButtons.fetch_or(bit);
    else
        FButtons.fetch_and(~bit);
}

}  // namespace zest
