// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/linux/dbus/DBusNames.h"
#include "support/qt/PrivateBus.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <vector>

namespace dorvo::testing {

// The desktop services the inhibitor and notification tests talk to, started on private buses: the real
// xdg-desktop-portal with our Inhibit backend, the python peers of tests/peers and dbusmock templates. Each
// python peer writes what it sees to a JSON-lines log in the bus's folder.
struct DesktopPeers {
    // The python peers' folder (from $DORVO_SOURCE_DIR, which ctest sets); fails the test when unset.
    static QString peersFolder();

    // Starts the Inhibit backend and then xdg-desktop-portal on `session`; false when either did not come up.
    // `backendOptions` go to the backend (inhibit_portal_backend.py: --mode agree|refuse|silent, --delay-ms N).
    static bool startPortal(PrivateBus& session, const QStringList& backendOptions = {});
    // `options` go to the peer (--delay-ms N: each cookie is answered that much later).
    static bool startSessionManager(PrivateBus& session, const QStringList& options = {});
    static bool startScreenSaver(PrivateBus& session, const QStringList& options = {});
    // KDE's power manager (power_devil.py: its policy agent and org.freedesktop.PowerManagement; with
    // --no-policy-agent the latter alone). Logs as "power-devil".
    static bool startPowerDevil(PrivateBus& session, const QStringList& options = {});
    static bool startLogind(PrivateBus& system) { return system.startTemplate("logind", dbus::login1::kService); }

    // The events a peer logged so far ("portal", "session-manager", "screen-saver", "power-devil"), oldest first.
    static std::vector<QJsonObject> events(const PrivateBus& bus, const QString& peer);
    // Only the events named `event` ("inhibit", "close", "uninhibit", "dropped").
    static std::vector<QJsonObject> events(const PrivateBus& bus, const QString& peer, const QString& event);
    // What the peer's latest process (a restarted peer logs to the same file) holds now by its own account: the
    // cookies (session manager, screen saver) or request handles (portal backend) it was asked for and that were
    // not given back, closed or dropped since.
    static QStringList held(const PrivateBus& bus, const QString& peer);

    // One row of logind's ListInhibitors: what, who, why, mode.
    struct LogindInhibitor {
        QString what, who, why, mode;
    };
    // What the logind mock on `system` lists as held now.
    static std::vector<LogindInhibitor> logindInhibitors(PrivateBus& system);
};

} // namespace dorvo::testing
