/*
 * Keeps one record per bound wl_output, lets the listeners fill it event by event, and works out
 * the corner's output from the records whose layout is complete. Offer binds a global and attaches
 * the listeners with the record's address as their data; the events then write plain fields, and a
 * closing "done" calls FChanged. Outputs and the xdg-output manager may be announced in either
 * order: whichever comes second leads to the per-output xdg object. CornerOutput computes afresh
 * on each call, so no choice is cached.
 */
#include "wayland/WaylandOutputs.h"

#include <wayland-client.h>

#include <algorithm>
#include <optional>

#include "wayland/CornerChoice.h"
#include "xdg-output-unstable-v1-client.h"

namespace zest {

// Held by unique_ptr because the listeners keep its address: the record must not move when
// FOutputs grows or shrinks.
struct TWaylandOutputs::TOutput {
    TWaylandOutputs* Owner = nullptr;
    uint32_t Name = 0;
    wl_output* Output = nullptr;
    zxdg_output_v1* XdgOutput = nullptr;
    int32_t X = 0;
    int32_t Y = 0;
    int32_t LogicalX = 0;
    int32_t LogicalY = 0;
    int32_t LogicalWidth = 0;
    int32_t LogicalHeight = 0;
    // wl_output's current mode, in the output's own pixels, and its scale
    // and turn: the logical size where xdg-output is missing.
    int32_t ModeWidth = 0;
    int32_t ModeHeight = 0;
    int32_t Scale = 1;
    bool Turned = false;        // a quarter turn: width and height swap
    bool Known = false;         // its first "done" has come
    bool LogicalKnown = false;  // and xdg-output's
    // Once an xdg object exists its own "done" is needed too, so an output that was known drops
    // out again when the manager arrives late, until its logical size has come.
    bool LayoutKnown() const { return Known && (!XdgOutput || LogicalKnown); }
    // Without xdg-output, a 3840x2160 mode with scale 2 and a quarter turn gives width 2160 / 2 =
    // 1080 and height 3840 / 2 = 1920.
    TOutputBox Box() const {
        if (XdgOutput) return {LogicalX, LogicalY, LogicalWidth, LogicalHeight};
        const int32_t scale = Scale > 0 ? Scale : 1;
        const int32_t width = (Turned ? ModeHeight : ModeWidth) / scale;
        const int32_t height = (Turned ? ModeWidth : ModeHeight) / scale;
        return {X, Y, width, height};
    }
};

// libwayland's C callbacks; `data` is the TOutput.
struct TWaylandOutputs::TListeners {
    static TOutput& Of(void* data) { return *static_cast<TOutput*>(data); }

    static void Geometry(void* data, wl_output*, int32_t x, int32_t y, int32_t, int32_t, int32_t,
                         const char*, const char*, int32_t transform) {
        TOutput& output = Of(data);
        output.X = x;
        output.Y = y;
        // The quarter turns are the odd transform values: 1, 3, and flipped 5 and 7.
        output.Turned = transform & 1;  // 90 and 270, flipped or not
    }
    static void Mode(void* data, wl_output*, uint32_t flags, int32_t width, int32_t height,
                     int32_t) {
        // A compositor may list modes that are not in use; they must not overwrite the current
        // one.
        if (!(flags & WL_OUTPUT_MODE_CURRENT)) return;
        Of(data).ModeWidth = width;
        Of(data).ModeHeight = height;
    }
    static void Done(void* data, wl_output*) {
        Of(data).Known = true;
        Of(data).Owner->FChanged();
    }
    static void Scale(void* data, wl_output*, int32_t scale) { Of(data).Scale = scale; }

    static void LogicalPosition(void* data, zxdg_output_v1*, int32_t x, int32_t y) {
        Of(data).LogicalX = x;
        Of(data).LogicalY = y;
    }
    static void LogicalSize(void* data, zxdg_output_v1*, int32_t width, int32_t height) {
        Of(data).LogicalWidth = width;
        Of(data).LogicalHeight = height;
    }
    // Version 2: xdg-output's own "done" closes each change.
    static void XdgDone(void* data, zxdg_output_v1*) {
        // Set before Done runs FChanged, so that a CornerOutput call from within it already counts
        // this output.
        Of(data).LogicalKnown = true;
        Done(data, nullptr);
    }
    static void XdgName(void*, zxdg_output_v1*, const char*) {}

    // The two null slots are name and description, events of version 4; Offer binds version 2 at
    // most, so they are not sent.
    static constexpr wl_output_listener Output = {Geometry, Mode, Done, Scale, nullptr, nullptr};
    static constexpr zxdg_output_v1_listener Xdg = {LogicalPosition, LogicalSize, XdgDone, XdgName,
                                                    XdgName};
};

TWaylandOutputs::TWaylandOutputs(std::function<void()> changed) : FChanged(std::move(changed)) {}

TWaylandOutputs::~TWaylandOutputs() { Clear(); }

bool TWaylandOutputs::Offer(wl_registry* registry, uint32_t name, std::string_view interface,
                            uint32_t version) {
    if (interface == zxdg_output_manager_v1_interface.name) {
        // A second manager is claimed but not bound, so the first one is not leaked.
        if (!FXdgOutputManager) {
            FXdgOutputManager = static_cast<zxdg_output_manager_v1*>(wl_registry_bind(
                registry, name, &zxdg_output_manager_v1_interface, std::min(version, 2u)));
            // Outputs announced before the manager get their xdg object now.
            for (auto& output : FOutputs) WatchLayoutPosition(*output);
        }
        return true;
    }
    if (interface != wl_output_interface.name) return false;
    auto output = std::make_unique<TOutput>();
    output->Owner = this;
    output->Name = name;
    // Version 2 brings "done", which closes each change.
    output->Output = static_cast<wl_output*>(
        wl_registry_bind(registry, name, &wl_output_interface, std::min(version, 2u)));
    // The address stays good when the unique_ptr is moved into FOutputs below.
    wl_output_add_listener(output->Output, &TListeners::Output, output.get());
    WatchLayoutPosition(*output);
    FOutputs.push_back(std::move(output));
    return true;
}

// Does nothing without a manager or when the object exists, so Offer can call it whichever global
// came first.
void TWaylandOutputs::WatchLayoutPosition(TOutput& output) {
    if (!FXdgOutputManager || output.XdgOutput) return;
    output.XdgOutput = zxdg_output_manager_v1_get_xdg_output(FXdgOutputManager, output.Output);
    zxdg_output_v1_add_listener(output.XdgOutput, &TListeners::Xdg, &output);
}

// Leaves the record's pointers dangling: both callers drop the record straight afterwards.
void TWaylandOutputs::Destroy(TOutput& output) {
    if (output.XdgOutput) zxdg_output_v1_destroy(output.XdgOutput);
    wl_output_destroy(output.Output);
}

void TWaylandOutputs::Remove(uint32_t name) {
    auto it = std::find_if(FOutputs.begin(), FOutputs.end(),
                           [name](const auto& output) { return output->Name == name; });
    // The name may belong to a global that is no output; then nothing changed and FChanged stays
    // quiet.
    if (it == FOutputs.end()) return;
    Destroy(**it);
    FOutputs.erase(it);
    // Called after the erase, so that the callback no longer finds the output that went.
    FChanged();
}

// Does not call FChanged: a caller that holds a CornerOutput result must drop it itself.
void TWaylandOutputs::Clear() {
    for (auto& output : FOutputs) Destroy(*output);
    FOutputs.clear();
    if (FXdgOutputManager) zxdg_output_manager_v1_destroy(FXdgOutputManager);
    // Lets Offer bind a manager again after a Clear.
    FXdgOutputManager = nullptr;
}

// The two lists grow in step, so the index chosen among the boxes also names the output. The
// result stays owned here and is valid until Remove or Clear destroys it.
wl_output* TWaylandOutputs::CornerOutput() const {
    std::vector<TOutputBox> boxes;
    std::vector<wl_output*> known;
    for (const auto& output : FOutputs) {
        if (!output->LayoutKnown()) continue;
        boxes.push_back(output->Box());
        known.push_back(output->Output);
    }
    const std::optional<size_t> chosen = ChooseCornerOutput(boxes);
    return chosen ? known[*chosen] : nullptr;
}

}  // namespace zest
