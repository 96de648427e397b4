// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/linux/x11/X11ScreenSaverWatch.h"
#include "support/qt/PrivateBus.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>
#include <memory>

namespace dorvo::testing {

// A system bus with dbusmock's logind and sessions on it, and the test run's X server.
class LogindFixture : public ::testing::Test {
protected:
    static constexpr const char* kLogin1 = "org.freedesktop.login1";
    static constexpr const char* kManagerPath = "/org/freedesktop/login1";
    static constexpr const char* kManager = "org.freedesktop.login1.Manager";
    static constexpr const char* kMock = "org.freedesktop.DBus.Mock";

    void TearDown() override;

    // Starts logind; with `byPid` it finds session c1 for any process (GetSessionByPID).
    void startLogind(bool byPid = true) {
        ASSERT_TRUE(system.startTemplate("logind", kLogin1));
        if (byPid) {
            mock(kManagerPath, "AddMethod",
                 {kManager, "GetSessionByPID", "u", "o", "ret = '/org/freedesktop/login1/session/c1'"});
        }
    }
    void addSession(const QString& id, bool active) {
        mock(kManagerPath, "AddSession", {id, "seat0", 1000u, "dorvo", active});
    }
    void updateSession(const QString& id, const QVariantMap& properties) {
        mock("/org/freedesktop/login1/session/" + id, "UpdateProperties",
             {"org.freedesktop.login1.Session", properties});
    }
    void emitPrepareForSleep(bool start) {
        mock(kManagerPath, "EmitSignal", {kManager, "PrepareForSleep", "b", QVariantList{start}});
    }
    // The inhibitors logind holds now, as "what:who:mode".
    QStringList inhibitors() {
        QDBusMessage reply = system.call(kLogin1, kManagerPath, kManager, "ListInhibitors");
        QStringList list;
        const QDBusArgument argument = reply.arguments().value(0).value<QDBusArgument>();
        argument.beginArray();
        while (!argument.atEnd()) {
            QString what, who, why, mode;
            uint uid = 0, pid = 0;
            argument.beginStructure();
            argument >> what >> who >> why >> mode >> uid >> pid;
            argument.endStructure();
            list << what + ":" + who + ":" + mode;
        }
        argument.endArray();
        return list;
    }
    void mock(const QString& path, const QString& method, const QVariantList& arguments) {
        QDBusMessage reply = system.call(kLogin1, path, kMock, method, arguments);
        ASSERT_NE(reply.type(), QDBusMessage::ErrorMessage)
            << method.toStdString() << ": " << reply.errorMessage().toStdString();
    }

    // How often the logs of `bus`'s peers mention `text` (dbusmock logs every call it answers).
    static int peerLogCount(const PrivateBus& bus, const QString& text) {
        int count = 0;
        for (const QString& name : QDir(bus.folder()).entryList({"peer-*.log"})) {
            QFile log(bus.folder() + "/" + name);
            if (log.open(QIODevice::ReadOnly)) {
                count += static_cast<int>(log.readAll().count(text.toUtf8()));
            }
        }
        return count;
    }

    // The test run's X server's screen saver, watched from first use.
    ScreenSaverState* xScreenSaver();
    static void xset(const QStringList& arguments) { QProcess::execute("xset", arguments); }

    PrivateBus system{PrivateBus::Type::System};
    std::unique_ptr<X11ScreenSaverWatch> screenSaver;
};

} // namespace dorvo::testing
