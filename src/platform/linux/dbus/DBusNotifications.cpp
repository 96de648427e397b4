// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/dbus/DBusNotifications.h"

#include "platform/linux/dbus/DBusNames.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QVariantMap>

namespace dorvo {

namespace {

const QString kService = QString::fromLatin1(dbus::notifications::kService);
using dbus::notifications::kInterface;
using dbus::notifications::kPath;
const QString kAppName = QStringLiteral("Dorvo");
// How many recent identifiers are remembered for replacement.
constexpr std::size_t kRememberedNotifications = 32;

// The explicit length keeps text with embedded null characters whole.
QString fromUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Calls `method` of the bus daemon itself, without waiting; `done` gets the reply on `context`'s thread.
void askBus(const QDBusConnection& bus, QObject* context, const QString& method, const QVariantList& arguments,
            std::function<void(const QDBusMessage&)> done) {
    QDBusMessage call =
        QDBusMessage::createMethodCall(dbus::bus::kService, dbus::bus::kPath, dbus::bus::kInterface, method);
    call.setArguments(arguments);
    // The watcher is a child of `context`, which is also the receiver below: if `context` is
    // destroyed first, the reply is dropped and `done` does not run.
    auto* watcher = new QDBusPendingCallWatcher(QDBusConnection(bus).asyncCall(call), context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context,
                     [watcher, done = std::move(done)](QDBusPendingCallWatcher*) {
                         // Deletion is deferred because this runs inside the watcher's own signal,
                         // and its reply is still read on the next line.
                         watcher->deleteLater();
                         done(watcher->reply());
                     });
}

} // namespace

// context_ ties queued work and replies to the thread that constructs this object. Destroying it
// drops those still pending, whose lambdas capture `this`.
DBusNotifications::DBusNotifications(QDBusConnection session, QString appIcon)
    : session_(std::move(session)), appIcon_(std::move(appIcon)), context_(std::make_unique<QObject>()) {}

DBusNotifications::~DBusNotifications() = default;

// Grants when a notification service is running or the bus can start one; the user is not asked.
// The completion gets (true, false) in those cases, (false, false) when there is neither, and
// (false, true) when the bus is disconnected or a query fails.
void DBusNotifications::requestAuthorization(std::function<void(bool granted, bool error)> completion) {
    if (!completion) {
        return;
    }
    QObject* context = context_.get();
    // Runs at once when called on context_'s thread and is queued to it otherwise. On that thread
    // a disconnected bus thus answers before this method returns.
    QMetaObject::invokeMethod(context, [this, context, completion = std::move(completion)]() mutable {
        if (!session_.isConnected()) {
            completion(false, true);
            return;
        }
        askBus(session_, context, QStringLiteral("NameHasOwner"), {kService},
               [this, context, completion = std::move(completion)](const QDBusMessage& owned) mutable {
                   if (owned.type() != QDBusMessage::ReplyMessage) {
                       completion(false, true);
                   } else if (owned.arguments().value(0).toBool()) {
                       completion(true, false);
                   } else {
                       // Many notification daemons are started by the bus on the first notification.
                       askBus(session_, context, QStringLiteral("ListActivatableNames"), {},
                              [completion = std::move(completion)](const QDBusMessage& names) {
                                  // A failed query is reported as an error, so it can be told from
                                  // a service that is simply not installed.
                                  bool error = names.type() != QDBusMessage::ReplyMessage;
                                  completion(!error && names.arguments().value(0).toStringList().contains(kService),
                                             error);
                              });
                   }
               });
    });
}

// The strings are converted before the hand-over, so the queued lambda owns its text and the
// caller's may go away.
void DBusNotifications::post(const std::string& identifier, const std::string& title, const std::string& body) {
    QMetaObject::invokeMethod(context_.get(), [this, identifier = fromUtf8(identifier), title = fromUtf8(title),
                                               body = fromUtf8(body)] { send(identifier, title, body); });
}

void DBusNotifications::send(const QString& identifier, const QString& title, const QString& body) {
    QDBusMessage notify = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    // The second argument is the server's id of the notification to replace, or 0 for a new one;
    // the final -1 leaves the expiry time to the server. fromValue keeps the exact integer types
    // that the call's D-Bus signature needs.
    notify.setArguments({kAppName, QVariant::fromValue(shownId(identifier)), appIcon_, title, body, QStringList(),
                         QVariantMap(), QVariant::fromValue(-1)});
    auto* watcher = new QDBusPendingCallWatcher(session_.asyncCall(notify), context_.get());
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context_.get(),
                     [this, watcher, identifier](QDBusPendingCallWatcher*) {
                         watcher->deleteLater();
                         QDBusPendingReply<std::uint32_t> reply = *watcher;
                         // After an error reply shown_ stays as it was, so the next post with this
                         // identifier still tries to replace the earlier notification.
                         if (reply.isValid()) {
                             remember(identifier, reply.value());
                         }
                     });
}

void DBusNotifications::remember(const QString& identifier, std::uint32_t serverId) {
    // Removing the old entry first keeps one per identifier and moves a repeated one to the back,
    // so the front is the one whose reply came longest ago. With 32 remembered, a 33rd identifier
    // pushes out the front; posting that one again then shows a new notification.
    std::erase_if(shown_, [&](const auto& entry) { return entry.first == identifier; });
    shown_.emplace_back(identifier, serverId);
    if (shown_.size() > kRememberedNotifications) {
        shown_.pop_front();
    }
}

std::uint32_t DBusNotifications::shownId(const QString& identifier) const {
    for (const auto& [shownIdentifier, serverId] : shown_) {
        if (shownIdentifier == identifier) {
            return serverId;
        }
    }
    // No entry: 0 makes Notify create a notification instead of replacing one.
    return 0;
}

} // namespace dorvo
