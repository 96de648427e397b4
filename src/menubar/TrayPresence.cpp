// SPDX-License-Identifier: GPL-3.0-or-later
#include "menubar/TrayPresence.h"

#include "menubar/DBusMenuExporter.h"
#include "menubar/StatusNotifierItem.h"
#include "menubar/TrayMenu.h"
#include "menubar/XEmbedTrayWatch.h"
#include "platform/linux/dbus/DBusNames.h"
#include "platform/linux/qt/Logging.h"

#include <QCursor>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>

namespace dorvo {

namespace {

const QString kWatcherName = QString::fromLatin1(dbus::statusNotifier::kWatcherService);
const QString kWatcherInterface = QString::fromLatin1(dbus::statusNotifier::kWatcherInterface);
using dbus::statusNotifier::kWatcherPath;

// A tray that goes away is given this long to come back (a panel restarting, a watcher handing over to
// another) before the item moves elsewhere, so that a restart does not flash the fallback window.
constexpr int kLossGraceMs = 1500;

int rank(TrayPresence::Kind kind) {
    switch (kind) {
    case TrayPresence::Kind::StatusNotifier:
        return 2;
    case TrayPresence::Kind::XEmbed:
        return 1;
    case TrayPresence::Kind::None:
        break;
    }
    return 0;
}

// Logs the tray now used and why the better kinds are not there.
void logKind(TrayPresence::Kind kind, bool busConnected, const QString& watcherOwner, bool watcherPending,
             bool refused) {
    if (kind == TrayPresence::Kind::StatusNotifier) {
        qCDebug(lcTray, "in the tray as a StatusNotifierItem: the watcher %s has a host", qUtf8Printable(watcherOwner));
        return;
    }
    QByteArray noWatcher;
    if (!busConnected) {
        noWatcher = "no session bus";
    } else if (watcherOwner.isEmpty()) {
        noWatcher = "no StatusNotifierWatcher on the session bus";
    } else if (refused) {
        noWatcher = "the StatusNotifierWatcher " + watcherOwner.toUtf8() + " refused the item";
    } else {
        noWatcher = "the StatusNotifierWatcher " + watcherOwner.toUtf8() +
                    (watcherPending ? " has not said whether a host is registered" : " has no host registered");
    }
    if (kind == TrayPresence::Kind::XEmbed) {
        qCDebug(lcTray, "in the tray as an XEmbed icon (%s)", noWatcher.constData());
    } else {
        qCDebug(lcTray, "no tray: %s, and no XEmbed tray manager on the X display", noWatcher.constData());
    }
}

} // namespace

TrayPresence::TrayPresence(QDBusConnection bus, int waitMs, QObject* parent) : QObject(parent), bus_(bus) {
    deadline_ = new QTimer(this);
    deadline_->setSingleShot(true);
    connect(deadline_, &QTimer::timeout, this, &TrayPresence::settle);
    grace_ = new QTimer(this);
    grace_->setSingleShot(true);
    grace_->setInterval(kLossGraceMs);
    connect(grace_, &QTimer::timeout, this, [this] { update(true); });

    xembed_ = new XEmbedTrayWatch(this);
    connect(xembed_, &XEmbedTrayWatch::changed, this, [this] { update(false); });

    if (!bus_.isConnected()) {
        // No session bus: only an XEmbed tray can exist.
        watcherPending_ = false;
        QTimer::singleShot(0, this, [this] { update(false); });
        deadline_->start(waitMs);
        return;
    }
    item_ = std::make_unique<StatusNotifierItem>(bus_);
    item_->activated = [this](QPoint) {
        if (wanted_ && activated_) {
            std::function<void()> block = activated_;
            block();
        }
    };
    watcher_ = new QDBusServiceWatcher(kWatcherName, bus_, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(watcher_, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString&, const QString& owner) { watcherOwnerChanged(owner); });
    // A host may come and go while the watcher stays: each time, the watcher is asked again.
    for (const char* name : {"StatusNotifierHostRegistered", "StatusNotifierHostUnregistered"}) {
        bus_.connect(kWatcherName, kWatcherPath, kWatcherInterface, QString::fromLatin1(name), this,
                     SLOT(hostChanged()));
    }
    bus_.connect(kWatcherName, kWatcherPath, dbus::bus::kPropertiesInterface, QStringLiteral("PropertiesChanged"),
                 {kWatcherInterface}, QString(), this, SLOT(hostChanged()));
    // Already there? The bus daemon answers this itself, at once. Whether the watcher has a host is asked of
    // its name in the same breath (the bus hands the question to the owner it names in its answer), so that
    // both answers are in before launching ends, and the item is registered as soon as it is wanted.
    int generation = watcherGeneration_;
    auto* call =
        new QDBusPendingCallWatcher(bus_.interface()->asyncCall(QStringLiteral("GetNameOwner"), kWatcherName), this);
    connect(call, &QDBusPendingCallWatcher::finished, this, [this, generation](QDBusPendingCallWatcher* finished) {
        QDBusPendingReply<QString> reply = *finished;
        finished->deleteLater();
        if (generation != watcherGeneration_) {
            return; // the owner changed meanwhile, and that change is being followed
        }
        watcherOwnerChanged(reply.isValid() ? reply.value() : QString(), false);
        if (watcherOwner_.isEmpty()) {
            return;
        }
        firstOwnerGeneration_ = watcherGeneration_;
        if (firstHost_) {
            hostAnswered(*firstHost_);
        }
    });
    auto* host = new QDBusPendingCallWatcher(bus_.asyncCall(hostQuestion(kWatcherName)), this);
    connect(host, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* finished) {
        QDBusPendingReply<QDBusVariant> reply = *finished;
        finished->deleteLater();
        firstHost_ = reply.isValid() && reply.value().variant().toBool();
        // Only for the owner the first answer named, and only while no other answer was asked for.
        if (firstOwnerGeneration_ == watcherGeneration_ && watcherPending_) {
            hostAnswered(*firstHost_);
        }
    });
    deadline_->start(waitMs);
}

TrayPresence::~TrayPresence() = default;

void TrayPresence::setMenu(TrayMenu* menu) {
    menu_ = menu;
    menuExporter_.reset();
    if (!item_) {
        return;
    }
    item_->setMenuPath(QString());
    if (menu_) {
        menuExporter_ = std::make_unique<DBusMenuExporter>(bus_, menu_);
        if (menuExporter_->exported()) {
            item_->setMenuPath(DBusMenuExporter::objectPath);
        }
    }
}

void TrayPresence::whenSettled(std::function<void()> block) {
    if (settled_) {
        block();
        return;
    }
    pending_.push_back(std::move(block));
}

void TrayPresence::watcherOwnerChanged(const QString& owner, bool askHost) {
    ++watcherGeneration_;
    watcherOwner_ = owner;
    hostPresent_ = false;
    refused_ = false;
    registeredWith_.clear();
    if (owner.isEmpty()) {
        watcherPending_ = false;
        update(false);
        return;
    }
    watcherPending_ = true;
    if (askHost) {
        checkHost();
    }
}

void TrayPresence::hostChanged() {
    if (watcherOwner_.isEmpty()) {
        return;
    }
    // A watcher that refused the item is asked again once it has news of its host.
    if (refused_) {
        refused_ = false;
        registeredWith_.clear();
    }
    checkHost();
}

TrayPresence::Kind TrayPresence::current() const {
    if (hostPresent_ && !refused_) {
        return Kind::StatusNotifier;
    }
    return xembed_->present() ? Kind::XEmbed : Kind::None;
}

QDBusMessage TrayPresence::hostQuestion(const QString& watcher) {
    QDBusMessage get =
        QDBusMessage::createMethodCall(watcher, kWatcherPath, dbus::bus::kPropertiesInterface, QStringLiteral("Get"));
    get << kWatcherInterface << QStringLiteral("IsStatusNotifierHostRegistered");
    return get;
}

void TrayPresence::checkHost() {
    // A watcher without a host shows nothing: the item goes there only once a host has registered.
    int generation = watcherGeneration_;
    auto* call = new QDBusPendingCallWatcher(bus_.asyncCall(hostQuestion(watcherOwner_)), this);
    connect(call, &QDBusPendingCallWatcher::finished, this, [this, generation](QDBusPendingCallWatcher* finished) {
        QDBusPendingReply<QDBusVariant> reply = *finished;
        finished->deleteLater();
        if (generation != watcherGeneration_) {
            return;
        }
        hostAnswered(reply.isValid() && reply.value().variant().toBool());
    });
}

void TrayPresence::hostAnswered(bool present) {
    hostPresent_ = present;
    watcherPending_ = false;
    update(false);
}

void TrayPresence::update(bool graceOver) {
    Kind now = current();
    if (!settled_) {
        // At start a found XEmbed tray still waits for the answer about the watcher, which is preferred.
        if (now == Kind::StatusNotifier || (now == Kind::XEmbed && !watcherPending_)) {
            kind_ = now;
            logKind(kind_, bus_.isConnected(), watcherOwner_, watcherPending_, refused_);
            applyKind();
            settle();
        }
        return;
    }
    if (now == kind_) {
        grace_->stop();
        ensureRegistered();
        return;
    }
    // While a new watcher is being asked about, the item stays where it is.
    if (watcherPending_ && now != Kind::StatusNotifier) {
        return;
    }
    if (rank(now) < rank(kind_) && !graceOver) {
        if (!grace_->isActive()) {
            grace_->start();
        }
        return;
    }
    grace_->stop();
    kind_ = now;
    logKind(kind_, bus_.isConnected(), watcherOwner_, watcherPending_, refused_);
    applyKind();
    if (onChange_) {
        std::function<void()> block = onChange_;
        block();
    }
}

void TrayPresence::settle() {
    if (settled_) {
        return;
    }
    settled_ = true;
    deadline_->stop();
    // The wait ran out: whatever is there now (an XEmbed tray, with the watcher still unanswered) is it.
    Kind now = current();
    // A choice made before the wait ran out was logged when it was made.
    if (now != kind_ || now == Kind::None) {
        logKind(now, bus_.isConnected(), watcherOwner_, watcherPending_, refused_);
    }
    if (now != kind_) {
        kind_ = now;
        applyKind();
    }
    auto blocks = std::move(pending_);
    pending_.clear();
    for (auto& block : blocks) {
        block();
    }
}

void TrayPresence::applyKind() {
    if (kind_ != Kind::XEmbed) {
        icon_.reset();
    } else if (wanted_) {
        createXEmbedIcon();
    }
    ensureRegistered();
}

void TrayPresence::ensureRegistered() {
    if (kind_ != Kind::StatusNotifier || !wanted_ || !item_ || !item_->exported() || watcherOwner_.isEmpty() ||
        registeredWith_ == watcherOwner_) {
        return;
    }
    registeredWith_ = watcherOwner_;
    int generation = watcherGeneration_;
    // The unique name of this connection: the host finds the item at its default path there.
    QDBusMessage call = QDBusMessage::createMethodCall(watcherOwner_, kWatcherPath, kWatcherInterface,
                                                       QStringLiteral("RegisterStatusNotifierItem"));
    call << bus_.baseService();
    auto* pending = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, [this, generation](QDBusPendingCallWatcher* finished) {
        QDBusPendingReply<> reply = *finished;
        finished->deleteLater();
        if (generation != watcherGeneration_) {
            return;
        }
        if (reply.isError()) {
            // Not taken: no host shows the item, so it counts as no tray (the fallback comes after the grace
            // period). Tried again when the watcher next says something about its host, or is replaced.
            qCDebug(lcTray, "the watcher %s refused RegisterStatusNotifierItem: %s: %s",
                    qUtf8Printable(registeredWith_), qUtf8Printable(reply.error().name()),
                    qUtf8Printable(reply.error().message()));
            refused_ = true;
            update(false);
            return;
        }
        ++registrations_;
    });
}

void TrayPresence::show(std::function<void()> activated) {
    activated_ = std::move(activated);
    wanted_ = true;
    applyKind();
}

void TrayPresence::createXEmbedIcon() {
    if (icon_) {
        return;
    }
    icon_ = std::make_unique<QSystemTrayIcon>();
    icon_->setIcon(picture_);
    icon_->setToolTip(tooltip_);
    connect(icon_.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Context && menu_ && menu_->offersAnything()) {
            menu_->contextMenu()->popup(QCursor::pos());
            return;
        }
        // Without a menu a context click opens the panel as a click does.
        if ((reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::Context) && activated_) {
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

void TrayPresence::setIconThemePath(const QString& path) {
    if (item_) {
        item_->setIconThemePath(path);
    }
}

void TrayPresence::setIcon(const QIcon& icon, const QString& name) {
    picture_ = icon;
    if (icon_) {
        icon_->setIcon(icon);
        if (!icon_->isVisible() && !picture_.isNull()) {
            icon_->show();
        }
    }
    if (item_) {
        SniPixmaps pixmaps;
        for (QSize size : picture_.availableSizes()) {
            pixmaps.append(sniPixmap(picture_.pixmap(size, 1.0).toImage()));
        }
        item_->setIcon(pixmaps, name);
    }
}

void TrayPresence::setTexts(const QString& tooltip, const QString& accessibleName) {
    // Neither tray protocol carries a spoken label of its own: hosts read the tooltip (a StatusNotifierItem's
    // tooltip title) to screen readers. So the tooltip is shown as given, and the label stands in for it
    // only when there is no tooltip.
    QString text = tooltip.isEmpty() ? accessibleName : tooltip;
    if (text == tooltip_) {
        return;
    }
    tooltip_ = text;
    if (icon_) {
        icon_->setToolTip(tooltip_);
    }
    if (item_) {
        item_->setToolTipTitle(tooltip_);
    }
}

QRect TrayPresence::geometry() const {
    return icon_ ? icon_->geometry() : QRect();
}

bool TrayPresence::shown() const {
    if (kind_ == Kind::StatusNotifier) {
        return wanted_ && !registeredWith_.isEmpty() && !refused_;
    }
    return icon_ && icon_->isVisible();
}

} // namespace dorvo
