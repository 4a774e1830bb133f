// A Wayland connection of the program's own, for the hot corner and sleep
// prevention: independent of the platform Qt runs on (Wayland or Xwayland).
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "wayland/WaylandOutputs.h"

struct wl_display;
struct wl_registry;
struct wl_compositor;
struct wl_shm;
struct wl_seat;
struct wl_pointer;
struct wl_keyboard;
struct wl_output;
struct wl_surface;
struct zwlr_layer_shell_v1;
struct zwp_virtual_keyboard_manager_v1;
struct zwp_idle_inhibit_manager_v1;
struct org_kde_kwin_fake_input;

namespace zest {

// What the seat, the outputs and the connection itself report, passed on to
// the services that asked. Called on the connection's thread; must not block.
class IWaylandSeatObserver {
public:
    virtual ~IWaylandSeatObserver() = default;
    // Surface-local coordinates, in whole pixels.
    virtual void PointerEnter(wl_surface* /*surface*/, int32_t /*x*/, int32_t /*y*/) {}
    virtual void PointerMotion(int32_t /*x*/, int32_t /*y*/) {}
    virtual void PointerLeave(wl_surface* /*surface*/) {}
    // Linux input button codes (BTN_LEFT 0x110, BTN_RIGHT 0x111).
    virtual void PointerButton(uint32_t /*button*/, bool /*pressed*/) {}
    // An output was added, removed or moved.
    virtual void OutputsChanged() {}
    // The connection broke: every Wayland object of the observer belongs to
    // the dead connection and is to be destroyed now (destroying it sends
    // nothing). Until Reconnected the connection's globals are null.
    virtual void ConnectionLost() {}
    // A new connection has taken the dead one's place: its globals, seat and
    // outputs are known; objects are to be made again as they were.
    virtual void Reconnected() {}
};

// Owns the connection and a thread of its own that reads and dispatches its
// events. Every Wayland object of the services lives on that thread: the
// services hand their work to it with Run. At rest (no events) the thread
// sleeps in poll without a timeout.
//
// A compositor drops a client whose socket it cannot write to (one stopped
// while the pointer moves over its surfaces, for example). When the
// connection breaks, the thread tells the observers (ConnectionLost), then
// connects again: every 50 ms for the first 5 s, then every second, until it
// succeeds (Reconnected) or the object goes. The report says what happened
// once when the new connection is made, and once when 5 s have passed
// without one. While there is no connection, Run still runs its tasks, with
// every global null.
class TWaylandConnection {
public:
    // Connects to the compositor that WAYLAND_DISPLAY names and learns what it
    // offers (one round trip); nullptr when WAYLAND_DISPLAY is unset or
    // nothing answers.
    static std::unique_ptr<TWaylandConnection> Open();
    // Called on the connection's thread with a line for the user: `mended`
    // when a new connection replaced a broken one, not when none could be
    // made within 5 s. Set once, before the connection can break.
    using TLossReport = std::function<void(const std::string& text, bool mended)>;
    void SetLossReport(TLossReport report);
    ~TWaylandConnection();
    TWaylandConnection(const TWaylandConnection&) = delete;
    TWaylandConnection& operator=(const TWaylandConnection&) = delete;

    // What the compositor offered when the connection was opened; any
    // thread.
    bool HasLayerShell() const { return FOffered.LayerShell; }
    bool HasVirtualKeyboard() const { return FOffered.VirtualKeyboard; }
    bool HasIdleInhibit() const { return FOffered.IdleInhibit; }
    // KWin's fake input at version 4 or later (keyboard_key); KWin offers it
    // only to a program whose installed desktop file lists it.
    bool HasFakeInput() const { return FOffered.FakeInput; }

    // Runs `task` on the connection's thread and returns once it has run (at
    // once when called there). Blocks the caller for as long as the task
    // runs, plus the thread's wake-up. When the connection has failed the
    // task does not run.
    void Run(const std::function<void()>& task);
    // Not on the connection's thread: waits until the compositor has
    // answered a request sent now, so that every event it sent before has
    // been dispatched. False when the connection broke or is missing, or
    // no answer came within a second.
    bool RoundTrip();

    // The connection's thread only, from here on.
    void AddObserver(IWaylandSeatObserver* observer);
    void RemoveObserver(IWaylandSeatObserver* observer);
    wl_display* Display() const { return FDisplay; }
    wl_compositor* Compositor() const { return FCompositor; }
    zwlr_layer_shell_v1* LayerShell() const { return FLayerShell; }
    zwp_virtual_keyboard_manager_v1* KeyboardManager() const { return FKeyboardManager; }
    zwp_idle_inhibit_manager_v1* IdleInhibitManager() const { return FIdleInhibitManager; }
    org_kde_kwin_fake_input* FakeInput() const { return FFakeInput; }
    wl_shm* Shm() const { return FShm; }
    wl_seat* Seat() const { return FSeat; }
    // The output that holds the hot corner (see TWaylandOutputs).
    wl_output* CornerOutput() const { return FOutputs.CornerOutput(); }
    // The seat's keymap (XKB text), as its keyboard last sent it; empty when
    // the seat has no keyboard or sent none.
    const std::string& SeatKeymap() const { return FSeatKeymap; }
    // Asks the compositor to answer once it has handled every request sent
    // so far; `done` then runs on this thread (not when the connection ends
    // or breaks first, nor when there is no connection).
    void Sync(std::function<void()> done);
    // Sends what is buffered. A compositor that is slow to read fills the
    // socket; then this waits until it reads again, for at most a second
    // each time, so that no request (a key's release above all) is left
    // behind. False when the connection broke or stayed full.
    bool FlushWaiting();

private:
    // libwayland's C callbacks, which land in the methods below.
    struct TListeners;
    TWaylandConnection();
    void OnGlobal(wl_registry* registry, uint32_t name, const char* interface, uint32_t version);
    void OnSeatCapabilities(uint32_t capabilities);
    void OnKeymap(uint32_t format, int fd, uint32_t size);
    void OnOutputChanged();
    void OnSyncDone(void* callback);
    // Tells every observer, in the order they came.
    template <typename Method, typename... Args>
    void Notify(Method method, Args... args);

    // Connects to the compositor and learns its globals; false, with
    // nothing left behind, when that fails.
    bool Connect();
    // Destroys every object of the connection and disconnects.
    void Disconnect();
    void Loop();
    // Reads and dispatches events and runs tasks until the connection
    // breaks (true) or the object goes (false).
    bool Serve();
    // After a break: connects again until that succeeds (true) or the
    // object goes (false).
    bool Mend(int error);
    // Waits for a task or the object's end, for at most `milliseconds`, and
    // runs the tasks; false when the object goes.
    bool Pause(int milliseconds);
    void RunTasks();
    bool Stopping();

    struct TOffered {
        bool LayerShell = false;
        bool VirtualKeyboard = false;
        bool IdleInhibit = false;
        bool FakeInput = false;
    };
    TOffered FOffered;  // fixed once Open has returned
    TLossReport FLossReport;
    // When the last broken connection was made again.
    std::optional<std::chrono::steady_clock::time_point> FMended;
    wl_display* FDisplay = nullptr;
    bool FConnecting = false;  // Connect's round trips are under way
    wl_registry* FRegistry = nullptr;
    wl_compositor* FCompositor = nullptr;
    wl_shm* FShm = nullptr;
    zwlr_layer_shell_v1* FLayerShell = nullptr;
    zwp_virtual_keyboard_manager_v1* FKeyboardManager = nullptr;
    zwp_idle_inhibit_manager_v1* FIdleInhibitManager = nullptr;
    org_kde_kwin_fake_input* FFakeInput = nullptr;
    wl_seat* FSeat = nullptr;
    wl_pointer* FPointer = nullptr;
    wl_keyboard* FKeyboard = nullptr;
    std::string FSeatKeymap;
    TWaylandOutputs FOutputs;
    std::vector<IWaylandSeatObserver*> FObservers;
    std::vector<std::pair<void*, std::function<void()>>> FSyncs;

    // Tasks handed over by other threads; the event file descriptor wakes
    // the thread's poll.
    int FWakeFd = -1;
    std::mutex FTaskMutex;
    std::condition_variable FTaskDone;
    std::deque<std::function<void()>> FTasks;  // guarded by FTaskMutex
    uint64_t FTasksQueued = 0;                 // guarded by FTaskMutex
    uint64_t FTasksRun = 0;                    // guarded by FTaskMutex
    bool FStopping = false;                    // guarded by FTaskMutex
    std::thread FThread;
};

}  // namespace zest
