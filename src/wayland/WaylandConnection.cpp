/*
 * Keeps one Wayland connection alive on a thread of its own and lets other threads work with it.
 * Open connects on the caller's thread and then starts Loop, which alternates between Serve, while
 * the connection holds, and Mend, after it breaks. Events come in through the TListeners
 * callbacks, which update the connection's state or go on to the observers by Notify. Work from
 * other threads comes in as tasks that Run queues under FTaskMutex and RunTasks takes off, with
 * FWakeFd ending the poll. The globals, observers and pending syncs have no lock, since they
 * belong to that thread from its start to its join.
 */
#include "wayland/WaylandConnection.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <future>

#include "fake-input-client.h"
#include "idle-inhibit-unstable-v1-client.h"
#include "virtual-keyboard-unstable-v1-client.h"
#include "wayland/LayerShell.h"

namespace zest {
template <typename Method, typename... Args>
void TWaylandConnection::Notify(Method method, Args... args) {
    // Observers come and go on this thread only, never while one is told;
    // the walk by index stays safe even so. No copy: this runs for every
    // pointer event over the program's surfaces.
    for (size_t i = 0; i < FObservers.size(); ++i) (FObservers[i]->*method)(args...);
}

// `data` is the connection.
struct TWaylandConnection::TListeners {
    // The cast holds because each add_listener call of the class passes `this` as the data.
    static TWaylandConnection& Of(void* data) { return *static_cast<TWaylandConnection*>(data); }

    // Positions are fixed-point numbers with 8 fractional bits, and the conversion divides by 256
    // and drops the rest: 700 (about 2.73) becomes 2.
    static void PointerEnter(void* data, wl_pointer*, uint32_t, wl_surface* surface, wl_fixed_t x,
                             wl_fixed_t y) {
        Of(data).Notify(&IWaylandSeatObserver::PointerEnter, surface, wl_fixed_to_int(x),
                        wl_fixed_to_int(y));
    }
    static void PointerLeave(void* data, wl_pointer*, uint32_t, wl_surface* surface) {
        Of(data).Notify(&IWaylandSeatObserver::PointerLeave, surface);
    }
    static void PointerMotion(void* data, wl_pointer*, uint32_t, wl_fixed_t x, wl_fixed_t y) {
        Of(data).Notify(&IWaylandSeatObserver::PointerMotion, wl_fixed_to_int(x),
                        wl_fixed_to_int(y));
    }
    static void PointerButton(void* data, wl_pointer*, uint32_t, uint32_t, uint32_t button,
                              uint32_t state) {
        Of(data).Notify(&IWaylandSeatObserver::PointerButton, button,
                        state == WL_POINTER_BUTTON_STATE_PRESSED);
    }
    // Empty, but not left out: libwayland aborts the program when an event arrives whose listener
    // entry is null.
    static void PointerAxis(void*, wl_pointer*, uint32_t, uint32_t, wl_fixed_t) {}

    static void Keymap(void* data, wl_keyboard*, uint32_t format, int fd, uint32_t size) {
        Of(data).OnKeymap(format, fd, size);
    }
    static void KeyboardEnter(void*, wl_keyboard*, uint32_t, wl_surface*, wl_array*) {}
    static void KeyboardLeave(void*, wl_keyboard*, uint32_t, wl_surface*) {}
    static void Key(void*, wl_keyboard*, uint32_t, uint32_t, uint32_t, uint32_t) {}
    static void Modifiers(void*, wl_keyboard*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {}

    static void SeatCapabilities(void* data, wl_seat*, uint32_t capabilities) {
        Of(data).OnSeatCapabilities(capabilities);
    }
    static void SeatName(void*, wl_seat*, const char*) {}

    static void Global(void* data, wl_registry* registry, uint32_t name, const char* interface,
                       uint32_t version) {
        Of(data).OnGlobal(registry, name, interface, version);
    }
    static void GlobalRemove(void* data, wl_registry*, uint32_t name) {
        Of(data).FOutputs.Remove(name);
    }

    static void CallbackDone(void* data, wl_callback* callback, uint32_t) {
        Of(data).OnSyncDone(callback);
    }

    // The events of later versions than the seat's are never sent.
    static constexpr wl_pointer_listener Pointer = {
        PointerEnter, PointerLeave, PointerMotion, PointerButton, PointerAxis,
        nullptr,      nullptr,      nullptr,       nullptr,       nullptr};
    static constexpr wl_keyboard_listener Keyboard = {Keymap, KeyboardEnter, KeyboardLeave,
                                                      Key,    Modifiers,     nullptr};
    static constexpr wl_seat_listener Seat = {SeatCapabilities, SeatName};
    static constexpr wl_registry_listener Registry = {Global, GlobalRemove};
    static constexpr wl_callback_listener Callback = {CallbackDone};
};

namespace {

// Binds at the lower of the two versions, as asking for more than the compositor offers is a
// protocol error: offered 6 and wanted 4 gives 4, offered 3 gives 3.
template <typename T>
T* Bind(wl_registry* registry, uint32_t name, const wl_interface& interface, uint32_t offered,
        uint32_t wanted) {
    return static_cast<T*>(wl_registry_bind(registry, name, &interface, std::min(offered, wanted)));
}

constexpr uint32_t FakeInputKeyboardKeySince = 4;

}  // namespace

TWaylandConnection::TWaylandConnection() : FOutputs([this] { OnOutputChanged(); }) {}

std::unique_ptr<TWaylandConnection> TWaylandConnection::Open() {
    // libwayland would try its default socket name if the variable were unset, so that case is
    // refused before connecting.
    const char* name = std::getenv("WAYLAND_DISPLAY");
    if (!name || !*name) return nullptr;
    std::unique_ptr<TWaylandConnection> connection(new TWaylandConnection);
    if (!connection->Connect()) return nullptr;
    // Copied before the thread starts and not written again, so that the Has methods can read it
    // from any thread without a lock.
    connection->FOffered.LayerShell = connection->FLayerShell != nullptr;
    connection->FOffered.VirtualKeyboard =
        connection->FKeyboardManager != nullptr && connection->FSeat != nullptr;
    connection->FOffered.IdleInhibit = connection->FIdleInhibitManager != nullptr;
    connection->FOffered.FakeInput = connection->FFakeInput != nullptr;
    // Non-blocking, so that draining it when nothing was written returns at once instead of
    // stopping the thread.
    connection->FWakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (connection->FWakeFd < 0) return nullptr;
    connection->FThread = std::thread([c = connection.get()] { c->Loop(); });
    return connection;
}

// Runs on the caller's thread in Open and on the connection's own in Mend. It counts on every
// global being null, which holds at the start and after Disconnect.
bool TWaylandConnection::Connect() {
    FDisplay = wl_display_connect(nullptr);
    if (!FDisplay) return false;
    FRegistry = wl_display_get_registry(FDisplay);
    wl_registry_add_listener(FRegistry, &TListeners::Registry, this);
    FConnecting = true;
    // The first round trip brings the globals; the second what the bound
    // ones tell at once (outputs' positions, the seat's devices), the third
    // the keymap of a keyboard that the second made.
    bool answered = true;
    for (int i = 0; i < 3 && answered; ++i) answered = wl_display_roundtrip(FDisplay) >= 0;
    FConnecting = false;
    if (!answered) Disconnect();
    return answered;
}

// Can be called again on a connection already taken down, since each pointer is null by then; the
// destructor does so after Loop ended inside Mend. The display goes last because the proxies
// belong to it and must be destroyed while it exists.
void TWaylandConnection::Disconnect() {
    // Pending answers are dropped unanswered: whoever waits on one learns
    // that the connection went.
    for (auto& sync : FSyncs) wl_callback_destroy(static_cast<wl_callback*>(sync.first));
    FSyncs.clear();
    FOutputs.Clear();
    // Takes the pointer by reference to null it: OnGlobal binds only what is null, and tasks that
    // run between two connections can test for it.
    auto destroy = [](auto*& proxy, auto destroyer) {
        if (proxy) destroyer(proxy);
        proxy = nullptr;
    };
    destroy(FPointer, wl_pointer_destroy);
    destroy(FKeyboard, wl_keyboard_destroy);
    destroy(FSeat, wl_seat_destroy);
    destroy(FLayerShell, zwlr_layer_shell_v1_destroy);
    destroy(FKeyboardManager, zwp_virtual_keyboard_manager_v1_destroy);
    destroy(FIdleInhibitManager, zwp_idle_inhibit_manager_v1_destroy);
    destroy(FFakeInput, org_kde_kwin_fake_input_destroy);
    destroy(FShm, wl_shm_destroy);
    destroy(FCompositor, wl_compositor_destroy);
    destroy(FRegistry, wl_registry_destroy);
    FSeatKeymap.clear();
    if (FDisplay) wl_display_disconnect(FDisplay);
    FDisplay = nullptr;
}

// Stored on the connection's thread, which is also the one that reads it in Mend.
void TWaylandConnection::SetLossReport(TLossReport report) {
    Run([&] { FLossReport = std::move(report); });
}

TWaylandConnection::~TWaylandConnection() {
    if (FThread.joinable()) {
        {
            std::lock_guard lock(FTaskMutex);
            FStopping = true;
        }
        const uint64_t one = 1;
        [[maybe_unused]] ssize_t written = write(FWakeFd, &one, sizeof one);
        FThread.join();
    }
    // The thread has ended: what it owned is this thread's now.
    Disconnect();
    if (FWakeFd >= 0) close(FWakeFd);
}

// Outputs get the first look, as there can be several. Of the other interfaces the first usable
// one announced is kept, and a second is ignored rather than overwriting a live pointer. A global
// announced after Open is bound too, but FOffered keeps what was there at the start.
void TWaylandConnection::OnGlobal(wl_registry* registry, uint32_t name, const char* interface,
                                  uint32_t version) {
    const std::string_view id(interface);
    if (FOutputs.Offer(registry, name, id, version)) return;
    if (id == wl_compositor_interface.name && !FCompositor) {
        FCompositor = Bind<wl_compositor>(registry, name, wl_compositor_interface, version, 4);
    } else if (id == wl_shm_interface.name && !FShm) {
        FShm = Bind<wl_shm>(registry, name, wl_shm_interface, version, 1);
    } else if (id == zwlr_layer_shell_v1_interface.name && !FLayerShell) {
        FLayerShell =
            Bind<zwlr_layer_shell_v1>(registry, name, zwlr_layer_shell_v1_interface, version, 2);
    } else if (id == zwp_virtual_keyboard_manager_v1_interface.name && !FKeyboardManager) {
        FKeyboardManager = Bind<zwp_virtual_keyboard_manager_v1>(
            registry, name, zwp_virtual_keyboard_manager_v1_interface, version, 1);
    } else if (id == zwp_idle_inhibit_manager_v1_interface.name && !FIdleInhibitManager) {
        FIdleInhibitManager = Bind<zwp_idle_inhibit_manager_v1>(
            registry, name, zwp_idle_inhibit_manager_v1_interface, version, 1);
    } else if (id == org_kde_kwin_fake_input_interface.name && !FFakeInput &&
               version >= FakeInputKeyboardKeySince) {
        FFakeInput = Bind<org_kde_kwin_fake_input>(
            registry, name, org_kde_kwin_fake_input_interface, version, FakeInputKeyboardKeySince);
    } else if (id == wl_seat_interface.name && !FSeat) {
        // The first seat is the user's; version 3 has wl_pointer.release and
        // nothing that needs more listeners.
        FSeat = Bind<wl_seat>(registry, name, wl_seat_interface, version, 3);
        wl_seat_add_listener(FSeat, &TListeners::Seat, this);
    }
}

void TWaylandConnection::OnOutputChanged() {
    // While a new connection learns its outputs the observers still count
    // it as lost: Reconnected tells them all at once.
    if (FConnecting) return;
    Notify(&IWaylandSeatObserver::OutputsChanged);
}

// Compares the new capabilities with the devices held, so a repeated event changes nothing. For a
// mouse plugged in later the pointer is made then; when the seat loses its pointer it is released,
// and made anew the next time.
void TWaylandConnection::OnSeatCapabilities(uint32_t capabilities) {
    const bool pointer = capabilities & WL_SEAT_CAPABILITY_POINTER;
    const bool keyboard = capabilities & WL_SEAT_CAPABILITY_KEYBOARD;
    if (pointer && !FPointer) {
        FPointer = wl_seat_get_pointer(FSeat);
        wl_pointer_add_listener(FPointer, &TListeners::Pointer, this);
    } else if (!pointer && FPointer) {
        wl_pointer_release(FPointer);
        FPointer = nullptr;
    }
    if (keyboard && !FKeyboard) {
        FKeyboard = wl_seat_get_keyboard(FSeat);
        wl_keyboard_add_listener(FKeyboard, &TListeners::Keyboard, this);
    } else if (!keyboard && FKeyboard) {
        wl_keyboard_release(FKeyboard);
        FKeyboard = nullptr;
    }
}

// The descriptor is this side's to close, whatever the format. A failed mapping or a format other
// than XKB text leaves the last keymap in place.
void TWaylandConnection::OnKeymap(uint32_t format, int fd, uint32_t size) {
    if (format == WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 && size > 0) {
        void* map = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
        if (map != MAP_FAILED) {
            // The text ends with a NUL that is no part of it.
            FSeatKeymap.assign(static_cast<const char*>(map),
                               strnlen(static_cast<const char*>(map), size));
            munmap(map, size);
        }
    }
    close(fd);
}

void TWaylandConnection::Sync(std::function<void()> done) {
    if (!FDisplay) return;
    wl_callback* callback = wl_display_sync(FDisplay);
    wl_callback_add_listener(callback, &TListeners::Callback, this);
    FSyncs.emplace_back(callback, std::move(done));
}

void TWaylandConnection::OnSyncDone(void* callback) {
    auto it = std::find_if(FSyncs.begin(), FSyncs.end(),
                           [callback](const auto& sync) { return sync.first == callback; });
    if (it == FSyncs.end()) return;
    // Moved out and erased before it runs, because `done` may call Sync, which adds to FSyncs and
    // could move the entry from under it.
    std::function<void()> done = std::move(it->second);
    FSyncs.erase(it);
    wl_callback_destroy(static_cast<wl_callback*>(callback));
    done();
}

void TWaylandConnection::AddObserver(IWaylandSeatObserver* observer) {
    FObservers.push_back(observer);
}

void TWaylandConnection::RemoveObserver(IWaylandSeatObserver* observer) {
    std::erase(FObservers, observer);
}

void TWaylandConnection::Run(const std::function<void()>& task) {
    // A task that calls Run again has the inner one run directly; queued, it would wait for the
    // very thread it is on. For other threads the wait below also keeps alive what the task
    // captured by reference.
    if (std::this_thread::get_id() == FThread.get_id()) {
        task();
        return;
    }
    std::unique_lock lock(FTaskMutex);
    if (FStopping || !FThread.joinable()) return;
    FTasks.push_back(task);
    // Tasks run in the order queued, so a ticket is done once that many have run: with tickets 4
    // and 5 waiting, a count of 4 frees the first caller only.
    const uint64_t ticket = ++FTasksQueued;
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t written = write(FWakeFd, &one, sizeof one);
    FTaskDone.wait(lock, [&] { return FTasksRun >= ticket; });
}

bool TWaylandConnection::FlushWaiting() {
    if (!FDisplay) return false;
    // libwayland keeps what the socket did not take, so each turn goes on where the last one
    // stopped.
    while (wl_display_flush(FDisplay) < 0) {
        if (errno != EAGAIN) return false;
        pollfd socket = {wl_display_get_fd(FDisplay), POLLOUT, 0};
        if (poll(&socket, 1, 1000) <= 0) return false;
    }
    return true;
}

// The compositor handles requests in order, so its answer shows that those sent before were
// handled. Only the connection's thread can dispatch the answer, so a wait made there would end in
// the timeout.
bool TWaylandConnection::RoundTrip() {
    // Shared with the answer, which may come after a timed-out wait.
    auto answer = std::make_shared<std::promise<void>>();
    std::future<void> answered = answer->get_future();
    Run([&] { Sync([answer] { answer->set_value(); }); });
    // A request never sent (no connection) or dropped unanswered (a broken
    // one) leaves the promise broken: the future is ready with an error.
    if (answered.wait_for(std::chrono::seconds(1)) != std::future_status::ready) return false;
    try {
        answered.get();
        return true;
    } catch (const std::future_error&) {
        return false;
    }
}

void TWaylandConnection::RunTasks() {
    std::unique_lock lock(FTaskMutex);
    while (!FTasks.empty()) {
        std::function<void()> task = std::move(FTasks.front());
        FTasks.pop_front();
        lock.unlock();
        task();
        lock.lock();
        // Counted under the lock and only after the task has returned, so no caller leaves Run
        // early. All waiters are woken, as each waits for its own ticket.
        ++FTasksRun;
        FTaskDone.notify_all();
    }
}

bool TWaylandConnection::Stopping() {
    std::lock_guard lock(FTaskMutex);
    return FStopping;
}

void TWaylandConnection::Loop() {
    // Named for ps and the benchmarks.
    pthread_setname_np(pthread_self(), "zest-wayland");
    while (Serve()) {
        // Read before Disconnect, which sets the display to null. The observers are told before it
        // too, so that they can destroy their objects while the display still exists.
        const int error = wl_display_get_error(FDisplay);
        Notify(&IWaylandSeatObserver::ConnectionLost);
        Disconnect();
        if (!Mend(error)) return;
        Notify(&IWaylandSeatObserver::Reconnected);
        wl_display_flush(FDisplay);
    }
}

bool TWaylandConnection::Serve() {
    pollfd fds[2] = {{wl_display_get_fd(FDisplay), POLLIN, 0}, {FWakeFd, POLLIN, 0}};
    for (;;) {
        bool broken = false;
        // The prepare call refuses while events are queued, so these are dispatched first;
        // otherwise poll could sleep with events already read but not handled.
        while (!broken && wl_display_prepare_read(FDisplay) != 0)
            broken = wl_display_dispatch_pending(FDisplay) < 0;
        if (broken) return true;
        // A full socket: wait until it takes more, then send the rest.
        fds[0].events = POLLIN;
        if (wl_display_flush(FDisplay) < 0) {
            if (errno != EAGAIN) {
                // A successful prepare has to end in read_events or cancel_read on each path,
                // before the next prepare or a disconnect.
                wl_display_cancel_read(FDisplay);
                return true;
            }
            fds[0].events |= POLLOUT;
        }
        if (poll(fds, 2, -1) < 0 && errno != EINTR) {
            wl_display_cancel_read(FDisplay);
            return true;
        }
        // An error or hang-up goes to the read as well, which then reports the break.
        if (fds[0].revents & (POLLIN | POLLERR | POLLHUP)) {
            if (wl_display_read_events(FDisplay) < 0) return true;
        } else {
            wl_display_cancel_read(FDisplay);
        }
        if (wl_display_dispatch_pending(FDisplay) < 0) return true;
        // Drained before RunTasks: a task queued after the read makes the descriptor readable
        // again, so the next poll returns at once. The other order could swallow its wake-up.
        if (fds[1].revents & POLLIN) {
            uint64_t count;
            [[maybe_unused]] ssize_t got = read(FWakeFd, &count, sizeof count);
        }
        RunTasks();
        wl_display_flush(FDisplay);
        if (Stopping()) return false;
    }
}

bool TWaylandConnection::Pause(int milliseconds) {
    // Tasks still run meanwhile (with every global null), and the object may
    // go.
    pollfd wake = {FWakeFd, POLLIN, 0};
    if (poll(&wake, 1, milliseconds) > 0) {
        uint64_t count;
        [[maybe_unused]] ssize_t got = read(FWakeFd, &count, sizeof count);
    }
    RunTasks();
    return !Stopping();
}

bool TWaylandConnection::Mend(int error) {
    using namespace std::chrono;
    // The base for all times below, so a pause before the first try counts too. A break 300 ms
    // after the last repair pauses first; one 20 s after it tries at once.
    const auto lost = steady_clock::now();
    const auto patience = seconds(5);
    // A connection that breaks again at once (the compositor refuses what
    // is made on it) is made again once a second at most, and told each
    // time.
    if (FMended && lost - *FMended < seconds(1) && !Pause(1000)) return false;
    bool toldFailure = false;
    // When the display recorded no error, the text is that of EPIPE, a broken pipe.
    const std::string what =
        std::string("The compositor closed the hot corner's Wayland connection (") +
        std::strerror(error ? error : EPIPE) + ")";
    for (;;) {
        if (Connect()) {
            FMended = steady_clock::now();
            const auto took = duration_cast<milliseconds>(*FMended - lost).count();
            if (FLossReport)
                FLossReport(what + "; a new connection took its place after " +
                                std::to_string(took) + " ms.",
                            true);
            return true;
        }
        const auto waited = steady_clock::now() - lost;
        // At 4.9 s without success the next pause is 50 ms; from 5 s on the failure has been told,
        // once, and the pauses last up to a second. A later success is still reported, with the
        // whole time since the break.
        if (!toldFailure && waited >= patience) {
            toldFailure = true;
            if (FLossReport)
                FLossReport(what +
                                " and no new connection could be made within 5 seconds: the hot "
                                "corner and the Wayland sleep prevention do nothing until one is "
                                "made. Zestwatch keeps trying.",
                            false);
        }
        if (!Pause(waited < patience ? 50 : 1000)) return false;
    }
}

}  // namespace zest
