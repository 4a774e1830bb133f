// The compositor's outputs and where each lies in the layout, for the output
// that holds the hot corner.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

struct wl_registry;
struct wl_output;
struct zxdg_output_manager_v1;

namespace zest {

// Binds every wl_output the registry announces, and xdg-output's manager
// where the compositor offers it, and follows their places: xdg-output's
// logical position and size where there is one (wlroots reports 0,0 in
// wl_output's geometry for every output), else wl_output's position with its
// mode divided by its scale and turned with it. Owns what it binds.
//
// The connection's thread only (the thread that dispatches the events).
class TWaylandOutputs {
public:
    // `changed` runs when an output's place has become known, has changed, or
    // the output went.
    explicit TWaylandOutputs(std::function<void()> changed);
    ~TWaylandOutputs();
    TWaylandOutputs(const TWaylandOutputs&) = delete;
    TWaylandOutputs& operator=(const TWaylandOutputs&) = delete;

    // A global the registry announced: bound when it is an output or
    // xdg-output's manager (true), else left to the caller (false).
    bool Offer(wl_registry* registry, uint32_t name, std::string_view interface, uint32_t version);
    // A global went: an output's removal is a change.
    void Remove(uint32_t name);
    // Destroys everything bound (the connection ends or broke).
    void Clear();

    // The output that holds the hot corner (see ChooseCornerOutput), among
    // those whose place is known; nullptr when none is.
    wl_output* CornerOutput() const;

private:
    struct TOutput;
    struct TListeners;
    void WatchLayoutPosition(TOutput& output);
    void Destroy(TOutput& output);

    std::function<void()> FChanged;
    zxdg_output_manager_v1* FXdgOutputManager = nullptr;
    std::vector<std::unique_ptr<TOutput>> FOutputs;
};

}  // namespace zest
