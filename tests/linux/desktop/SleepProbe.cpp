// Holds the execution state in a process of its own, on the buses that the
// environment names, so tests can end it as a user's session would.
// Reads lines from standard input: "set <flags in hex>" prints the result in
// hex; "quit" ends normally. Prints "ready <session bus name>" first.
#include <QCoreApplication>
#include <QDBusConnection>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>

#include "linux/SleepInhibitor.h"
#include "linux/XScreenSaverSuspend.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    zest::TSleepInhibitor inhibitor(std::make_unique<zest::TXScreenSaverSuspend>());
    std::printf("ready\t%s\n", QDBusConnection::sessionBus().baseService().toUtf8().constData());
    std::fflush(stdout);
    for (std::string line; std::getline(std::cin, line);) {
        if (line == "quit") break;
        if (line.rfind("set ", 0) == 0) {
            const auto flags = static_cast<uint32_t>(std::stoul(line.substr(4), nullptr, 16));
            std::printf("%x\n", inhibitor.SetThreadExecutionState(flags));
            std::fflush(stdout);
        }
    }
    return 0;
}
