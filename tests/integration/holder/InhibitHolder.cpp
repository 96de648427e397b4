// SPDX-License-Identifier: GPL-3.0-or-later
// Takes one assertion through DesktopInhibitor on the buses given and keeps it until killed, so the tests can
// end the process as a crash would and look at what is left held.
// Usage: dorvo_inhibit_holder SESSION_ADDRESS SYSTEM_ADDRESS system|display
// Prints "held <mechanism>" once the assertion is held, or "refused" and exits 1.
#include "platform/linux/dbus/DesktopInhibitor.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QEventLoop>
#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s SESSION_ADDRESS SYSTEM_ADDRESS system|display\n", argv[0]);
        return 2;
    }
    QCoreApplication app(argc, argv);
    dorvo::DesktopInhibitor inhibitor(QDBusConnection::connectToBus(QString::fromLocal8Bit(argv[1]), "session"),
                                      QDBusConnection::connectToBus(QString::fromLocal8Bit(argv[2]), "system"));
    auto type = std::strcmp(argv[3], "display") == 0 ? dorvo::AssertionType::PreventUserIdleDisplaySleep
                                                     : dorvo::AssertionType::PreventUserIdleSystemSleep;
    auto id = inhibitor.createAssertion(type, "Dorvo's active shift");
    if (id.pending()) {
        // The answer comes on the event loop.
        QEventLoop loop;
        std::string refusal;
        auto answer = id.assertion->observeAnswer([&](const std::string& why) {
            refusal = why;
            loop.quit();
        });
        loop.exec();
        if (!refusal.empty()) {
            id = {};
        }
    }
    if (!id) {
        std::printf("refused\n");
        return 1;
    }
    std::printf("held %s\n", qPrintable(dorvo::DesktopInhibitor::mechanism(*id.assertion)));
    std::fflush(stdout);
    return QCoreApplication::exec();
}
