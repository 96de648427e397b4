// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/qt/DesktopPeers.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QFile>
#include <QJsonDocument>
#include <cstdlib>
#include <gtest/gtest.h>

namespace dorvo::testing {

namespace {

// Starts the desktop services that tests talk to on a private bus, and reads back what happened
// there. Each Python peer gets a log path in the bus's folder, and events() parses that file as
// one JSON object per line. held() replays those events to find what is still inhibited, whereas
// logindInhibitors() asks the service over the bus. The peer name ties the two sides together: a
// reader must pass the one used at the start, such as "portal" or "screen-saver".
QString logPath(const PrivateBus& bus, const QString& peer) {
    return bus.folder() + "/" + peer + ".jsonl";
}

} // namespace

QString DesktopPeers::peersFolder() {
    const char* source = std::getenv("DORVO_SOURCE_DIR");
    // EXPECT records a failure but does not stop, so the null case is still handled below; the
    // path then becomes "/tests/peers".
    EXPECT_NE(source, nullptr) << "DORVO_SOURCE_DIR names the source tree (ctest sets it)";
    return QString::fromLocal8Bit(source == nullptr ? "" : source) + "/tests/peers";
}

bool DesktopPeers::startPortal(PrivateBus& session, const QStringList& backendOptions) {
    QString folder = peersFolder();
    // The backend is started before the portal that uses it, and if that fails the portal is not
    // started at all.
    if (!session.startPeer("/usr/bin/python3",
                           QStringList{folder + "/inhibit_portal_backend.py", logPath(session, "portal")} +
                               backendOptions,
                           "org.freedesktop.impl.portal.desktop.test")) {
        return false;
    }
    // xdg-desktop-portal 1.16 reads the *.portal files of $XDG_DESKTOP_PORTAL_DIR (instead of
    // /usr/share/xdg-desktop-portal/portals) and uses, per interface, one whose UseIn names a desktop of
    // $XDG_CURRENT_DESKTOP.
    return session.startPeer("/usr/libexec/xdg-desktop-portal", {"--verbose"}, dbus::portal::kService,
                             {"XDG_DESKTOP_PORTAL_DIR=" + folder + "/portals", "XDG_CURRENT_DESKTOP=test"});
}

bool DesktopPeers::startSessionManager(PrivateBus& session, const QStringList& options) {
    return session.startPeer("/usr/bin/python3",
                             QStringList{peersFolder() + "/session_manager.py", logPath(session, "session-manager")} +
                                 options,
                             dbus::sessionManager::kService);
}

bool DesktopPeers::startScreenSaver(PrivateBus& session, const QStringList& options) {
    return session.startPeer(
        "/usr/bin/python3", QStringList{peersFolder() + "/screen_saver.py", logPath(session, "screen-saver")} + options,
        dbus::screenSaver::kService);
}

bool DesktopPeers::startPowerDevil(PrivateBus& session, const QStringList& options) {
    // The options decide which bus name is given to startPeer(): the agent's normally, the inhibit
    // service's when the policy agent is left out.
    const bool agent = !options.contains("--no-policy-agent");
    return session.startPeer("/usr/bin/python3",
                             QStringList{peersFolder() + "/power_devil.py", logPath(session, "power-devil")} + options,
                             agent ? dbus::powerDevil::kAgentService : dbus::powerDevil::kInhibitService);
}

std::vector<QJsonObject> DesktopPeers::events(const PrivateBus& bus, const QString& peer) {
    std::vector<QJsonObject> result;
    QFile log(logPath(bus, peer));
    // A log that cannot be opened, for instance because the peer has not written one yet, counts
    // as no events.
    if (!log.open(QIODevice::ReadOnly)) {
        return result;
    }
    for (const QByteArray& line : log.readAll().split('\n')) {
        // Splitting after the final newline leaves an empty last piece, which is not an event.
        if (!line.isEmpty()) {
            result.push_back(QJsonDocument::fromJson(line).object());
        }
    }
    return result;
}

std::vector<QJsonObject> DesktopPeers::events(const PrivateBus& bus, const QString& peer, const QString& event) {
    std::vector<QJsonObject> result;
    for (QJsonObject& entry : events(bus, peer)) {
        if (entry["event"].toString() == event) {
            // Moving is fine here: the entries belong to the temporary list that events() just
            // returned.
            result.push_back(std::move(entry));
        }
    }
    return result;
}

// Replays the log in order. With inhibit for cookie 1, inhibit for cookie 2 and then another kind
// of event for cookie 1, the result is {"2"}.
QStringList DesktopPeers::held(const PrivateBus& bus, const QString& peer) {
    std::vector<QJsonObject> all = events(bus, peer);
    if (all.empty()) {
        return {};
    }
    // The last entry's process is taken as the current one. Entries with another pid are skipped,
    // so holds logged by an earlier run of the peer do not count.
    const QJsonValue latest = all.back()["pid"];
    QStringList holds;
    for (const QJsonObject& entry : all) {
        if (entry["pid"] != latest) {
            continue;
        }
        // A hold is known by its handle where the entry has one, otherwise by its cookie written
        // as a decimal number.
        QString key =
            entry.contains("handle") ? entry["handle"].toString() : QString::number(entry["cookie"].toInteger());
        QString event = entry["event"].toString();
        if (event == "inhibit") {
            holds << key;
        } else {
            // Every event other than "inhibit" ends the hold with its key; for a key that is not
            // held this does nothing.
            holds.removeAll(key);
        }
    }
    return holds;
}

std::vector<DesktopPeers::LogindInhibitor> DesktopPeers::logindInhibitors(PrivateBus& system) {
    std::vector<LogindInhibitor> result;
    QDBusMessage reply =
        system.call(dbus::login1::kService, dbus::login1::kPath, dbus::login1::kManagerInterface, "ListInhibitors");
    EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    // The expectation above does not leave the function, and an error reply has no inhibitor list
    // to read.
    if (reply.type() != QDBusMessage::ReplyMessage) {
        return result;
    }
    // Has to be const: QDBusArgument's const overloads of beginStructure() and its kind read, the
    // others write.
    const auto list = reply.arguments().at(0).value<QDBusArgument>();
    list.beginArray();
    while (!list.atEnd()) {
        LogindInhibitor row;
        uint uid = 0;
        uint pid = 0;
        list.beginStructure();
        // The fields must be read in the order the reply carries them. `uid` and `pid` are read to
        // get through the structure and then dropped.
        list >> row.what >> row.who >> row.why >> row.mode >> uid >> pid;
        list.endStructure();
        result.push_back(row);
    }
    list.endArray();
    return result;
}

} // namespace dorvo::testing
