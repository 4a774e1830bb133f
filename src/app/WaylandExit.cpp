// Qt's Wayland platform ends the process with _exit when its connection to
// the compositor breaks (the session ends, the compositor crashes), where its
// X11 platform calls exit from the event loop. The exit handlers, which save
// the settings window's edits still settling (QtFrontend), would not run on
// Wayland. The executable exports this _exit, so the dynamic linker gives it
// to Qt's libraries too:
// - on the GUI thread it becomes exit, once;
// - on another thread of this process (Qt's Wayland event reader) it asks the
//   GUI thread to exit and waits for that, for 3 s at most (the GUI thread
//   may be stuck), then ends the process itself;
// - anywhere else (a child after fork, a second call) it ends the process at
//   once, as the system's does.
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QCoreApplication>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

// Static initialisation runs on the thread that runs main, which makes the
// application object and so is the GUI thread.
const pid_t MainProcess = getpid();
const pthread_t GuiThread = pthread_self();
std::atomic<bool> GuiExiting{false};
std::atomic<bool> Handed{false};

[[noreturn]] void EndNow(int status) {
    syscall(SYS_exit_group, status);
    __builtin_unreachable();
}

}  // namespace

extern "C" [[noreturn]] void _exit(int status) {
    if (getpid() != MainProcess) EndNow(status);
    if (pthread_equal(pthread_self(), GuiThread)) {
        if (!GuiExiting.exchange(true)) std::exit(status);
        EndNow(status);
    }
    if (!Handed.exchange(true) && QCoreApplication::instance()) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [status] {
                GuiExiting.store(true);
                std::exit(status);
            },
            Qt::QueuedConnection);
        std::this_thread::sleep_for(std::chrono::seconds(3));
    }
    EndNow(status);
}
