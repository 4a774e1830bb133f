// The Qt application object (the asynchronous call queue, the event loop and
// the end of it) and the clock. GUI thread only.
#pragma once

#include <QEventLoop>
#include <QObject>
#include <functional>

#include "ports/Toolkit.h"

namespace zest {

// The application object: asynchronous call queue and termination.
class QtDialogs;

class QtApplication : public QObject, public IApplication {
public:
    explicit QtApplication(QtDialogs& dialogs);
    void QueueAsyncCall(std::function<void(intptr_t)> call, intptr_t data) override;
    void Terminate() override;
    // Ends the loop with nobody there to read a box (a signal, the session's
    // end): failures are reported on standard error.
    void TerminateUnattended();
    bool Terminated() const override;
    // Runs the event loop until Terminate. Terminated before, it serves the
    // events already waiting and returns at once.
    void Run();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QtDialogs& FDialogs;
    QEventLoop FLoop;
    bool FTerminated = false;
};

// CLOCK_BOOTTIME.
class QtClock : public IClock {
public:
    int64_t NowMs() const override;
};

}  // namespace zest
