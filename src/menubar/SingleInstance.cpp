#include "menubar/SingleInstance.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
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

bool SingleInstance::claim(QDBusConnection bus, std::function<void()> onActivate) {
    busMissing_ = false;
    if (!bus.isConnected() || !bus.interface()) {
        busMissing_ = true;
        return false;
    }
    // Register the object first, so a second launch that races us finds it as soon as the name is ours.
    onActivate_ = std::move(onActivate);
    bus.registerObject(objectPath, this, QDBusConnection::ExportScriptableSlots);
    auto reply = bus.interface()->registerService(busName, QDBusConnectionInterface::DontQueueService,
                                                  QDBusConnectionInterface::DontAllowReplacement);
    if (reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered) {
        return true;
    }
    bus.unregisterObject(objectPath);
    onActivate_ = nullptr;

    QDBusMessage activate = QDBusMessage::createMethodCall(
        busName, objectPath, QStringLiteral("org.freedesktop.Application"), QStringLiteral("Activate"));
    activate << QVariantMap();
    bus.call(activate, QDBus::Block, kTimeoutMs);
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

void SingleInstance::ActivateAction(const QString&, const QVariantList&, const QVariantMap& platformData) {
    Activate(platformData);
}

} // namespace dorvo
