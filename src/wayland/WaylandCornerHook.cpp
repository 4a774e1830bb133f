/*
 * Turns the pointer events on a small corner surface into mouse moves for the installed sink, and
 * keeps the state of the visit for other threads to read. Work on the surface, the sink or the
 * handle goes through FConnection->Run, while the values that cross threads are atomics. SetHook
 * places the surface; an enter opens a visit, motions report points, and a leave or the surface's
 * removal closes it. Before a chord is typed, MaySendKeys tells whether the visit still stands.
 */
#include "wayland/WaylandCornerHook.h"

#include "core/Rect.h"
#include "wayland/LayerShell.h"

namespace zest {
namespace {

constexpr uint32_t BTN_LEFT = 0x110;
constexpr uint32_t BTN_RIGHT = 0x111;

// Both coordinates share one 64-bit value, so that a reader of FPosition never pairs the x of one
// move with the y of another. Each goes through uint32_t first, else a negative y would spread its
// sign over x: Pack(1, -1) is 0x00000001FFFFFFFF.
int64_t Pack(int32_t x, int32_t y) {
    return static_cast<int64_t>(static_cast<uint64_t>(static_cast<uint32_t>(x)) << 32 |
                                static_cast<uint32_t>(y));
}

TPoint Unpack(int64_t packed) {
    return {static_cast<int32_t>(static_cast<uint64_t>(packed) >> 32),
            static_cast<int32_t>(static_cast<uint32_t>(packed))};
}

}  // namespace

TWaylandCornerHook::TWaylandCornerHook(std::shared_ptr<TWaylandConnection> connection)
    : FConnection(std::move(connection)), FLayer(*FConnection, *this) {
    FConnection->Run([this] { FConnection->AddObserver(this); });
}

TWaylandCornerHook::~TWaylandCornerHook() {
    FConnection->Run([this] {
        FLayer.Hide();
        FSink = nullptr;
        FConnection->RemoveObserver(this);
    });
}

void TWaylandCornerHook::SetCornerSize(int32_t size) { FSize.store(size > 0 ? size : 0); }

void TWaylandCornerHook::SetCorner(TCorner corner) {
    if (FCorner.exchange(corner) == corner) return;
    // An installed hook's square moves: a visit under way ends with the old
    // surface.
    FConnection->Run([this] {
        if (!FSink) return;
        FLayer.Hide();
        Place();
    });
}

THookHandle TWaylandCornerHook::SetHook(IMouseHookSink& sink) {
    if (!FConnection->HasLayerShell()) return 0;
    THookHandle handle = 0;
    FConnection->Run([&] {
        // Show makes a surface only when none stands, so the old one has to go first for the new
        // hook to start with a fresh visit.
        FLayer.Hide();
        FSink = &sink;
        // Handles count up from 1, which leaves 0 to mean no hook.
        FHandle = handle = ++FLastHandle;
        Place();
    });
    return handle;
}

void TWaylandCornerHook::Unhook(THookHandle hook) {
    if (hook == 0) return;
    FConnection->Run([&] {
        // A handle that a later SetHook replaced matches nothing: after handles 1 and 2, Unhook(1)
        // leaves the second hook in place.
        if (hook != FHandle) return;
        FLayer.Hide();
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
    TLayerSurfaceShape shape;
    shape.OnCornerOutput = true;
    shape.Layer = ZWLR_LAYER_SHELL_V1_LAYER_TOP;
    shape.Namespace = "zestwatch-hot-corner";
    shape.Width = shape.Height = FSize.load();
    const TCorner corner = FCorner.load();
    const bool right = corner == TCorner::TopRight || corner == TCorner::BottomRight;
    const bool bottom = corner == TCorner::BottomLeft || corner == TCorner::BottomRight;
    shape.Anchor =
        (bottom ? ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM : ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP) |
        (right ? ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT : ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT);
    shape.TakesPointer = true;
    FLayer.Show(shape);
}

void TWaylandCornerHook::SurfaceShown() { FSettled = true; }

// FLayer calls this before it destroys the surface, so PointerLeave still finds the surface it
// compares with. Only a lost connection sends the sink a move outside; a Hide or a rebuild just
// clears the state.
void TWaylandCornerHook::SurfaceGoing(bool connectionLost) {
    // The pointer counts as gone: the visit under way ends here.
    if (connectionLost && FPointerOver.load()) PointerLeave(FLayer.Surface());
    FSettled = false;
    FPointerOver.store(false);
    FButtons.store(0);
}

void TWaylandCornerHook::Move(int32_t x, int32_t y) {
    if (FSink) FSink->MouseHookProc(0, WM_MOUSEMOVE, TPoint{x, y});
}

TPoint TWaylandCornerHook::InCornerFrame(int32_t x, int32_t y) const {
    // The surface is the square itself: its far edges are the monitor's.
    const int32_t size = FSize.load();
    return CornerFramePoint(FCorner.load(), {0, 0, size, size}, {x, y});
}

void TWaylandCornerHook::PointerEnter(wl_surface* surface, int32_t surfaceX, int32_t surfaceY) {
    if (!surface || surface != FLayer.Surface()) return;
    const auto [x, y] = InCornerFrame(surfaceX, surfaceY);
    // Stored before FPointerOver is raised, so that a thread which sees this enter's flag finds
    // this visit's point or a later one.
    FPosition.store(Pack(x, y));
    FClicked.store(false);
    FPointerOver.store(true);
    // An enter that comes before SurfaceShown is recorded but not reported; the next motion is the
    // sink's first news of it.
    if (FSettled) Move(x, y);
}

void TWaylandCornerHook::PointerMotion(int32_t surfaceX, int32_t surfaceY) {
    if (!FPointerOver.load()) return;
    const auto [x, y] = InCornerFrame(surfaceX, surfaceY);
    FPosition.store(Pack(x, y));
    Move(x, y);
}

void TWaylandCornerHook::PointerLeave(wl_surface* surface) {
    // Without the null check, a leave for no surface would match a layer that has none.
    if (!surface || surface != FLayer.Surface()) return;
    FPointerOver.store(false);
    FButtons.store(0);
    const int32_t size = FSize.load();
    // Already in the corner's frame: a square of side 10 covers 0 to 9, so (10, 10) lies just
    // outside it.
    Move(size, size);
}

void TWaylandCornerHook::PointerButton(uint32_t button, bool pressed) {
    if (!FPointerOver.load()) return;
    if (pressed) FClicked.store(true);
    // Other buttons get no bit and leave FButtons as it is, yet their press has set FClicked. With
    // left and right both down the value is 3; releasing left leaves 2.
    const uint32_t bit = button == BTN_LEFT ? 1u : button == BTN_RIGHT ? 2u : 0u;
    if (pressed)
        FButtons.fetch_or(bit);
    else
        FButtons.fetch_and(~bit);
}

}  // namespace zest
