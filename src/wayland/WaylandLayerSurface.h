// A transparent layer-shell surface of the program's own, kept for as long as
// its owner wants it: the hot corner's square and the idle inhibitor's pixel.
#pragma once

#include <cstdint>
#include <memory>

#include "wayland/WaylandConnection.h"

struct wl_surface;
struct wl_buffer;
struct wl_output;
struct zwlr_layer_surface_v1;

namespace zest {

// What a surface looks like. Layer and anchor are the layer shell's values
// (zwlr_layer_shell_v1_layer, zwlr_layer_surface_v1_anchor).
struct TLayerSurfaceShape {
    // On the output that holds the hot corner, made again when another one
    // does; else on the compositor's choice.
    bool OnCornerOutput = false;
    uint32_t Layer = 0;
    const char* Namespace = "";
    int32_t Width = 0;
    int32_t Height = 0;
    uint32_t Anchor = 0;
    // The whole area takes pointer input; else none of it does and the
    // pointer reaches what lies below.
    bool TakesPointer = false;
};

// What the owner of a surface is told, on the connection's thread.
class ILayerSurfaceOwner {
public:
    virtual ~ILayerSurfaceOwner() = default;
    // The surface was made; its first commit comes after this returns, so
    // what belongs to the surface is made here.
    virtual void SurfaceMade(wl_surface* /*surface*/) {}
    // The compositor has handled the commit that mapped the surface: a
    // pointer that rested where it appeared has been told already.
    virtual void SurfaceShown() {}
    // The surface is about to be destroyed: what belongs to it goes first.
    // `connectionLost`: because the connection broke (destroying sends
    // nothing then).
    virtual void SurfaceGoing(bool /*connectionLost*/) {}
};

// Owns one layer surface, its wl_surface and its buffer of transparent
// pixels, through their whole life: made on Show (an empty first commit; at
// the compositor's configure the acknowledgement, then the buffer that maps
// it), taken away on Hide. While it is wanted it is made again when the
// connection is mended, when the compositor closed it and the outputs
// change, and, on the corner's output, when another output holds the corner.
// No surface is made while the connection lacks the layer shell, or the
// corner has no output.
//
// Made and destroyed on any thread (the work is handed to the connection's
// thread); everything else on the connection's thread. The owner outlives it
// and hides it before going: the destructor tells the owner nothing.
class TWaylandLayerSurface : private IWaylandSeatObserver {
public:
    TWaylandLayerSurface(TWaylandConnection& connection, ILayerSurfaceOwner& owner);
    ~TWaylandLayerSurface() override;
    TWaylandLayerSurface(const TWaylandLayerSurface&) = delete;
    TWaylandLayerSurface& operator=(const TWaylandLayerSurface&) = delete;

    // Wanted with this shape: made now, unless one exists already (Hide
    // first to make it anew).
    void Show(const TLayerSurfaceShape& shape);
    // No longer wanted: destroyed.
    void Hide();
    // nullptr while there is none.
    wl_surface* Surface() const { return FSurface; }

private:
    struct TListeners;
    void Make();
    void Destroy(bool connectionLost);
    void Configured(uint32_t serial);
    void OutputsChanged() override;
    void ConnectionLost() override;
    void Reconnected() override;

    TWaylandConnection& FConnection;
    ILayerSurfaceOwner& FOwner;
    TLayerSurfaceShape FShape;
    bool FWanted = false;
    wl_surface* FSurface = nullptr;
    zwlr_layer_surface_v1* FLayerSurface = nullptr;
    wl_buffer* FBuffer = nullptr;
    wl_output* FOutput = nullptr;  // where a corner surface was made
    // Counts the surfaces made and destroyed, so that an answer meant for one
    // that is gone is dropped.
    uint64_t FPlacement = 0;
    // Held by the answers the connection keeps, which may outlive this.
    std::shared_ptr<TWaylandLayerSurface*> FSelf;
};

}  // namespace zest
