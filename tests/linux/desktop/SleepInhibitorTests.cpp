// The execution state on Linux against a private dbus-daemon pair (one
// standing in for the session bus, one for the system bus) with stub
// screen-saver and logind services.
#include <gtest/gtest.h>
#include <signal.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "TestProcess.h"
#include "linux/SleepInhibitor.h"

namespace zest::test {
namespace {

constexpr uint32_t On = ES_CONTINUOUS | ES_DISPLAY_REQUIRED | ES_SYSTEM_REQUIRED;
const std::string Reason = "Prevent Sleep is on in Zestwatch";

// A dbus-daemon with the session bus's open policy, on a socket in `folder`.
class TPrivateBus {
public:
    TPrivateBus(const std::filesystem::path& folder, const std::string& name)
        : FDaemon({"dbus-daemon", "--session", "--nofork", "--print-address=1",
                   "--address=unix:path=" + (folder / name).string()}) {
        auto address = FDaemon.ReadLine(10s);
        if (!address) throw std::runtime_error("dbus-daemon did not start");
        Address = *address;
    }
    std::string Address;

private:
    TChildProcess FDaemon;
};

// Records what the inhibitor asks of the X server's screen saver.
class FakeDisplaySuspend : public IDisplaySuspend {
public:
    explicit FakeDisplaySuspend(bool possible, std::vector<bool>* calls)
        : FPossible(possible), FCalls(calls) {}
    bool SetSuspended(bool suspended) override {
        FCalls->push_back(suspended);
        return FPossible || !suspended;
    }

private:
    bool FPossible;
    std::vector<bool>* FCalls;
};

struct TStubOptions {
    bool ScreenSaver = true;
    bool Login1 = true;
    std::string ScreenSaverPath = "/org/freedesktop/ScreenSaver";
    bool HangScreenSaver = false;
    bool PowerManagement = false;
};

class SleepInhibitorTest : public ::testing::Test {
protected:
    TTempDir Dir;
    TPrivateBus Session{Dir.Path(), "session"};
    TPrivateBus System{Dir.Path(), "system"};
    std::unique_ptr<TChildProcess> Stub;
    std::unique_ptr<TLineLog> Events;
    std::vector<bool> FallbackCalls;
    std::vector<QString> ConnectionNames;

    void StartStub(const TStubOptions& options = {}) {
        std::vector<std::string> argv{
            "/usr/bin/python3",   ZEST_DESKTOP_TEST_DIR "/inhibit_stubs.py",
            "--session",          Session.Address,
            "--system",           System.Address,
            "--screensaver-path", options.ScreenSaverPath};
        if (!options.ScreenSaver) argv.push_back("--no-screensaver");
        if (!options.Login1) argv.push_back("--no-login1");
        if (options.HangScreenSaver) argv.push_back("--hang-screensaver");
        if (options.PowerManagement) argv.push_back("--power-management");
        Stub = std::make_unique<TChildProcess>(argv);
        Events = std::make_unique<TLineLog>(*Stub);
        ASSERT_TRUE(Events->WaitFor("ready", 20s)) << "the stub services did not start";
    }

    QDBusConnection Connect(const std::string& address) {
        static std::atomic<int> counter{0};
        const QString name = QStringLiteral("zest-test-%1").arg(counter++);
        ConnectionNames.push_back(name);
        return QDBusConnection::connectToBus(QString::fromStdString(address), name);
    }

    std::unique_ptr<TSleepInhibitor> MakeInhibitor(
        bool fallbackPossible = false, int timeoutMs = TSleepInhibitor::DefaultTimeoutMs) {
        // In this order, so that ConnectionNames holds the session's first.
        QDBusConnection session = Connect(Session.Address);
        QDBusConnection system = Connect(System.Address);
        return std::make_unique<TSleepInhibitor>(
            session, system, std::make_unique<FakeDisplaySuspend>(fallbackPossible, &FallbackCalls),
            timeoutMs);
    }

    // Runs the event loop, where the inhibitor hears of services that come
    // and go, until `condition` holds.
    static bool PumpUntil(const std::function<bool()>& condition) {
        return WaitUntil([&] {
            QCoreApplication::processEvents();
            return condition();
        });
    }

    // Runs the event loop until the stub services have seen both requests.
    bool PumpUntilBothTaken() {
        return PumpUntil([&] {
            Events->WaitFor([](const auto&) { return false; }, 20ms);  // reads what came
            return Events->Count("inhibit") > 0 && Events->Count("lock") > 0;
        });
    }

    // Every owner change that the buses announced before now has been handed
    // to the inhibitor: a round trip on each of its connections comes back
    // after the signals sent before it.
    void Settle() {
        for (const auto& name : ConnectionNames)
            QDBusConnection(name).interface()->isServiceRegistered(QStringLiteral("x.y"));
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }

    // Every request that the inhibitor has sent so far has reached the stub
    // services (both present): a bus delivers a connection's messages in
    // order, so a call of the test's own on each of the inhibitor's
    // connections is logged after them.
    bool CaughtUp() {
        const struct {
            size_t Connection;
            const char* Service;
            const char* Path;
            const char* Logged;
        } stubs[] = {{0, "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver", "ping"},
                     {1, "org.freedesktop.login1", "/org/freedesktop/login1", "login1-ping"}};
        for (const auto& stub : stubs) {
            const QDBusMessage reply =
                QDBusConnection(ConnectionNames.at(stub.Connection))
                    .call(QDBusMessage::createMethodCall(
                        QString::fromLatin1(stub.Service), QString::fromLatin1(stub.Path),
                        QStringLiteral("org.zestwatch.test.Stub"), QStringLiteral("Ping")));
            if (reply.type() != QDBusMessage::ReplyMessage || !Events->WaitFor(stub.Logged))
                return false;
        }
        return true;
    }

    ~SleepInhibitorTest() override {
        for (const auto& name : ConnectionNames) QDBusConnection::disconnectFromBus(name);
    }
};

TEST_F(SleepInhibitorTest, OnTakesBothInhibitorsAndOffReleasesThem) {
    StartStub();
    auto inhibitor = MakeInhibitor();
    const QString sessionName = QDBusConnection(ConnectionNames[0]).baseService();
    const QString systemName = QDBusConnection(ConnectionNames[1]).baseService();

    EXPECT_EQ(inhibitor->SetThreadExecutionState(On), ES_CONTINUOUS);
    auto inhibit = Events->WaitFor("inhibit");
    ASSERT_TRUE(inhibit);
    EXPECT_EQ(*inhibit, (std::vector<std::string>{"inhibit", (*inhibit)[1], "Zestwatch", Reason,
                                                  sessionName.toStdString()}));
    auto lock = Events->WaitFor("lock");
    ASSERT_TRUE(lock);
    EXPECT_EQ(*lock, (std::vector<std::string>{"lock", (*lock)[1], "idle", "Zestwatch", Reason,
                                               "block", systemName.toStdString()}));
    EXPECT_TRUE(inhibitor->HoldsDisplay());
    EXPECT_TRUE(inhibitor->HoldsSystem());

    // Asking again holds what is held; nothing new is taken.
    EXPECT_EQ(inhibitor->SetThreadExecutionState(On), On);

    EXPECT_EQ(inhibitor->SetThreadExecutionState(ES_CONTINUOUS), On);
    auto uninhibit = Events->WaitFor("uninhibit");
    ASSERT_TRUE(uninhibit);
    EXPECT_EQ((*uninhibit)[1], (*inhibit)[1]);  // the cookie
    auto closed = Events->WaitFor("lock-closed");
    ASSERT_TRUE(closed);
    EXPECT_EQ((*closed)[1], (*lock)[1]);
    EXPECT_FALSE(inhibitor->HoldsDisplay());
    EXPECT_FALSE(inhibitor->HoldsSystem());
    EXPECT_EQ(Events->Count("inhibit"), 1u);
    EXPECT_EQ(Events->Count("lock"), 1u);
    EXPECT_TRUE(FallbackCalls.empty());
}

TEST_F(SleepInhibitorTest, OnOffOnThenTheExitStepReleasesEverything) {
    StartStub();
    auto inhibitor = MakeInhibitor();
    EXPECT_EQ(inhibitor->SetThreadExecutionState(On), ES_CONTINUOUS);
    EXPECT_EQ(inhibitor->SetThreadExecutionState(ES_CONTINUOUS), On);
    const uint32_t saved = inhibitor->SetThreadExecutionState(On);
    EXPECT_EQ(saved, ES_CONTINUOUS);
    // The exit step hands the saved state back.
    EXPECT_EQ(inhibitor->SetThreadExecutionState(saved), On);
    for (const char* kind : {"uninhibit", "uninhibit", "lock-closed", "lock-closed"})
        ASSERT_TRUE(Events->WaitFor(kind)) << kind;
    EXPECT_EQ(Events->Count("inhibit"), 2u);
    EXPECT_EQ(Events->Count("lock"), 2u);
}

TEST_F(SleepInhibitorTest, DestructionReleasesWhatIsHeld) {
    StartStub();
    auto inhibitor = MakeInhibitor();
    inhibitor->SetThreadExecutionState(On);
    inhibitor.reset();
    EXPECT_TRUE(Events->WaitFor("uninhibit"));
    EXPECT_TRUE(Events->WaitFor("lock-closed"));
}

TEST_F(SleepInhibitorTest, RequestWithoutContinuousChangesNothing) {
    StartStub();
    auto inhibitor = MakeInhibitor();
    EXPECT_EQ(inhibitor->SetThreadExecutionState(0), ES_CONTINUOUS);
    EXPECT_EQ(inhibitor->SetThreadExecutionState(ES_DISPLAY_REQUIRED), ES_CONTINUOUS);
    EXPECT_FALSE(inhibitor->HoldsDisplay());
    inhibitor->SetThreadExecutionState(On);
    EXPECT_EQ(inhibitor->SetThreadExecutionState(0), On);
    EXPECT_TRUE(inhibitor->HoldsDisplay());
    EXPECT_TRUE(inhibitor->HoldsSystem());
}

// Which mechanisms exist, and what the inhibitor then holds.
struct TAvailability {
    const char* Name;
    TStubOptions Stub;
    bool StartStub;
    bool FallbackPossible;
    uint32_t Result;  // of the switch-on
    bool Display, System, ByFallback;
};

void PrintTo(const TAvailability& c, std::ostream* os) { *os << c.Name; }

class SleepInhibitorAvailability : public SleepInhibitorTest,
                                   public ::testing::WithParamInterface<TAvailability> {};

TEST_P(SleepInhibitorAvailability, SwitchOnTakesWhatExists) {
    const TAvailability& c = GetParam();
    if (c.StartStub) StartStub(c.Stub);
    auto inhibitor = MakeInhibitor(c.FallbackPossible);
    EXPECT_EQ(inhibitor->SetThreadExecutionState(On), c.Result);
    EXPECT_EQ(inhibitor->HoldsDisplay(), c.Display);
    EXPECT_EQ(inhibitor->HoldsSystem(), c.System);
    // The X server is asked only when no screen-saver service took it.
    const bool viaScreenSaverService = c.StartStub && c.Stub.ScreenSaver;
    EXPECT_EQ(FallbackCalls, viaScreenSaverService ? std::vector<bool>{} : std::vector<bool>{true});
    if (c.Display && !c.ByFallback) {
        EXPECT_TRUE(Events->WaitFor("inhibit"));
    }

    // Switching off releases what was taken; a failed switch-on left the
    // state as it was.
    EXPECT_EQ(inhibitor->SetThreadExecutionState(ES_CONTINUOUS),
              c.Result == 0 ? ES_CONTINUOUS : On);
    EXPECT_FALSE(inhibitor->HoldsDisplay());
    EXPECT_FALSE(inhibitor->HoldsSystem());
    if (c.ByFallback) {
        EXPECT_EQ(FallbackCalls, (std::vector<bool>{true, false}));
    }
    if (c.Display && !c.ByFallback) {
        EXPECT_TRUE(Events->WaitFor("uninhibit"));
    }
    if (c.System) {
        EXPECT_TRUE(Events->WaitFor("lock-closed"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SleepInhibitorAvailability,
    ::testing::Values(
        TAvailability{"OlderScreenSaverPath",
                      {true, true, "/ScreenSaver", false},
                      true,
                      false,
                      ES_CONTINUOUS,
                      true,
                      true,
                      false},
        TAvailability{"NoScreenSaverServiceUsesTheXServer",
                      {false, true},
                      true,
                      true,
                      ES_CONTINUOUS,
                      true,
                      true,
                      true},
        TAvailability{"OnlyLogind", {false, true}, true, false, ES_CONTINUOUS, false, true, false},
        TAvailability{
            "OnlyTheScreenSaver", {true, false}, true, false, ES_CONTINUOUS, true, false, false},
        TAvailability{"NothingAcceptsGivesZero", {}, false, false, 0, false, false, false},
        TAvailability{"OnlyTheXServer", {}, false, true, ES_CONTINUOUS, true, false, true}),
    [](const auto& info) { return std::string(info.param.Name); });

// The power manager's inhibitor (XFCE's, KDE's), alone or beside the others:
// taken where it is offered, given back at the switch-off, and taken again
// from a restarted power manager.
class SleepInhibitorPowerManagement : public SleepInhibitorTest,
                                      public ::testing::WithParamInterface<bool> {};

TEST_P(SleepInhibitorPowerManagement, IsTakenWhereOffered) {
    const bool others = GetParam();
    TStubOptions options;
    options.ScreenSaver = others;
    options.Login1 = others;
    options.PowerManagement = true;
    StartStub(options);
    auto inhibitor = MakeInhibitor();
    const QString sessionName = QDBusConnection(ConnectionNames[0]).baseService();
    EXPECT_EQ(inhibitor->SetThreadExecutionState(On), ES_CONTINUOUS);
    auto inhibit = Events->WaitFor("pm-inhibit");
    ASSERT_TRUE(inhibit);
    EXPECT_EQ(*inhibit, (std::vector<std::string>{"pm-inhibit", (*inhibit)[1], "Zestwatch", Reason,
                                                  sessionName.toStdString()}));
    EXPECT_TRUE(inhibitor->HoldsPowerManagement());
    EXPECT_TRUE(inhibitor->HoldsSystem());
    EXPECT_EQ(inhibitor->HoldsDisplay(), others);
    if (others) {
        EXPECT_TRUE(Events->WaitFor("inhibit"));
        EXPECT_TRUE(Events->WaitFor("lock"));
    }

    // Restarted while on: asked again.
    Stub.reset();
    StartStub(options);
    ASSERT_TRUE(PumpUntil([&] {
        Events->WaitFor([](const auto&) { return false; }, 20ms);
        return Events->Count("pm-inhibit") > 0;
    })) << "the restarted power manager was not asked again";
    Settle();
    EXPECT_TRUE(inhibitor->HoldsPowerManagement());

    EXPECT_EQ(inhibitor->SetThreadExecutionState(ES_CONTINUOUS), On);
    auto uninhibit = Events->WaitFor("pm-uninhibit");
    ASSERT_TRUE(uninhibit);
    EXPECT_FALSE(inhibitor->HoldsPowerManagement());
    EXPECT_FALSE(inhibitor->HoldsSystem());
    EXPECT_EQ(Events->Count("pm-inhibit"), 1u);
}

INSTANTIATE_TEST_SUITE_P(Services, SleepInhibitorPowerManagement, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "WithTheOthers" : "Alone"; });

TEST_F(SleepInhibitorTest, NoBusAtAllGivesZero) {
    auto inhibitor = std::make_unique<TSleepInhibitor>(
        Connect("unix:path=" + (Dir.Path() / "absent").string()),
        Connect("unix:path=" + (Dir.Path() / "absent").string()),
        std::make_unique<FakeDisplaySuspend>(false, &FallbackCalls));
    EXPECT_EQ(inhibitor->SetThreadExecutionState(On), 0u);
    EXPECT_EQ(inhibitor->SetThreadExecutionState(ES_CONTINUOUS), ES_CONTINUOUS);
}

TEST_F(SleepInhibitorTest, HungScreenSaverCostsOneTimeoutAndTheXServerTakesOver) {
    StartStub({true, true, "/org/freedesktop/ScreenSaver", true});
    auto inhibitor = MakeInhibitor(true, 2000);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(inhibitor->SetThreadExecutionState(On), ES_CONTINUOUS);
    // The bus's own default would wait 25 seconds.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 15s);
    EXPECT_TRUE(Events->WaitFor("hung"));
    EXPECT_EQ(FallbackCalls, std::vector<bool>{true});
    EXPECT_TRUE(inhibitor->HoldsSystem());
}

// The screen-saver service and logind restarted while the request is on:
// both are asked again; in between the X server stands in for the display.
class SleepInhibitorRestart : public SleepInhibitorTest,
                              public ::testing::WithParamInterface<bool> {};

TEST_P(SleepInhibitorRestart, RestartedServicesAreAskedAgain) {
    const bool fallbackPossible = GetParam();
    StartStub();
    auto inhibitor = MakeInhibitor(fallbackPossible);
    ASSERT_EQ(inhibitor->SetThreadExecutionState(On), ES_CONTINUOUS);
    ASSERT_TRUE(Events->WaitFor("inhibit") && Events->WaitFor("lock"));

    Stub.reset();  // killed: both names lose their owner
    ASSERT_TRUE(PumpUntil([&] { return !FallbackCalls.empty(); }))
        << "the loss of the screen-saver service went unnoticed";
    EXPECT_EQ(FallbackCalls, std::vector<bool>{true});
    EXPECT_EQ(inhibitor->HoldsDisplay(), fallbackPossible);

    StartStub();
    ASSERT_TRUE(PumpUntilBothTaken()) << "the restarted services were not asked again";
    Settle();
    EXPECT_TRUE(inhibitor->HoldsDisplay());
    EXPECT_FALSE(inhibitor->HoldsDisplayByFallback());
    EXPECT_TRUE(inhibitor->HoldsSystem());
    EXPECT_EQ(FallbackCalls,
              (fallbackPossible ? std::vector<bool>{true, false} : std::vector<bool>{true}));
    auto lock = Events->WaitFor("lock");
    ASSERT_TRUE(lock);
    EXPECT_EQ((*lock)[2], "idle");

    // What was taken anew is what the switch-off releases.
    EXPECT_EQ(inhibitor->SetThreadExecutionState(ES_CONTINUOUS), On);
    EXPECT_TRUE(Events->WaitFor("uninhibit"));
    auto closed = Events->WaitFor("lock-closed");
    ASSERT_TRUE(closed);
    EXPECT_EQ((*closed)[1], (*lock)[1]);
    EXPECT_EQ(Events->Count("inhibit"), 1u);
    EXPECT_EQ(Events->Count("lock"), 1u);
}

INSTANTIATE_TEST_SUITE_P(XServer, SleepInhibitorRestart, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Possible" : "Absent"; });

TEST_F(SleepInhibitorTest, ServicesThatComeAfterTheSwitchOnAreAsked) {
    // On before the session's services run (a start at log-on): nothing can
    // be taken yet, and the check mark shows on all the same.
    auto inhibitor = MakeInhibitor();
    EXPECT_EQ(inhibitor->SetThreadExecutionState(On), 0u);
    StartStub();
    ASSERT_TRUE(PumpUntilBothTaken()) << "the services that came were not asked";
    Settle();
    EXPECT_TRUE(inhibitor->HoldsDisplay());
    EXPECT_TRUE(inhibitor->HoldsSystem());
    inhibitor->SetThreadExecutionState(ES_CONTINUOUS);
    EXPECT_TRUE(Events->WaitFor("uninhibit") && Events->WaitFor("lock-closed"));
}

TEST_F(SleepInhibitorTest, RestartWhileOffTakesNothingAndOneOnTakesOnce) {
    StartStub();
    auto inhibitor = MakeInhibitor();
    inhibitor->SetThreadExecutionState(On);
    inhibitor->SetThreadExecutionState(ES_CONTINUOUS);
    ASSERT_TRUE(Events->WaitFor("uninhibit") && Events->WaitFor("lock-closed"));
    Stub.reset();
    StartStub();
    Settle();
    ASSERT_TRUE(CaughtUp());
    EXPECT_EQ(Events->Count("inhibit"), 0u);
    EXPECT_FALSE(inhibitor->HoldsDisplay());
    EXPECT_FALSE(inhibitor->HoldsSystem());
    EXPECT_TRUE(FallbackCalls.empty());

    // Switched on before the news of a further restart arrives: the news
    // then finds the request already with the service that owns the name now.
    Stub.reset();
    StartStub();
    EXPECT_EQ(inhibitor->SetThreadExecutionState(On), ES_CONTINUOUS);
    Settle();
    EXPECT_TRUE(Events->WaitFor("inhibit") && Events->WaitFor("lock"));
    ASSERT_TRUE(CaughtUp());
    EXPECT_EQ(Events->Count("inhibit"), 1u);
    EXPECT_EQ(Events->Count("lock"), 1u);
    EXPECT_TRUE(inhibitor->HoldsDisplay());
    EXPECT_TRUE(inhibitor->HoldsSystem());
}

// The program itself, with the buses named by the environment, ended
// normally or killed: either way both inhibitors are released.
class SleepInhibitorProcess : public SleepInhibitorTest,
                              public ::testing::WithParamInterface<bool> {};

TEST_P(SleepInhibitorProcess, EndOfTheProcessReleasesBoth) {
    const bool killed = GetParam();
    StartStub();
    TChildProcess probe({ZEST_SLEEP_PROBE},
                        {"DBUS_SESSION_BUS_ADDRESS=" + Session.Address,
                         "DBUS_SYSTEM_BUS_ADDRESS=" + System.Address, "DISPLAY="},
                        true);
    auto ready = probe.ReadLine(20s);
    ASSERT_TRUE(ready);
    const std::string sender = ready->substr(ready->find('\t') + 1);
    probe.WriteLine("set 80000003");
    EXPECT_EQ(probe.ReadLine(20s), "80000000");
    auto inhibit = Events->WaitFor("inhibit");
    auto lock = Events->WaitFor("lock");
    ASSERT_TRUE(inhibit && lock);
    EXPECT_EQ((*inhibit)[4], sender);

    if (killed) {
        probe.Signal(SIGKILL);
    } else {
        probe.WriteLine("quit");
    }
    EXPECT_TRUE(probe.Wait(20s));
    // Killed, the screen saver sees the name vanish; ended, the inhibitor
    // withdrew first.
    auto released = Events->WaitFor(killed ? "gone" : "uninhibit");
    ASSERT_TRUE(released);
    EXPECT_EQ((*released)[1], (*inhibit)[1]);
    auto closed = Events->WaitFor("lock-closed");
    ASSERT_TRUE(closed);
    EXPECT_EQ((*closed)[1], (*lock)[1]);
}

INSTANTIATE_TEST_SUITE_P(Ends, SleepInhibitorProcess, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Killed" : "Quit"; });

}  // namespace
}  // namespace zest::test
