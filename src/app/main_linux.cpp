// Zestwatch on Linux: Qt 6 Widgets on X11, XDG folders.
#include <QApplication>
#include <QSessionManager>
#include <cstdio>
#include <memory>

#include "core/Application.h"
#include "linux/DisplayCheck.h"
#include "linux/ElfVersionResource.h"
#include "linux/LinuxFileSystem.h"
#include "linux/LinuxFolders.h"
#include "linux/LinuxInstanceLock.h"
#include "linux/LinuxProcess.h"
#include "linux/QtFrontend.h"
#include "linux/SleepInhibitor.h"
#include "linux/TerminationSignals.h"
#include "linux/X11InputState.h"
#include "linux/X11KeyInput.h"
#include "linux/X11MouseHook.h"
#include "linux/XScreenSaverSuspend.h"
#include "linux/XdgStartupEntry.h"

int main(int argc, char* argv[]) {
    // The window hints, the tray and the desktop-wide pointer work on X11; in
    // a Wayland session the program runs on its X server (Xwayland).
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && !qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    if (const auto problem = zest::DisplayProblem()) {
        std::fprintf(stderr, "zestwatch: %s\n", problem->c_str());
        return 1;
    }
    // Windows are laid out in logical pixels and scaled to each monitor's
    // density, fractional factors included.
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(
        Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("zestwatch"));
    QGuiApplication::setDesktopFileName(QStringLiteral("zestwatch"));
    // Windows only hide when closed; the program ends by "Quit", a signal or
    // the end of the session.
    QApplication::setQuitOnLastWindowClosed(false);

    zest::QtFrontend frontend;
    auto terminate = [&frontend] { frontend.Application().Terminate(); };
    zest::TerminationSignals endSignals(terminate);
    QObject::connect(&app, &QGuiApplication::commitDataRequest,
                     [terminate](QSessionManager&) { terminate(); });

    // Declared after the application object: their sockets and bus
    // connections go before it does.
    zest::X11MouseHook mouseHook;
    // The chord's keys and the questions about buttons and keys share one
    // connection; the hook's events need one of their own.
    auto inputConnection = std::make_shared<zest::TX11Connection>();
    zest::X11KeyInput keyInput(inputConnection);
    zest::X11InputState inputState(inputConnection);
    zest::TSleepInhibitor executionState(std::make_unique<zest::TXScreenSaverSuspend>());
    zest::LinuxProcess process;
    zest::LinuxFolders folders;
    zest::LinuxFileSystem fileSystem;
    zest::TXdgStartupEntry startupEntry;
    zest::LinuxInstanceLock instanceLock;
    zest::ElfVersionResource versionResource;
    zest::TSystemServices system{mouseHook,    keyInput,       inputState, executionState,
                                 process,      folders,        fileSystem, startupEntry,
                                 instanceLock, versionResource};
    return zest::RunZestwatch(frontend, system);
}
