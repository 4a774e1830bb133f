// The running instance's object on the session bus, and the requests of a
// later start or of the command line to it.
//
// The instance that holds the single-instance name owns the bus name
// org.zestwatch.Zestwatch and serves the object /org/zestwatch/Zestwatch
// with the interface org.zestwatch.Zestwatch1: the read-only properties
// State (s), RemainingSeconds (u), PhaseEnds (x, 0 while the phase stands
// still), Paused (b), Cycle (u),
// HotCornerActive (b), PreventSleep (b) and RunOnStartup (b); the methods
// Start, Reset, Show, Quit, SetHotCornerActive (b) and SetPreventSleep (b);
// and org.freedesktop.DBus.Properties.PropertiesChanged at every change of
// the state, the phase, the cycle or a mark (never for the seconds alone:
// a client counts them down to PhaseEnds).
#pragma once

#include <QObject>
#include <QString>
#include <memory>
#include <optional>

#include "ports/System.h"

class QDBusServiceWatcher;
class QEventLoop;

namespace zest {

// The exported object. Lives on the GUI thread; its slots and property
// reads run there, from the message loop. The methods return at once: what
// they ask is done from the application's queue.
class TDBusControlObject : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.zestwatch.Zestwatch1")
    Q_PROPERTY(QString State READ State)
    Q_PROPERTY(uint RemainingSeconds READ RemainingSeconds)
    Q_PROPERTY(qlonglong PhaseEnds READ PhaseEnds)
    Q_PROPERTY(bool Paused READ Paused)
    Q_PROPERTY(uint Cycle READ Cycle)
    Q_PROPERTY(bool HotCornerActive READ HotCornerActive)
    Q_PROPERTY(bool PreventSleep READ PreventSleep)
    Q_PROPERTY(bool RunOnStartup READ RunOnStartup)

public:
    explicit TDBusControlObject(IControlRequests& requests) : FRequests(requests) {}

    QString State() const;
    uint RemainingSeconds() const { return FRequests.Status().RemainingSeconds; }
    qlonglong PhaseEnds() const { return FRequests.Status().PhaseEnds; }
    bool Paused() const { return FRequests.Status().Paused; }
    uint Cycle() const { return FRequests.Status().Cycle; }
    bool HotCornerActive() const { return FRequests.Status().HotCornerActive; }
    bool PreventSleep() const { return FRequests.Status().PreventSleep; }
    bool RunOnStartup() const { return FRequests.Status().RunOnStartup; }

    // Sends PropertiesChanged with the properties that differ from those of
    // the last call (all of them the first time).
    void AnnounceChanges();

public slots:
    // Shows the main window and brings it to the front.
    Q_SCRIPTABLE void Show();
    Q_SCRIPTABLE void Start();
    Q_SCRIPTABLE void Reset();
    Q_SCRIPTABLE void Quit();
    Q_SCRIPTABLE void SetHotCornerActive(bool active);
    Q_SCRIPTABLE void SetPreventSleep(bool prevent);

private:
    IControlRequests& FRequests;
    std::optional<TStatus> FAnnounced;
};

// Uses the session bus of the application (a QCoreApplication must exist).
class TDBusControl : public IControlChannel {
public:
    static const char* const Service;
    static const char* const Path;
    static const char* const Interface;

    TDBusControl();
    ~TDBusControl() override;
    TDBusControl(const TDBusControl&) = delete;
    TDBusControl& operator=(const TDBusControl&) = delete;

    void Offer(IControlRequests& requests) override;
    // Asks again while nobody owns the name yet (an instance that is still
    // starting), until the time is up; a call that the owner does not answer
    // in time is not repeated.
    TControlAnswer AskToShow(int timeoutMs) override;
    void StatusChanged() override;

private:
    std::unique_ptr<TDBusControlObject> FObject;
};

// The command line's client of the running instance, on the session bus.
// Made and used on the main thread of a QCoreApplication; WaitForChange runs
// a local event loop.
class TDBusControlClient : public QObject, public IControlClient {
    Q_OBJECT

public:
    // `watch`: follows the changes from now on, for WaitForChange.
    explicit TDBusControlClient(bool watch);
    ~TDBusControlClient() override;

    std::optional<TStatus> ReadStatus() override;
    bool Send(const TControlRequest& request) override;
    TWait WaitForChange(int timeoutMs) override;
    std::optional<uint32_t> HoldingProcess() override;

private slots:
    void PropertiesChanged();
    void Gone();

private:
    std::unique_ptr<QDBusServiceWatcher> FWatcher;
    QEventLoop* FLoop = nullptr;
    bool FChanged = false;
    bool FGone = false;
};

}  // namespace zest
