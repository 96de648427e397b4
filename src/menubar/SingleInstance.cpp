// SPDX-License-Identifier: GPL-3.0-or-later
#include "menubar/SingleInstance.h"

#include "platform/linux/dbus/DBusNames.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusServiceWatcher>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

namespace dorvo {

// The desktop entry's ID (the same string as the Linux backends' application identifier; the views do not
// include backend headers).
const QString SingleInstance::busName = QStringLiteral("app.dorvo.Dorvo");
const QString SingleInstance::objectPath = QStringLiteral("/app/dorvo/Dorvo");

namespace {
// The owner answers from a thread that does nothing else, so this is long only for an owner that is stuck as
// a whole (or a machine that is very busy); an owner that is quitting answers at once with an error.
constexpr int kTimeoutMs = 1000;
} // namespace

ApplicationListener::ApplicationListener(QObject* parent) : QObject(parent) {
    new ApplicationActionsAdaptor(this);
}

void ApplicationListener::Activate(const QVariantMap&) {
    emit activateRequested();
}

void ApplicationListener::Open(const QStringList&, const QVariantMap&) {
    emit activateRequested();
}

void ApplicationListener::ActivateAction(const QString& name, const QVariantList& parameter, const QVariantMap&) {
    auto request = applicationActions::read(name, parameter);
    if (const auto* refusal = std::get_if<QString>(&request)) {
        sendErrorReply(QDBusError::InvalidArgs, *refusal);
        return;
    }
    emit actionRequested(std::get<ApplicationAction>(request));
}

QStringList ApplicationActionsAdaptor::List() {
    return applicationActions::names();
}

SingleInstance::SingleInstance(QObject* parent) : QObject(parent) {}

SingleInstance::~SingleInstance() {
    stopListener();
}

bool SingleInstance::registerName(QDBusConnection& bus) {
    auto reply = bus.interface()->registerService(busName, QDBusConnectionInterface::DontQueueService,
                                                  QDBusConnectionInterface::DontAllowReplacement);
    return reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered;
}

bool SingleInstance::activateOwner(QDBusConnection& bus) {
    QDBusMessage activate =
        QDBusMessage::createMethodCall(busName, objectPath, dbus::application::kInterface, QStringLiteral("Activate"));
    activate << QVariantMap();
    // Events are handled meanwhile, so an owner in this very process (as in tests) can answer too.
    return bus.call(activate, QDBus::BlockWithGui, kTimeoutMs).type() == QDBusMessage::ReplyMessage;
}

void SingleInstance::startListener(QDBusConnection& bus) {
    stopListener();
    thread_ = new QThread(this);
    thread_->setObjectName(QStringLiteral("dorvo-instance"));
    auto* listener = new ApplicationListener();
    listener->moveToThread(thread_);
    connect(thread_, &QThread::finished, listener, &QObject::deleteLater);
    // The requests reach the main thread through its event queue.
    connect(listener, &ApplicationListener::activateRequested, this, &SingleInstance::activated, Qt::QueuedConnection);
    connect(listener, &ApplicationListener::actionRequested, this, &SingleInstance::actionRequested,
            Qt::QueuedConnection);
    thread_->start();
    bus_ = bus;
    bus.registerObject(objectPath, listener, QDBusConnection::ExportScriptableSlots | QDBusConnection::ExportAdaptors);
}

void SingleInstance::stopListener() {
    if (bus_) {
        bus_->unregisterObject(objectPath);
        bus_.reset();
    }
    if (thread_) {
        thread_->quit();
        thread_->wait();
        delete thread_;
        thread_ = nullptr;
    }
}

bool SingleInstance::claim(QDBusConnection bus, std::function<void()> onActivate, int quitWaitMs) {
    busMissing_ = false;
    otherNotAnswering_ = false;
    if (!bus.isConnected() || !bus.interface()) {
        busMissing_ = true;
        return false;
    }
    // Serve the object first, so a second launch that races us finds it as soon as the name is ours.
    onActivate_ = std::move(onActivate);
    startListener(bus);
    auto owned = [this]() {
        // Once the event loop has ended nothing here answers: a launch then waits for the name instead.
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, &SingleInstance::stopListener);
        return true;
    };
    if (registerName(bus)) {
        return owned();
    }
    if (activateOwner(bus)) {
        stopListener();
        onActivate_ = nullptr;
        return false;
    }

    // The owner does not answer: it is quitting. Wait for its name to go, then take it.
    QDBusServiceWatcher watcher(busName, bus, QDBusServiceWatcher::WatchForOwnerChange);
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    connect(&watcher, &QDBusServiceWatcher::serviceOwnerChanged, &loop, &QEventLoop::quit);
    QElapsedTimer waited;
    waited.start();
    while (true) {
        // Tried after the watcher is in place, so a release between the two is not missed.
        if (registerName(bus)) {
            return owned();
        }
        auto left = quitWaitMs - waited.elapsed();
        if (left <= 0) {
            break;
        }
        deadline.start(static_cast<int>(left));
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    stopListener();
    onActivate_ = nullptr;
    // It may only have been too busy to answer at first.
    if (!activateOwner(bus)) {
        otherNotAnswering_ = true;
    }
    return false;
}

void SingleInstance::activated() {
    if (onActivate_) {
        std::function<void()> block = onActivate_;
        block();
    }
}

void SingleInstance::actionRequested(const ApplicationAction& action) {
    // An action goes to its handler; one nobody takes brings the panel up.
    if (onAction_ && onAction_(action)) {
        return;
    }
    activated();
}

} // namespace dorvo
