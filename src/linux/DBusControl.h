// The running instance's object on the session bus, and a later start's
// request to it.
//
// The instance that holds the single-instance name owns the bus name
// org.zestwatch.Zestwatch and serves the object /org/zestwatch/Zestwatch
// with the interface org.zestwatch.Zestwatch1. Its methods are those of
// IControlRequests, by their bus names.
#pragma once

#include <QObject>
#include <memory>

#include "ports/System.h"

namespace zest {

// The exported object. Lives on the GUI thread; its slots run there, from
// the message loop.
class TDBusControlObject : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.zestwatch.Zestwatch1")

public:
    explicit TDBusControlObject(IControlRequests& requests) : FRequests(requests) {}

public slots:
    // Shows the main window and brings it to the front.
    Q_SCRIPTABLE void Show();

private:
    IControlRequests& FRequests;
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

private:
    std::unique_ptr<TDBusControlObject> FObject;
};

}  // namespace zest
