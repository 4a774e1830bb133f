#include "linux/QtApplication.h"

#include <QCoreApplication>
#include <QEvent>
#include <ctime>

#include "core/Application.h"
#include "linux/QtDialogs.h"

namespace zest {

QtApplication::QtApplication(QtDialogs& dialogs) : FDialogs(dialogs) {
    // A quit request of the platform (Qt's own quit, the session's end)
    // becomes an orderly Terminate.
    qApp->installEventFilter(this);
}

void QtApplication::QueueAsyncCall(std::function<void(intptr_t)> call, intptr_t data) {
    // Queued invocations are posted events of one receiver and one priority,
    // which Qt delivers in the order they were posted.
    QMetaObject::invokeMethod(
        this,
        [this, call = std::move(call), data] {
            RunReported(static_cast<IDialogs&>(FDialogs), [&] { call(data); });
        },
        Qt::QueuedConnection);
}

void QtApplication::Terminate() {
    FTerminated = true;
    FDialogs.SetEnding(true);
    // QCoreApplication::exit() would stop every later nested loop as well
    // (no failure report after the loop could be shown); the main loop is an
    // event loop of our own.
    FLoop.exit(0);
}

bool QtApplication::Terminated() const { return FTerminated; }

void QtApplication::Run() {
    if (!FTerminated) {
        FLoop.exec();
    } else {
        // Asked to end before the loop ran: serve what is waiting, then end.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    FDialogs.SetEnding(false);
}

void QtApplication::TerminateUnattended() {
    FDialogs.SetUnattended();
    Terminate();
}

bool QtApplication::eventFilter(QObject* watched, QEvent* event) {
    if (watched == qApp && event->type() == QEvent::Quit) {
        // Not the program's own "Quit": nobody need be there to read a box.
        TerminateUnattended();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

int64_t QtClock::NowMs() const {
    timespec now{};
    // Cannot fail for a clock that the kernel has (Linux 2.6.39 and later).
    clock_gettime(CLOCK_BOOTTIME, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

}  // namespace zest
