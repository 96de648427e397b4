// SPDX-License-Identifier: GPL-3.0-or-later
// The real program when its X server goes away under it (the session ends, the server crashes): it ends
// with status 1 and one line on standard error, never with a crash, whichever of its X connections notices
// first.
#include "support/TempHome.h"
#include "support/qt/OwnXServer.h"
#include "support/qt/PrivateBus.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>
#include <string>

namespace dorvo {
namespace {

using namespace std::chrono_literals;

TEST(XServerLoss, TheProgramEndsWithStatusOneAndOneLine) {
    // Each round lets a different moment of the program's life meet the loss: just started, a little later.
    for (auto settle : {500ms, 1500ms, 3000ms}) {
        SCOPED_TRACE(settle.count());
        testing::TempDir home;
        testing::PrivateBus bus;
        testing::OwnXServer server;
        ASSERT_TRUE(server.start()) << server.failure();
        const QString name = server.display();

        QProcess dorvo;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("DISPLAY", name);
        environment.insert("HOME", QString::fromStdString(home.path().string()));
        environment.insert("XDG_CONFIG_HOME", QString::fromStdString((home.path() / "config").string()));
        environment.insert("DBUS_SESSION_BUS_ADDRESS", bus.address());
        environment.insert("DBUS_SYSTEM_BUS_ADDRESS", bus.address());
        environment.insert("QT_QPA_PLATFORM", "xcb");
        dorvo.setProcessEnvironment(environment);
        dorvo.setProgram(QStringLiteral(DORVO_PROGRAM));
        dorvo.start();
        ASSERT_TRUE(dorvo.waitForStarted(5000));
        // Up and showing: without a tray it shows its panel in a window of its own.
        ASSERT_TRUE(testing::waitUntil(
            [&] {
                QProcess search;
                search.setProcessEnvironment(environment);
                search.start(QStringLiteral("xdotool"), {"search", "--onlyvisible", "--class", "dorvo"});
                search.waitForFinished(5000);
                return search.exitCode() == 0 && !search.readAllStandardOutput().trimmed().isEmpty();
            },
            30s))
            << dorvo.readAllStandardError().toStdString() << "\n" << server.failure();
        testing::waitUntil([] { return false; }, settle);
        // What it said before (a desktop without a tray, say) is not about the loss.
        const QByteArray before = dorvo.readAllStandardError();

        server.process().kill();
        server.process().waitForFinished(5000);
        ASSERT_TRUE(testing::waitUntil([&] { return dorvo.state() == QProcess::NotRunning; }, 30s));
        const std::string errors = dorvo.readAllStandardError().toStdString();
        EXPECT_EQ(dorvo.exitStatus(), QProcess::NormalExit) << errors;
        EXPECT_EQ(dorvo.exitCode(), 1) << errors;
        EXPECT_EQ(errors, "Dorvo: the X server went away.\n") << "before the loss: " << before.toStdString();
    }
}

} // namespace
} // namespace dorvo
