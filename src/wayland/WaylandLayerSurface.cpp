#include "wayland/WaylandLayerSurface.h"

#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include "wayland/LayerShell.h"

namespace zest {
namespace {

// A buffer of width x height fully transparent pixels; nullptr on failure.
wl_buffer* TransparentBuffer(wl_shm* shm, int32_t width, int32_t height) {
    if (!shm || width <= 0 || height <= 0) return nullptr;
    const int32_t stride = width * 4;
    const int32_t size = stride * height;
    const int fd = memfd_create("zestwatch-buffer", MFD_CLOEXEC);
    if (fd < 0) return nullptr;
    // A new file reads as zeros: ARGB 0, fully transparent.
    if (ftruncate(fd, size) < 0) {
        close(fd);
        return nullptr;
    }
    wl_shm_pool* pool = wl_shm_create_pool(shm, fd, size);
    wl_buffer* buffer =
        wl_shm_pool_create_buffer(pool, 0, width, height, stride, WL_SHM_FORMAT_ARGB8888);
    wl_shm_pool_destroy(pool);
    close(fd);
    return buffer;
}

}  // namespace

// `data` is the TWaylandLayerSurface.
struct TWaylandLayerSurface::TListeners {
    static void Configure(void* data, zwlr_layer_surface_v1*, uint32_t serial, uint32_t, uint32_t) {
        static_cast<TWaylandLayerSurface*>(data)->Configured(serial);
    }
    static void Closed(void* data, zwlr_layer_surface_v1*) {
        // The compositor took the surface away (its output went): made again
        // when the outputs change.
        static_cast<TWaylandLayerSurface*>(data)->Destroy(false);
    }
    static constexpr zwlr_layer_surface_v1_listener Layer = {Configure, Closed};
};

TWaylandLayerSurface::TWaylandLayerSurface(TWaylandConnection& connection,
                                           ILayerSurfaceOwner& owner)
    : FConnection(connection), FOwner(owner), FSelf(std::make_shared<TWaylandLayerSurface*>(this)) {
    FConnection.Run([this] { FConnection.AddObserver(this); });
}

TWaylandLayerSurface::~TWaylandLayerSurface() {
    FConnection.Run([this] {
        FConnection.RemoveObserver(this);
        if (FLayerSurface) zwlr_layer_surface_v1_destroy(FLayerSurface);
        if (FSurface) wl_surface_destroy(FSurface);
        if (FBuffer) wl_buffer_destroy(FBuffer);
        // Answers still to come find nothing.
        FSelf.reset();
    });
}

void TWaylandLayerSurface::Show(const TLayerSurfaceShape& shape) {
    FShape = shape;
    FWanted = true;
    if (!FSurface) Make();
}

void TWaylandLayerSurface::Hide() {
    FWanted = false;
    Destroy(false);
}

void TWaylandLayerSurface::Make() {
    FOutput = FShape.OnCornerOutput ? FConnection.CornerOutput() : nullptr;
    wl_compositor* compositor = FConnection.Compositor();
    if (!compositor || !FConnection.LayerShell() || (FShape.OnCornerOutput && !FOutput) ||
        FShape.Width <= 0 || FShape.Height <= 0)
        return;
    FSurface = wl_compositor_create_surface(compositor);
    FLayerSurface = zwlr_layer_shell_v1_get_layer_surface(FConnection.LayerShell(), FSurface,
                                                          FOutput, FShape.Layer, FShape.Namespace);
    zwlr_layer_surface_v1_add_listener(FLayerSurface, &TListeners::Layer, this);
    zwlr_layer_surface_v1_set_size(FLayerSurface, FShape.Width, FShape.Height);
    zwlr_layer_surface_v1_set_anchor(FLayerSurface, FShape.Anchor);
    // -1: drawn over panels too, and nothing moves aside for it.
    zwlr_layer_surface_v1_set_exclusive_zone(FLayerSurface, -1);
    zwlr_layer_surface_v1_set_keyboard_interactivity(FLayerSurface, 0);
    wl_region* region = wl_compositor_create_region(compositor);
    if (FShape.TakesPointer) wl_region_add(region, 0, 0, FShape.Width, FShape.Height);
    wl_surface_set_input_region(FSurface, region);
    wl_region_destroy(region);
    ++FPlacement;
    FOwner.SurfaceMade(FSurface);
    // The first commit carries no buffer; the compositor answers with a
    // configure, and the buffer that maps the surface follows it.
    wl_surface_commit(FSurface);
}

void TWaylandLayerSurface::Configured(uint32_t serial) {
    zwlr_layer_surface_v1_ack_configure(FLayerSurface, serial);
    if (FBuffer) {
        wl_surface_commit(FSurface);
        return;
    }
    FBuffer = TransparentBuffer(FConnection.Shm(), FShape.Width, FShape.Height);
    wl_surface_attach(FSurface, FBuffer, 0, 0);
    wl_surface_damage(FSurface, 0, 0, FShape.Width, FShape.Height);
    wl_surface_commit(FSurface);
    // The compositor hands the surface to a resting pointer while it handles
    // this commit; its answer to the sync comes after that enter.
    FConnection.Sync([self = std::weak_ptr(FSelf), placement = FPlacement] {
        const auto alive = self.lock();
        if (alive && placement == (*alive)->FPlacement) (*alive)->FOwner.SurfaceShown();
    });
}

void TWaylandLayerSurface::Destroy(bool connectionLost) {
    FOutput = nullptr;
    if (!FSurface) return;
    FOwner.SurfaceGoing(connectionLost);
    zwlr_layer_surface_v1_destroy(FLayerSurface);
    wl_surface_destroy(FSurface);
    if (FBuffer) wl_buffer_destroy(FBuffer);
    FLayerSurface = nullptr;
    FSurface = nullptr;
    FBuffer = nullptr;
    ++FPlacement;
}

void TWaylandLayerSurface::OutputsChanged() {
    if (!FWanted) return;
    if (FSurface && (!FShape.OnCornerOutput || FOutput == FConnection.CornerOutput())) return;
    Destroy(false);
    Make();
}

void TWaylandLayerSurface::ConnectionLost() { Destroy(true); }

void TWaylandLayerSurface::Reconnected() {
    if (FWanted && !FSurface) Make();
}

}  // namespace zest
