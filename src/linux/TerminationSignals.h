// SIGTERM, SIGINT and SIGHUP as an orderly end of the program.
#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <functional>
#include <memory>

namespace zest {

// The signal handler only writes a byte to a pipe (all it may safely do); the
// GUI thread's event loop reads it and runs the callback there. One instance
// per process.
class TerminationSignals : public QObject {
public:
    explicit TerminationSignals(std::function<void()> onSignal);
    ~TerminationSignals() override;

private:
    std::function<void()> FOnSignal;
    std::unique_ptr<QSocketNotifier> FNotifier;
};

}  // namespace zest
