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

#include "idle-inhibit-unstable-v1-client.h"
#include "virtual-keyboard-unstable-v1-client.h"
#include "wayland/CornerChoice.h"
#include "wayland/LayerShell.h"
#include "xdg-output-unstable-v1-client.h"

namespace zest {

struct TWaylandConnection::TOutput {
    TWaylandConnection* Owner = nullptr;
    uint32_t Name = 0;
    wl_output* Output = nullptr;
    // The position in the layout: xdg-output's logical position where the
    // compositor offers it (wlroots reports 0,0 in wl_output's geometry for
    // every output), else wl_output's.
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
    bool LayoutKnown() const { return Known && (!XdgOutput || LogicalKnown); }
    TOutputBox Box() const {
        if (XdgOutput) return {LogicalX, LogicalY, LogicalWidth, LogicalHeight};
        const int32_t scale = Scale > 0 ? Scale : 1;
        const int32_t width = (Turned ? ModeHeight : ModeWidth) / scale;
        const int32_t height = (Turned ? ModeWidth : ModeHeight) / scale;
        return {X, Y, width, height};
    }
};

namespace {

TWaylandConnection* Owner(void* data) { return static_cast<TWaylandConnection*>(data); }

template <typename Method, typename... Args>
void Notify(void* data, Method method, Args... args) {
    // Observers come and go on this thread only, never while one is told;
    // the walk by index stays safe even so. No copy: this runs for every
    // pointer event over the program's surfaces.
    const std::vector<IWaylandSeatObserver*>& observers = Owner(data)->Observers();
    for (size_t i = 0; i < observers.size(); ++i) (observers[i]->*method)(args...);
}

void OnPointerEnter(void* data, wl_pointer*, uint32_t, wl_surface* surface, wl_fixed_t x,
                    wl_fixed_t y) {
    Notify(data, &IWaylandSeatObserver::PointerEnter, surface, wl_fixed_to_int(x),
           wl_fixed_to_int(y));
}
void OnPointerLeave(void* data, wl_pointer*, uint32_t, wl_surface* surface) {
    Notify(data, &IWaylandSeatObserver::PointerLeave, surface);
}
void OnPointerMotion(void* data, wl_pointer*, uint32_t, wl_fixed_t x, wl_fixed_t y) {
    Notify(data, &IWaylandSeatObserver::PointerMotion, wl_fixed_to_int(x), wl_fixed_to_int(y));
}
void OnPointerButton(void* data, wl_pointer*, uint32_t, uint32_t, uint32_t button, uint32_t state) {
    Notify(data, &IWaylandSeatObserver::PointerButton, button,
           state == WL_POINTER_BUTTON_STATE_PRESSED);
}
void OnPointerAxis(void*, wl_pointer*, uint32_t, uint32_t, wl_fixed_t) {}

// The events of later versions than the seat's are never sent.
const wl_pointer_listener PointerListener = {
    OnPointerEnter, OnPointerLeave, OnPointerMotion, OnPointerButton, OnPointerAxis,
    nullptr,        nullptr,        nullptr,         nullptr,         nullptr};

void OnKeymap(void* data, wl_keyboard*, uint32_t format, int fd, uint32_t size) {
    Owner(data)->OnKeymap(format, fd, size);
}
void OnKeyboardEnter(void*, wl_keyboard*, uint32_t, wl_surface*, wl_array*) {}
void OnKeyboardLeave(void*, wl_keyboard*, uint32_t, wl_surface*) {}
void OnKey(void*, wl_keyboard*, uint32_t, uint32_t, uint32_t, uint32_t) {}
void OnModifiers(void*, wl_keyboard*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {}

const wl_keyboard_listener KeyboardListener = {OnKeymap, OnKeyboardEnter, OnKeyboardLeave,
                                               OnKey,    OnModifiers,     nullptr};

void OnSeatCapabilities(void* data, wl_seat*, uint32_t capabilities) {
    Owner(data)->OnSeatCapabilities(capabilities);
}
void OnSeatName(void*, wl_seat*, const char*) {}

const wl_seat_listener SeatListener = {OnSeatCapabilities, OnSeatName};

void OnOutputGeometry(void* data, wl_output*, int32_t x, int32_t y, int32_t, int32_t, int32_t,
                      const char*, const char*, int32_t transform) {
    auto* output = static_cast<TWaylandConnection::TOutput*>(data);
    output->X = x;
    output->Y = y;
    output->Turned = transform & 1;  // 90 and 270, flipped or not
}
void OnOutputMode(void* data, wl_output*, uint32_t flags, int32_t width, int32_t height, int32_t) {
    if (!(flags & WL_OUTPUT_MODE_CURRENT)) return;
    auto* output = static_cast<TWaylandConnection::TOutput*>(data);
    output->ModeWidth = width;
    output->ModeHeight = height;
}
void OnOutputDone(void* data, wl_output*) {
    auto* output = static_cast<TWaylandConnection::TOutput*>(data);
    output->Known = true;
    output->Owner->OnOutputChanged();
}
void OnOutputScale(void* data, wl_output*, int32_t scale) {
    static_cast<TWaylandConnection::TOutput*>(data)->Scale = scale;
}

const wl_output_listener OutputListener = {OnOutputGeometry, OnOutputMode, OnOutputDone,
                                           OnOutputScale,    nullptr,      nullptr};

void OnLogicalPosition(void* data, zxdg_output_v1*, int32_t x, int32_t y) {
    auto* output = static_cast<TWaylandConnection::TOutput*>(data);
    output->LogicalX = x;
    output->LogicalY = y;
}
void OnLogicalSize(void* data, zxdg_output_v1*, int32_t width, int32_t height) {
    auto* output = static_cast<TWaylandConnection::TOutput*>(data);
    output->LogicalWidth = width;
    output->LogicalHeight = height;
}
// Version 2: xdg-output's own "done" closes each change.
void OnXdgOutputDone(void* data, zxdg_output_v1*) {
    static_cast<TWaylandConnection::TOutput*>(data)->LogicalKnown = true;
    OnOutputDone(data, nullptr);
}
void OnXdgOutputName(void*, zxdg_output_v1*, const char*) {}

const zxdg_output_v1_listener XdgOutputListener = {
    OnLogicalPosition, OnLogicalSize, OnXdgOutputDone, OnXdgOutputName, OnXdgOutputName};

void OnGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface,
              uint32_t version) {
    Owner(data)->OnGlobal(registry, name, interface, version);
}
void OnGlobalRemove(void* data, wl_registry*, uint32_t name) { Owner(data)->OnGlobalRemove(name); }

const wl_registry_listener RegistryListener = {OnGlobal, OnGlobalRemove};

void OnCallbackDone(void* data, wl_callback* callback, uint32_t) {
    Owner(data)->OnSyncDone(callback);
}

const wl_callback_listener CallbackListener = {OnCallbackDone};

template <typename T>
T* Bind(wl_registry* registry, uint32_t name, const wl_interface& interface, uint32_t offered,
        uint32_t wanted) {
    return static_cast<T*>(wl_registry_bind(registry, name, &interface, std::min(offered, wanted)));
}

}  // namespace

std::unique_ptr<TWaylandConnection> TWaylandConnection::Open() {
    const char* name = std::getenv("WAYLAND_DISPLAY");
    if (!name || !*name) return nullptr;
    std::unique_ptr<TWaylandConnection> connection(new TWaylandConnection);
    if (!connection->Connect()) return nullptr;
    connection->FOffered.LayerShell = connection->FLayerShell != nullptr;
    connection->FOffered.VirtualKeyboard =
        connection->FKeyboardManager != nullptr && connection->FSeat != nullptr;
    connection->FOffered.IdleInhibit = connection->FIdleInhibitManager != nullptr;
    connection->FWakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (connection->FWakeFd < 0) return nullptr;
    connection->FThread = std::thread([c = connection.get()] { c->Loop(); });
    return connection;
}

bool TWaylandConnection::Connect() {
    FDisplay = wl_display_connect(nullptr);
    if (!FDisplay) return false;
    FRegistry = wl_display_get_registry(FDisplay);
    wl_registry_add_listener(FRegistry, &RegistryListener, this);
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

void TWaylandConnection::Disconnect() {
    // Pending answers are dropped unanswered: whoever waits on one learns
    // that the connection went.
    for (auto& sync : FSyncs) wl_callback_destroy(static_cast<wl_callback*>(sync.first));
    FSyncs.clear();
    for (auto& output : FOutputs) {
        if (output->XdgOutput) zxdg_output_v1_destroy(output->XdgOutput);
        wl_output_destroy(output->Output);
    }
    FOutputs.clear();
    auto destroy = [](auto*& proxy, auto destroyer) {
        if (proxy) destroyer(proxy);
        proxy = nullptr;
    };
    destroy(FXdgOutputManager, zxdg_output_manager_v1_destroy);
    destroy(FPointer, wl_pointer_destroy);
    destroy(FKeyboard, wl_keyboard_destroy);
    destroy(FSeat, wl_seat_destroy);
    destroy(FLayerShell, zwlr_layer_shell_v1_destroy);
    destroy(FKeyboardManager, zwp_virtual_keyboard_manager_v1_destroy);
    destroy(FIdleInhibitManager, zwp_idle_inhibit_manager_v1_destroy);
    destroy(FShm, wl_shm_destroy);
    destroy(FCompositor, wl_compositor_destroy);
    destroy(FRegistry, wl_registry_destroy);
    FSeatKeymap.clear();
    if (FDisplay) wl_display_disconnect(FDisplay);
    FDisplay = nullptr;
}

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

void TWaylandConnection::OnGlobal(wl_registry* registry, uint32_t name, const char* interface,
                                  uint32_t version) {
    const std::string_view id(interface);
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
    } else if (id == zxdg_output_manager_v1_interface.name && !FXdgOutputManager) {
        FXdgOutputManager = Bind<zxdg_output_manager_v1>(
            registry, name, zxdg_output_manager_v1_interface, version, 2);
        for (auto& output : FOutputs) WatchLayoutPosition(*output);
    } else if (id == wl_seat_interface.name && !FSeat) {
        // The first seat is the user's; version 3 has wl_pointer.release and
        // nothing that needs more listeners.
        FSeat = Bind<wl_seat>(registry, name, wl_seat_interface, version, 3);
        wl_seat_add_listener(FSeat, &SeatListener, this);
    } else if (id == wl_output_interface.name) {
        auto output = std::make_unique<TOutput>();
        output->Owner = this;
        output->Name = name;
        // Version 2 brings "done", which closes each change.
        output->Output = Bind<wl_output>(registry, name, wl_output_interface, version, 2);
        wl_output_add_listener(output->Output, &OutputListener, output.get());
        WatchLayoutPosition(*output);
        FOutputs.push_back(std::move(output));
    }
}

void TWaylandConnection::WatchLayoutPosition(TOutput& output) {
    if (!FXdgOutputManager || output.XdgOutput) return;
    output.XdgOutput = zxdg_output_manager_v1_get_xdg_output(FXdgOutputManager, output.Output);
    zxdg_output_v1_add_listener(output.XdgOutput, &XdgOutputListener, &output);
}

void TWaylandConnection::OnGlobalRemove(uint32_t name) {
    auto it = std::find_if(FOutputs.begin(), FOutputs.end(),
                           [name](const auto& output) { return output->Name == name; });
    if (it == FOutputs.end()) return;
    if ((*it)->XdgOutput) zxdg_output_v1_destroy((*it)->XdgOutput);
    wl_output_destroy((*it)->Output);
    FOutputs.erase(it);
    OnOutputChanged();
}

void TWaylandConnection::OnOutputChanged() {
    // While a new connection learns its outputs the observers still count
    // it as lost: Reconnected tells them all at once.
    if (FConnecting) return;
    Notify(this, &IWaylandSeatObserver::OutputsChanged);
}

wl_output* TWaylandConnection::CornerOutput() const {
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

void TWaylandConnection::OnSeatCapabilities(uint32_t capabilities) {
    const bool pointer = capabilities & WL_SEAT_CAPABILITY_POINTER;
    const bool keyboard = capabilities & WL_SEAT_CAPABILITY_KEYBOARD;
    if (pointer && !FPointer) {
        FPointer = wl_seat_get_pointer(FSeat);
        wl_pointer_add_listener(FPointer, &PointerListener, this);
    } else if (!pointer && FPointer) {
        wl_pointer_release(FPointer);
        FPointer = nullptr;
    }
    if (keyboard && !FKeyboard) {
        FKeyboard = wl_seat_get_keyboard(FSeat);
        wl_keyboard_add_listener(FKeyboard, &KeyboardListener, this);
    } else if (!keyboard && FKeyboard) {
        wl_keyboard_release(FKeyboard);
        FKeyboard = nullptr;
    }
}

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

void TWaylandConnection::DestroyLayerSurface(zwlr_layer_surface_v1*& layerSurface,
                                             wl_surface*& surface, wl_buffer*& buffer) {
    if (layerSurface) zwlr_layer_surface_v1_destroy(layerSurface);
    if (surface) wl_surface_destroy(surface);
    if (buffer) wl_buffer_destroy(buffer);
    layerSurface = nullptr;
    surface = nullptr;
    buffer = nullptr;
}

wl_buffer* TWaylandConnection::CreateTransparentBuffer(int32_t width, int32_t height) {
    if (!FShm || width <= 0 || height <= 0) return nullptr;
    const int32_t stride = width * 4;
    const int32_t size = stride * height;
    const int fd = memfd_create("zestwatch-buffer", MFD_CLOEXEC);
    if (fd < 0) return nullptr;
    // A new file reads as zeros: ARGB 0, fully transparent.
    if (ftruncate(fd, size) < 0) {
        close(fd);
        return nullptr;
    }
    wl_shm_pool* pool = wl_shm_create_pool(FShm, fd, size);
    wl_buffer* buffer =
        wl_shm_pool_create_buffer(pool, 0, width, height, stride, WL_SHM_FORMAT_ARGB8888);
    wl_shm_pool_destroy(pool);
    close(fd);
    return buffer;
}

void TWaylandConnection::Sync(std::function<void()> done) {
    if (!FDisplay) return;
    wl_callback* callback = wl_display_sync(FDisplay);
    wl_callback_add_listener(callback, &CallbackListener, this);
    FSyncs.emplace_back(callback, std::move(done));
}

void TWaylandConnection::OnSyncDone(void* callback) {
    auto it = std::find_if(FSyncs.begin(), FSyncs.end(),
                           [callback](const auto& sync) { return sync.first == callback; });
    if (it == FSyncs.end()) return;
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
    if (std::this_thread::get_id() == FThread.get_id()) {
        task();
        return;
    }
    std::unique_lock lock(FTaskMutex);
    if (FStopping || !FThread.joinable()) return;
    FTasks.push_back(task);
    const uint64_t ticket = ++FTasksQueued;
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t written = write(FWakeFd, &one, sizeof one);
    FTaskDone.wait(lock, [&] { return FTasksRun >= ticket; });
}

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
        const int error = wl_display_get_error(FDisplay);
        Notify(this, &IWaylandSeatObserver::ConnectionLost);
        Disconnect();
        if (!Mend(error)) return;
        Notify(this, &IWaylandSeatObserver::Reconnected);
        wl_display_flush(FDisplay);
    }
}

bool TWaylandConnection::Serve() {
    pollfd fds[2] = {{wl_display_get_fd(FDisplay), POLLIN, 0}, {FWakeFd, POLLIN, 0}};
    for (;;) {
        bool broken = false;
        while (!broken && wl_display_prepare_read(FDisplay) != 0)
            broken = wl_display_dispatch_pending(FDisplay) < 0;
        if (broken) return true;
        // A full socket: wait until it takes more, then send the rest.
        fds[0].events = POLLIN;
        if (wl_display_flush(FDisplay) < 0) {
            if (errno != EAGAIN) {
                wl_display_cancel_read(FDisplay);
                return true;
            }
            fds[0].events |= POLLOUT;
        }
        if (poll(fds, 2, -1) < 0 && errno != EINTR) {
            wl_display_cancel_read(FDisplay);
            return true;
        }
        if (fds[0].revents & (POLLIN | POLLERR | POLLHUP)) {
            if (wl_display_read_events(FDisplay) < 0) return true;
        } else {
            wl_display_cancel_read(FDisplay);
        }
        if (wl_display_dispatch_pending(FDisplay) < 0) return true;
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
    const auto lost = steady_clock::now();
    const auto patience = seconds(5);
    // A connection that breaks again at once (the compositor refuses what
    // is made on it) is made again once a second at most, and told each
    // time.
    if (FMended && lost - *FMended < seconds(1) && !Pause(1000)) return false;
    bool toldFailure = false;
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
