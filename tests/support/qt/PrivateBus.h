// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace dorvo::testing {

// A D-Bus bus of this test's own: a dbus-daemon on a socket in a temporary folder that starts no services
// by itself (only those a test describes in `servicesFolder()`), and the peers the test starts on it (python3-dbusmock
// templates, small python services). Everything is stopped when the object goes away. Backends under test get
// `connection()`; peers reach the bus through the address. `system` only sets the bus's type (the peers see it as
// $DBUS_SYSTEM_BUS_ADDRESS and $DBUS_SESSION_BUS_ADDRESS alike).
class PrivateBus {
public:
    enum class Type { Session, System };
    explicit PrivateBus(Type type = Type::Session);
    ~PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    const QString& address() const { return address_; }
    // A connection of the test process to this bus (its own name, so several buses can be open at once).
    QDBusConnection connection() const;

    // Starts `python3 -m dbusmock --template <name>` on this bus (with `parameters` as its JSON -p
    // argument when given) and waits until `busName` is owned. Returns false when it did not come up.
    bool startTemplate(const QString& templateName, const QString& busName, const QString& parameters = {});
    // Starts any program with this bus as both session and system bus and waits until `busName` is owned
    // (no wait when `busName` is empty). The process is stopped with the bus.
    bool startPeer(const QString& program, const QStringList& arguments, const QString& busName,
                   const QStringList& extraEnvironment = {});
    // Kills the peers started so far (SIGKILL), as a crash would; their names go away.
    void killPeers();
    // Kills (SIGKILL) only the peers started with `busName`; false when there was none.
    bool killPeer(const QString& busName);
    // Sends `signal` to every peer started so far (SIGSTOP leaves them on the bus but unanswering; SIGCONT lets
    // them answer what queued up meanwhile).
    void signalPeers(int signal);
    // Waits (running the Qt event loop) until `busName` is owned, or not owned when `owned` is false.
    bool waitForName(const QString& busName, bool owned = true,
                     std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Calls a method on the bus with `gdbus`-like convenience; returns the reply or an error message.
    QDBusMessage call(const QString& service, const QString& path, const QString& interface, const QString& method,
                      const QVariantList& arguments = {});

    // The folder the bus lives in (its socket, config and the peers' logs).
    const QString& folder() const { return folder_; }
    // The bus's D-Bus service folder (empty at first): a `<name>.service` file written here makes the name
    // activatable, started by the bus on the first call to it.
    QString servicesFolder() const { return folder_ + "/services"; }

private:
    QString folder_;
    QString address_;
    QString connectionName_;
    std::unique_ptr<QProcess> daemon_;
    std::vector<std::unique_ptr<QProcess>> peers_;
    std::vector<QString> peerNames_; // the bus name each peer was started for, in the same order
};

// Runs the Qt event loop until `condition` holds or `timeout` passes; the condition's last answer.
bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout = std::chrono::seconds(15));

} // namespace dorvo::testing
