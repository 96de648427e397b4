#include "menubar/SingleInstance.h"

#include "platform/linux/dbus/DBusNames.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusServiceWatcher>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

namespace dorvo {

// The desktop entry's ID (the same string as the Linux backends' application identifier; the views do not
// include backend headers).
const QString SingleInstance::busName = QStringLiteral("app.dorvo.Dorvo");
const QString SingleInstance::objectPath = QStringLiteral("/app/dorvo/Dorvo");

namespace {
constexpr int kTimeoutMs = 250;
}

SingleInstance::SingleInstance(QObject* parent) : QObject(parent) {}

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

bool SingleInstance::claim(QDBusConnection bus, std::function<void()> onActivate, int quitWaitMs) {
    busMissing_ = false;
    otherNotAnswering_ = false;
    if (!bus.isConnected() || !bus.interface()) {
        busMissing_ = true;
        return false;
    }
    // Register the object first, so a second launch that races us finds it as soon as the name is ours.
    onActivate_ = std::move(onActivate);
    bus.registerObject(objectPath, this, QDBusConnection::ExportScriptableSlots);
    auto owned = [this, bus]() mutable {
        // Once the event loop has ended nothing here answers: a launch then waits for the name instead.
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this,
                [bus]() mutable { bus.unregisterObject(objectPath); });
        return true;
    };
    if (registerName(bus)) {
        return owned();
    }
    if (activateOwner(bus)) {
        bus.unregisterObject(objectPath);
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
    bus.unregisterObject(objectPath);
    onActivate_ = nullptr;
    // It may only have been too busy to answer at first.
    if (!activateOwner(bus)) {
        otherNotAnswering_ = true;
    }
    return false;
}

void SingleInstance::Activate(const QVariantMap&) {
    // Answer the caller first; the panel comes up from the event loop.
    if (onActivate_) {
        QTimer::singleShot(0, this, [this] {
            if (onActivate_) {
                std::function<void()> block = onActivate_;
                block();
            }
        });
    }
}

void SingleInstance::Open(const QStringList&, const QVariantMap& platformData) {
    Activate(platformData);
}

void SingleInstance::ActivateAction(const QString& name, const QVariantList&, const QVariantMap& platformData) {
    // A named action goes to its handler from the event loop; one nobody takes brings the panel up.
    if (onAction_) {
        QTimer::singleShot(0, this, [this, name] {
            if (onAction_ && onAction_(name)) {
                return;
            }
            if (onActivate_) {
                std::function<void()> block = onActivate_;
                block();
            }
        });
        return;
    }
    Activate(platformData);
}

} // namespace dorvo
