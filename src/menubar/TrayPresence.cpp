#include "menubar/TrayPresence.h"

#include <QDBusConnectionInterface>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QSystemTrayIcon>
#include <QTimer>

namespace dorvo {

namespace {
const QString kWatcherName = QStringLiteral("org.kde.StatusNotifierWatcher");
}

TrayPresence::TrayPresence(QDBusConnection bus, int waitMs, QObject* parent) : QObject(parent), bus_(bus) {
    deadline_ = new QTimer(this);
    deadline_->setSingleShot(true);
    connect(deadline_, &QTimer::timeout, this, &TrayPresence::settle);

    if (!bus_.isConnected()) {
        // No session bus: only an XEmbed tray can exist, and nothing is worth waiting for.
        QTimer::singleShot(0, this, &TrayPresence::settle);
        return;
    }
    watcher_ = new QDBusServiceWatcher(kWatcherName, bus_, QDBusServiceWatcher::WatchForRegistration, this);
    connect(watcher_, &QDBusServiceWatcher::serviceRegistered, this, [this] {
        // Give the watcher a moment to have its host registered before Qt asks it.
        QTimer::singleShot(200, this, &TrayPresence::settle);
    });
    // Already there? The bus daemon answers this itself, at once.
    auto* call =
        new QDBusPendingCallWatcher(bus_.interface()->asyncCall(QStringLiteral("NameHasOwner"), kWatcherName), this);
    connect(call, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* finished) {
        QDBusPendingReply<bool> reply = *finished;
        finished->deleteLater();
        if (reply.isValid() && reply.value()) {
            settle();
        }
    });
    deadline_->start(waitMs);
}

TrayPresence::~TrayPresence() = default;

void TrayPresence::whenSettled(std::function<void()> block) {
    if (settled_) {
        block();
        return;
    }
    pending_.push_back(std::move(block));
}

void TrayPresence::settle() {
    if (settled_) {
        return;
    }
    settled_ = true;
    deadline_->stop();
    if (watcher_) {
        watcher_->deleteLater();
        watcher_ = nullptr;
    }
    available_ = QSystemTrayIcon::isSystemTrayAvailable();
    if (wanted_) {
        createIcon();
    }
    auto blocks = std::move(pending_);
    pending_.clear();
    for (auto& block : blocks) {
        block();
    }
}

void TrayPresence::show(std::function<void()> activated) {
    activated_ = std::move(activated);
    wanted_ = true;
    if (settled_) {
        createIcon();
    }
}

void TrayPresence::createIcon() {
    if (icon_ || !available_) {
        return;
    }
    icon_ = std::make_unique<QSystemTrayIcon>();
    icon_->setIcon(picture_);
    icon_->setToolTip(tooltip_);
    connect(icon_.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger && activated_) {
            std::function<void()> block = activated_;
            block();
        }
    });
    // Qt refuses to show a tray icon without a picture (and does not show it once one arrives): the first
    // picture may come after the item is made, so showing waits for it.
    if (!picture_.isNull()) {
        icon_->show();
    }
}

void TrayPresence::setIcon(const QIcon& icon) {
    picture_ = icon;
    if (icon_) {
        icon_->setIcon(icon);
        if (!icon_->isVisible() && !picture_.isNull()) {
            icon_->show();
        }
    }
}

void TrayPresence::setTexts(const QString& tooltip, const QString& accessibleName) {
    // Neither tray protocol carries a spoken label of its own: hosts read the tooltip (a StatusNotifierItem's
    // tooltip title) to screen readers. So the tooltip is shown as given, and the label stands in for it
    // only when there is no tooltip.
    tooltip_ = tooltip.isEmpty() ? accessibleName : tooltip;
    if (icon_) {
        icon_->setToolTip(tooltip_);
    }
}

QRect TrayPresence::geometry() const {
    return icon_ ? icon_->geometry() : QRect();
}

bool TrayPresence::shown() const {
    return icon_ && icon_->isVisible();
}

} // namespace dorvo
