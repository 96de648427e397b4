// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/qt/PrivateBus.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <csignal>
#include <stdexcept>

namespace dorvo::testing {

namespace {

std::atomic<int> busCounter{0};

QString makeFolder() {
    // mkdtemp() replaces the six X's in place, so `pattern` holds the real folder name afterwards,
    // which is why it is a modifiable byte array.
    QByteArray pattern = QDir::tempPath().toLocal8Bit() + "/dorvo-bus-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot create a folder for a private bus");
    }
    return QString::fromLocal8Bit(pattern);
}

} // namespace

// The condition is tried at least once, even with a zero timeout, and once more after the time is
// up, so that a result from the last round of events still counts. It runs repeatedly between
// event handlers, so it must bear being called many times. A slow condition is not interrupted and
// can stretch the wait beyond `timeout`.
bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeout.count()) {
            return condition();
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

PrivateBus::PrivateBus(Type type) : folder_(makeFolder()) {
    QString socket = folder_ + "/socket";
    QFile config(folder_ + "/bus.conf");
    if (!config.open(QIODevice::WriteOnly)) {
        throw std::runtime_error("cannot write the private bus configuration");
    }
    // Only the test's own service folder is listed, so services installed on the machine are not
    // activated here. The policy lets peers own any name and send to any other on both bus types.
    // The three values are filled in together, so a percent sign in a path is not taken for a
    // placeholder.
    QString text = QString(R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>%1</type>
  <listen>unix:path=%2</listen>
  <auth>EXTERNAL</auth>
  <servicedir>%3</servicedir>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
    <allow user="*"/>
  </policy>
</busconfig>
)")
                       .arg(type == Type::System ? "system" : "session", socket, servicesFolder());
    QDir().mkpath(servicesFolder());
    config.write(text.toUtf8());
    config.close();

    daemon_ = std::make_unique<QProcess>();
    // The daemon's errors go to the test's own error output, while standard output stays readable
    // here for the address line.
    daemon_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // With --nofork the process started here is the daemon itself, so the destructor's kill
    // reaches it and state() tells whether it still runs.
    daemon_->start("dbus-daemon",
                   {"--config-file=" + config.fileName(), "--nofork", "--nopidfile", "--print-address=1"});
    if (!daemon_->waitForStarted(5000)) {
        throw std::runtime_error("dbus-daemon did not start");
    }
    // The address is built from the socket path chosen above. The line that the daemon prints
    // serves only as the sign that it is ready.
    address_ = "unix:path=" + socket;
    // The daemon prints its address once it listens. Its socket file appears a moment earlier (bound, not yet
    // listening), when a connection would be refused.
    if (!waitUntil([&] { return daemon_->canReadLine() || daemon_->state() != QProcess::Running; },
                   std::chrono::seconds(10)) ||
        !daemon_->canReadLine()) {
        throw std::runtime_error("dbus-daemon did not start listening");
    }
    // Qt keeps connections by name across the process, so each bus needs its own:
    // dorvo-test-bus-0, then dorvo-test-bus-1. connection() finds the connection again by this
    // name.
    connectionName_ = QString("dorvo-test-bus-%1").arg(busCounter++);
    QDBusConnection connection = QDBusConnection::connectToBus(address_, connectionName_);
    if (!connection.isConnected()) {
        throw std::runtime_error("cannot connect to the private bus");
    }
}

// The test's own connection closes first, then the peers end while their bus still runs, then the
// daemon, and the folder with socket and logs goes last. The kill is SIGKILL, so it also ends
// peers that signalPeers() has stopped with SIGSTOP.
PrivateBus::~PrivateBus() {
    QDBusConnection::disconnectFromBus(connectionName_);
    for (auto& peer : peers_) {
        peer->kill();
        peer->waitForFinished(3000);
    }
    peers_.clear();
    daemon_->kill();
    daemon_->waitForFinished(3000);
    QDir(folder_).removeRecursively();
}

QDBusConnection PrivateBus::connection() const { return QDBusConnection(connectionName_); }

bool PrivateBus::startTemplate(const QString& templateName, const QString& busName, const QString& parameters) {
    QStringList arguments{"-m", "dbusmock", "--template", templateName};
    if (!parameters.isEmpty()) {
        arguments << "-p" << parameters;
    }
    return startPeer("/usr/bin/python3", arguments, busName);
}

bool PrivateBus::startPeer(const QString& program, const QStringList& arguments, const QString& busName,
                           const QStringList& extraEnvironment) {
    auto peer = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // All three variables name this bus, so a peer reaches it whether it asks for the session bus,
    // the system bus or the one that started it.
    environment.insert("DBUS_SESSION_BUS_ADDRESS", address_);
    environment.insert("DBUS_SYSTEM_BUS_ADDRESS", address_);
    environment.insert("DBUS_STARTER_ADDRESS", address_);
    for (const QString& entry : extraEnvironment) {
        // Entries have the form NAME=value and are split at the first equals sign: "A=b=c" sets A
        // to "b=c". They come after the bus addresses and can therefore override them.
        int split = entry.indexOf('=');
        environment.insert(entry.left(split), entry.mid(split + 1));
    }
    peer->setProcessEnvironment(environment);
    QString log = QString("%1/peer-%2.log").arg(folder_).arg(peers_.size());
    peer->setStandardOutputFile(log);
    peer->setStandardErrorFile(log);
    peer->start(program, arguments);
    if (!peer->waitForStarted(5000)) {
        return false;
    }
    // Recorded before the wait for the name, so a peer that runs but never takes its name is still
    // killed with the bus. Both lists must grow and shrink together, since killPeer() pairs them
    // by index.
    peers_.push_back(std::move(peer));
    peerNames_.push_back(busName);
    return busName.isEmpty() || waitForName(busName);
}

void PrivateBus::killPeers() {
    for (auto& peer : peers_) {
        peer->kill();
        peer->waitForFinished(3000);
    }
    peers_.clear();
    peerNames_.clear();
}

bool PrivateBus::killPeer(const QString& busName) {
    bool killed = false;
    // Walks from the end so that erasing an entry moves only those already visited: with three
    // peers the order is 2, 1, 0.
    for (std::size_t i = peers_.size(); i-- > 0;) {
        if (peerNames_[i] == busName) {
            peers_[i]->kill();
            peers_[i]->waitForFinished(3000);
            peers_.erase(peers_.begin() + static_cast<std::ptrdiff_t>(i));
            peerNames_.erase(peerNames_.begin() + static_cast<std::ptrdiff_t>(i));
            killed = true;
        }
    }
    return killed;
}

void PrivateBus::signalPeers(int signal) {
    for (auto& peer : peers_) {
        ::kill(static_cast<pid_t>(peer->processId()), signal);
    }
}

// Asks the daemon anew in each round. After a kill, wait with `owned` false before relying on the
// name being free, because the daemon drops it only when it notices the closed connection.
bool PrivateBus::waitForName(const QString& busName, bool owned, std::chrono::milliseconds timeout) {
    QDBusConnection bus = connection();
    return waitUntil([&] { return bus.interface()->isServiceRegistered(busName).value() == owned; }, timeout);
}

QDBusMessage PrivateBus::call(const QString& service, const QString& path, const QString& interface,
                              const QString& method, const QVariantList& arguments) {
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
    message.setArguments(arguments);
    // Blocks without running the event loop, for at most five seconds. An object that answers from
    // this thread's event loop cannot reply meanwhile, and the call then ends in an error message.
    return connection().call(message, QDBus::Block, 5000);
}

} // namespace dorvo::testing
