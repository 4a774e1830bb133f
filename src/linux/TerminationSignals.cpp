/*
 * Carries termination signals from handler context to a callback on the Qt event loop. The pipe is
 * shared by the static handler and the object, so it must exist before the handlers are installed
 * and outlive them.
 */
#include "linux/TerminationSignals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace zest {

namespace {

int SignalPipe[2] = {-1, -1};
constexpr int Signals[] = {SIGTERM, SIGINT, SIGHUP};

void OnSignal(int) {
    // The interrupted code may be about to read errno, which write can change.
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = write(SignalPipe[1], &byte, 1);
    errno = saved;
}

}  // namespace

TerminationSignals::TerminationSignals(std::function<void()> onSignal)
    : FOnSignal(std::move(onSignal)) {
    // Without a pipe no handler is installed, and the signals keep their present action.
    if (pipe2(SignalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    FNotifier = std::make_unique<QSocketNotifier>(SignalPipe[0], QSocketNotifier::Read);
    connect(FNotifier.get(), &QSocketNotifier::activated, this, [this] {
        char buffer[64];
        // Signals that arrived together are drained into one callback; the non-blocking read ends
        // the loop.
        while (read(SignalPipe[0], buffer, sizeof buffer) > 0) {
        }
        if (FOnSignal) FOnSignal();
    });
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : Signals) sigaction(signal, &action, nullptr);
}

TerminationSignals::~TerminationSignals() {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    // The handlers go first, so that no signal writes to a closed descriptor.
    for (int signal : Signals) sigaction(signal, &action, nullptr);
    FNotifier.reset();
    close(SignalPipe[0]);
    close(SignalPipe[1]);
    SignalPipe[0] = SignalPipe[1] = -1;
}

}  // namespace zest
