// Zestwatch on Linux: Qt 6 Widgets on X11 or Wayland, XDG folders.
#include <QApplication>
#include <QCoreApplication>
#include <QSessionManager>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/DesktopServices.h"
#include "core/Application.h"
#include "core/CommandLine.h"
#include "linux/DBusControl.h"
#include "linux/DBusSessionLock.h"
#include "linux/DisplayCheck.h"
#include "linux/ElfVersionResource.h"
#include "linux/LinuxFileSystem.h"
#include "linux/LinuxFolders.h"
#include "linux/LinuxInstanceLock.h"
#include "linux/LinuxProcess.h"
#include "linux/QtFrontend.h"
#include "linux/TerminationSignals.h"
#include "linux/XdgStartupEntry.h"
#include "ports/Toolkit.h"

namespace {

// The command line's client: needs the session bus only, no display.
int RunClient(int argc, char* argv[], const zest::TCommandLine& line) {
    QCoreApplication app(argc, argv);
    zest::TDBusControlClient client(line.Mode == zest::TCommandLine::TMode::Follow);
    const auto print = [](std::FILE* stream) {
        return [stream](const std::string& text) {
            std::fprintf(stream, "%s\n", text.c_str());
            std::fflush(stream);
        };
    };
    const int status =
        zest::RunCommandLine(line, client, {print(stdout), print(stderr), zest::IClock::UnixNowMs});
    // Ends without the static destructors: Qt's bus thread may still be
    // taking a late reply while they run, and warn on standard error about
    // types already gone. The client holds nothing that needs cleaning up.
    std::fflush(nullptr);
    std::_Exit(status);
}

}  // namespace

int main(int argc, char* argv[]) {
    const zest::TCommandLine line =
        zest::ParseCommandLine(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
    if (line.Mode != zest::TCommandLine::TMode::Run) return RunClient(argc, argv, line);
    // A Wayland session draws the windows on Wayland (each monitor's scale,
    // the app_id), Xwayland only when Qt's Wayland platform cannot start; an
    // X11 session stays on X11. The hot corner has a Wayland connection of
    // its own, see DesktopServices.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        if (!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
            qputenv("QT_QPA_PLATFORM", "wayland;xcb");
        else if (!qEnvironmentVariableIsEmpty("DISPLAY"))
            qputenv("QT_QPA_PLATFORM", "xcb");
    }
    if (const auto problem = zest::DisplayProblem()) {
        std::fprintf(stderr, "zestwatch: %s\n", problem->c_str());
        return 1;
    }
    // Windows are laid out in logical pixels and scaled to each monitor's
    // density, fractional factors included.
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(
        Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
    // Qt's X11 drawing through shared memory waits for the server's answer
    // after every paint, which wakes its event thread and the GUI thread once
    // more for each second the countdown shows; the few rows that change go
    // as well by the connection. The user's own choice stands. Qt reads it
    // when it connects: programs started from here do not inherit it.
    const bool sharedMemoryChosen = qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM");
    if (!sharedMemoryChosen) qputenv("QT_XCB_NO_MITSHM", "1");
    QApplication app(argc, argv);
    if (!sharedMemoryChosen) qunsetenv("QT_XCB_NO_MITSHM");
    QApplication::setApplicationName(QStringLiteral("zestwatch"));
    QGuiApplication::setDesktopFileName(QStringLiteral("zestwatch"));
    // Windows only hide when closed; the program ends by "Quit", a signal or
    // the end of the session.
    QApplication::setQuitOnLastWindowClosed(false);

    zest::QtFrontend frontend;
    // Nobody may be there to answer a box: failures go to standard error.
    auto terminate = [&frontend] { frontend.EndUnattended(); };
    zest::TerminationSignals endSignals(terminate);
    QObject::connect(&app, &QGuiApplication::commitDataRequest,
                     [terminate](QSessionManager&) { terminate(); });

    // Declared after the application object: their sockets and bus
    // connections go before it does.
    zest::TDesktopServices desktop =
        zest::MakeDesktopServices([&frontend](const std::string& text) {
            // At start (every log-on with the corner on) standard error only;
            // a box answers the user who switches the corner on, and tells of a
            // Wayland connection that could not be made again. The Wayland
            // connection's thread tells too: the box is shown on the GUI thread.
            if (!frontend.LoopRunning()) {
                std::fprintf(stderr, "zestwatch: %s\n", text.c_str());
                return;
            }
            QMetaObject::invokeMethod(
                qApp,
                [&frontend, text] {
                    frontend.Dialogs().MessageBox("Hot Corner", text, zest::TMsgType::mtInformation,
                                                  zest::mbOK);
                },
                Qt::QueuedConnection);
        });
    zest::LinuxProcess process;
    zest::LinuxFolders folders;
    zest::LinuxFileSystem fileSystem;
    zest::TXdgStartupEntry startupEntry;
    zest::LinuxInstanceLock instanceLock;
    zest::ElfVersionResource versionResource;
    zest::TDBusControl control;
    zest::TDBusSessionLock sessionLock;
    zest::TSystemServices system{*desktop.MouseHook,
                                 *desktop.KeyInput,
                                 *desktop.InputState,
                                 *desktop.ExecutionState,
                                 process,
                                 folders,
                                 fileSystem,
                                 startupEntry,
                                 instanceLock,
                                 versionResource,
                                 control,
                                 *desktop.Fullscreen,
                                 sessionLock};
    return zest::RunZestwatch(frontend, system);
}
