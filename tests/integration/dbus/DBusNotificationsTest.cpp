// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/dbus/DBusNotifications.h"

#include "support/qt/PrivateBus.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QFile>
#include <QThread>
#include <gtest/gtest.h>
#include <optional>
#include <thread>

namespace dorvo {
namespace {

using testing::PrivateBus;
using testing::waitUntil;

const QString kService = "org.freedesktop.Notifications";
const QString kPath = "/org/freedesktop/Notifications";

// One Notify call as the notification daemon received it.
struct NotifyCall {
    QString appName;
    // 0 asks for a new notification; any other value is the id of the one to replace.
    uint replacesId = 0;
    QString icon, summary, body;
    QStringList actions;
    QVariantMap hints;
    // In milliseconds; -1 leaves the expiry to the daemon.
    int timeout = 0;
};

// The Notify calls the dbusmock notification daemon has received, oldest first.
std::vector<NotifyCall> notifyCalls(PrivateBus& bus) {
    std::vector<NotifyCall> calls;
    QDBusMessage reply = bus.call(kService, kPath, "org.freedesktop.DBus.Mock", "GetMethodCalls", {"Notify"});
    // A failed call looks like "nothing received yet", so a waitUntil polling this keeps trying
    // until its time is up.
    if (reply.type() != QDBusMessage::ReplyMessage) {
        return calls;
    }
    // The mock answers with an array of structures, each a timestamp and the list of arguments.
    // QDBusArgument is read as a stream, so the begin and end calls must pair up and the fields be
    // taken in order; the time is read only to get past it.
    const auto list = reply.arguments().at(0).value<QDBusArgument>();
    list.beginArray();
    while (!list.atEnd()) {
        qulonglong time = 0;
        QVariantList arguments;
        list.beginStructure();
        list >> time >> arguments;
        list.endStructure();
        // Inside a variant, plain values such as strings and numbers arrive ready to use, while
        // containers such as the hints map can arrive still marshalled as a QDBusArgument. This
        // takes either form, with the target's type choosing the conversion.
        auto demarshal = [](const QVariant& value, auto& into) {
            if (value.canConvert<QDBusArgument>()) {
                value.value<QDBusArgument>() >> into;
            } else {
                into = value.value<std::decay_t<decltype(into)>>();
            }
        };
        NotifyCall call;
        // The indexes follow the argument order of Notify. value() gives an invalid variant past
        // the end, so a short list leaves default values instead of crashing.
        demarshal(arguments.value(0), call.appName);
        demarshal(arguments.value(1), call.replacesId);
        demarshal(arguments.value(2), call.icon);
        demarshal(arguments.value(3), call.summary);
        demarshal(arguments.value(4), call.body);
        demarshal(arguments.value(5), call.actions);
        demarshal(arguments.value(6), call.hints);
        demarshal(arguments.value(7), call.timeout);
        calls.push_back(call);
    }
    list.endArray();
    return calls;
}

// Asks for authorisation and waits for the answer; absent when none came.
std::optional<std::pair<bool, bool>> authorization(DBusNotifications& notifications, bool* onMainThread = nullptr) {
    std::optional<std::pair<bool, bool>> answer;
    notifications.requestAuthorization([&](bool granted, bool error) {
        answer = std::pair(granted, error);
        if (onMainThread != nullptr) {
            *onMainThread = QThread::currentThread() == QCoreApplication::instance()->thread();
        }
    });
    // The result can be ignored: after a timeout the optional is still empty, and that equals none
    // of the pairs the tests expect.
    waitUntil([&] { return answer.has_value(); });
    return answer;
}

TEST(DBusNotificationsTest, PostSendsTheNotificationWithItsTitleBodyAndIcon) {
    PrivateBus bus;
    ASSERT_TRUE(bus.startTemplate("notification_daemon", kService));
    DBusNotifications notifications(bus.connection(), "app.dorvo.Dorvo");

    notifications.post("5C3F0E5E-0000-4000-8000-000000000001", "Dorvo's shift is finished", "Dorvo's on smoko.");
    // The call crosses the bus to another process, so it is not there as soon as post returns.
    ASSERT_TRUE(waitUntil([&] { return notifyCalls(bus).size() == 1; }));
    NotifyCall call = notifyCalls(bus)[0];
    EXPECT_EQ(call.appName, "Dorvo");
    EXPECT_EQ(call.replacesId, 0u);
    EXPECT_EQ(call.icon, "app.dorvo.Dorvo");
    EXPECT_EQ(call.summary, "Dorvo's shift is finished");
    EXPECT_EQ(call.body, "Dorvo's on smoko.");
    EXPECT_TRUE(call.actions.isEmpty());
    EXPECT_TRUE(call.hints.isEmpty());
    // No actions, no hints and no timeout of its own: how long it shows is up to the daemon.
    EXPECT_EQ(call.timeout, -1);
}

TEST(DBusNotificationsTest, SameIdentifierReplacesAndOthersDoNot) {
    PrivateBus bus;
    ASSERT_TRUE(bus.startTemplate("notification_daemon", kService));
    DBusNotifications notifications(bus.connection(), "");

    // Each post is answered (and its reply handled) before the next, as notifications hours apart are.
    auto postAndSettle = [&](const char* identifier, std::size_t count) {
        notifications.post(identifier, "title", "body");
        ASSERT_TRUE(waitUntil([&] { return notifyCalls(bus).size() == count; }));
        QCoreApplication::processEvents();
    };
    postAndSettle("first", 1);  // the daemon calls it 1
    postAndSettle("second", 2); // 2
    postAndSettle("first", 3);
    auto calls = notifyCalls(bus);
    EXPECT_EQ(calls[0].replacesId, 0u);
    EXPECT_EQ(calls[1].replacesId, 0u);
    // The third post reuses "first", whose notification the daemon numbered 1, so it carries 1.
    // "second" was a new identifier and sent 0, although a notification already existed.
    EXPECT_EQ(calls[2].replacesId, 1u);
}

TEST(DBusNotificationsTest, PostFromAnotherThreadIsSentFromTheMainThread) {
    PrivateBus bus;
    ASSERT_TRUE(bus.startTemplate("notification_daemon", kService));
    DBusNotifications notifications(bus.connection(), "");

    // Qt reports work done on the wrong thread (a child of a main-thread object, a timer) as warnings.
    static QStringList warnings;
    warnings.clear();
    QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
            if (type != QtDebugMsg && type != QtInfoMsg) {
                warnings << text;
            }
        });
    std::thread poster([&] {
        for (int index = 0; index < 20; ++index) {
            notifications.post("id-" + std::to_string(index), "title " + std::to_string(index), "body");
        }
    });
    // The main thread handles no events while it is blocked here, so a post that waited for it
    // would hang the test. The calls have to go out once waitUntil lets events run.
    poster.join();
    ASSERT_TRUE(waitUntil([&] { return notifyCalls(bus).size() == 20; }));
    auto calls = notifyCalls(bus);
    for (int index = 0; index < 20; ++index) {
        // The order counts as well as the number: call 7 must carry "title 7".
        EXPECT_EQ(calls[index].summary, QString("title %1").arg(index));
    }
    // Put back before the check, so that later messages no longer go into this list.
    qInstallMessageHandler(previous);
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
}

TEST(DBusNotificationsTest, AuthorizationIsWhetherTheServiceIsThere) {
    PrivateBus bus;
    DBusNotifications notifications(bus.connection(), "");

    // The pair is granted, then error. A missing service is a plain no, not an error.
    EXPECT_EQ(authorization(notifications), std::pair(false, false)) << "no notification service";

    // The same object is asked again, so an answer remembered from before the daemon started would
    // fail here.
    ASSERT_TRUE(bus.startTemplate("notification_daemon", kService));
    bool onMainThread = false;
    EXPECT_EQ(authorization(notifications, &onMainThread), std::pair(true, false));
    EXPECT_TRUE(onMainThread);

    bus.killPeers();
    // The bus drops the name a little after the process is killed; asking earlier could still find
    // the service.
    ASSERT_TRUE(bus.waitForName(kService, false));
    EXPECT_EQ(authorization(notifications), std::pair(false, false)) << "the service went away";
}

TEST(DBusNotificationsTest, ServiceStartedOnDemandCountsAsThereAndReceivesThePost) {
    PrivateBus bus;
    // The daemon is not running, but the bus starts it on the first call to its name.
    QFile service(bus.servicesFolder() + "/org.freedesktop.Notifications.service");
    ASSERT_TRUE(service.open(QIODevice::WriteOnly));
    // Exec passes on this bus's address, so the mock claims its name here and not on another
    // session bus.
    service.write(QString("[D-BUS Service]\nName=org.freedesktop.Notifications\n"
                          "Exec=/usr/bin/env DBUS_SESSION_BUS_ADDRESS=%1 /usr/bin/python3 -m dbusmock "
                          "--template notification_daemon\n")
                      .arg(bus.address())
                      .toUtf8());
    // Closing writes out the buffered text, which has to be on disk before the bus reloads its
    // configuration and looks for service files.
    service.close();
    bus.call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ReloadConfig");
    DBusNotifications notifications(bus.connection(), "");

    EXPECT_EQ(authorization(notifications), std::pair(true, false));
    notifications.post("finished", "Dorvo's shift is finished", "Dorvo's on smoko.");
    // Ten seconds leave room for a Python process to start. The polling calls the same name, so a
    // running daemon proves nothing by itself; the recorded Notify does.
    ASSERT_TRUE(waitUntil([&] { return notifyCalls(bus).size() == 1; }, std::chrono::seconds(10)));
    EXPECT_EQ(notifyCalls(bus)[0].summary, "Dorvo's shift is finished");
}

TEST(DBusNotificationsTest, DisconnectedBusReportsAnError) {
    // Qt gives an unconnected QDBusConnection for a name that was never registered.
    DBusNotifications notifications(QDBusConnection("dorvo-no-such-connection"), "");
    // Here the error flag is set, unlike on a working bus without the service, which gives false
    // for both.
    EXPECT_EQ(authorization(notifications), std::pair(false, true));
    notifications.post("ignored", "title", "body"); // goes nowhere, harmlessly
    // Lets anything the post queued run while the object still exists.
    QCoreApplication::processEvents();
}

} // namespace
} // namespace dorvo
