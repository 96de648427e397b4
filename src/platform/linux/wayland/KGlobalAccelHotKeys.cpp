// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/wayland/KGlobalAccelHotKeys.h"

#include "platform/linux/dbus/DBusWait.h"
#include "platform/linux/qt/Logging.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <algorithm>
#include <chrono>
#include <span>

namespace dorvo {

namespace {

// The keys of a reply; the service answers a key it could not give with 0 in its place.
QList<int> keysOf(const QDBusMessage& reply) {
    QList<int> keys;
    if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
        keys = qdbus_cast<QList<int>>(reply.arguments().first());
    }
    keys.removeAll(0);
    return keys;
}

// The first key of each key sequence of a reply (a(ai): a sequence is up to four keys); empty ones left out.
QList<int> sequencesOf(const QDBusMessage& reply) {
    QList<int> keys;
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty() ||
        !reply.arguments().first().canConvert<QDBusArgument>()) {
        return keys;
    }
    const QDBusArgument argument = reply.arguments().first().value<QDBusArgument>();
    if (argument.currentSignature() != QStringLiteral("a(ai)")) {
        return keys;
    }
    argument.beginArray();
    while (!argument.atEnd()) {
        QList<int> sequence;
        argument.beginStructure();
        argument >> sequence;
        argument.endStructure();
        if (!sequence.isEmpty() && sequence.first() != 0) {
            keys << sequence.first();
        }
    }
    argument.endArray();
    return keys;
}

const QString kService = QStringLiteral("org.kde.kglobalaccel");
const QString kPath = QStringLiteral("/kglobalaccel");
const QString kInterface = QStringLiteral("org.kde.KGlobalAccel");
const QString kComponentInterface = QStringLiteral("org.kde.kglobalaccel.Component");

// setShortcut's flags: the keys given are the action's default (its current keys stay); the action is present
// now; the keys given are the ones to use (not those the service kept from an earlier run or the user set).
constexpr uint kIsDefault = 8;
constexpr uint kSetPresent = 2;
constexpr uint kNoAutoloading = 4;

// The longest gap between two presses of one hold (KWin repeats at the keyboard's rate, after its delay).
constexpr std::chrono::milliseconds kRepeatGap{1000};

// How long a call may wait for the service.
constexpr int kCallTimeoutMs = 3000;
// How long the destruction waits for the bus to take the messages sent before it (never for the service).
constexpr int kFlushMs = 200;

// Qt's key codes and modifier bits, as the service stores keys.
constexpr int kShift = 0x02000000;
constexpr int kControl = 0x04000000;
constexpr int kAlt = 0x08000000;
constexpr int kKeyW = 0x57;
constexpr int kKeySpace = 0x20;

} // namespace

int KGlobalAccelHotKeys::serviceKey(const HotKeyCombination& combination) {
    return (combination.key == HotKeyCombination::Key::W ? kKeyW : kKeySpace) | (combination.control ? kControl : 0) |
           (combination.alt ? kAlt : 0) | (combination.shift ? kShift : 0);
}

KGlobalAccelHotKeys::KGlobalAccelHotKeys(QDBusConnection bus, bool kwin, QString component)
    : bus_(std::move(bus)), component_(std::move(component)) {
    if (!kwin) {
        status_ = MechanismStatus::unavailable(kMechanism, "The compositor is not KWin.");
        return;
    }
    if (!bus_.isConnected() || bus_.interface() == nullptr) {
        status_ = MechanismStatus::unavailable(kMechanism, "There is no session bus to reach KDE's global "
                                                           "shortcuts on.");
        return;
    }
    // Whether the service runs is the bus's answer, asked without waiting; until it comes the service counts as
    // running, and a registration waits for it. A service that does not run is never started by Dorvo's calls.
    status_ = MechanismStatus::availableThrough(kMechanism);
    checking_ = true;
    QDBusMessage owned =
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                       QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"));
    owned.setArguments({kService});
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(owned, kCallTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* finished) {
        finished->deleteLater();
        QDBusMessage reply = finished->reply();
        bool running = reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
                       reply.arguments().first().toBool();
        checking_ = false;
        if (!running) {
            status_ = MechanismStatus::unavailable(kMechanism, "KDE's global shortcut service (org.kde.kglobalaccel) "
                                                               "is not running.");
        }
        qCDebug(lcWayland, "KDE's global shortcut service: %s", running ? "running" : "not running");
        std::vector<std::shared_ptr<Action>> waiting;
        waiting.swap(waiting_);
        for (const auto& action : waiting) {
            if (!running || action->withdrawn) {
                // Dropped without a verdict: the change below tells why there is no key.
                std::erase(actions_, action);
                continue;
            }
            start(action);
        }
        emit answersChanged();
    });
}

KGlobalAccelHotKeys::~KGlobalAccelHotKeys() {
    // The actions become inactive: the service keeps their keys (the user's, maybe) for the next run. Nothing
    // waits for the service's answers, which no longer matter. The program may be ending here, though, and a
    // message still in our connection's queue would be lost with it: a question to the bus itself, which
    // answers only after it has taken every message sent before, is waited for instead (kFlushMs at most).
    bool sent = false;
    for (const auto& action : actions_) {
        if (action->active || action->verdict || action->withdrawn) {
            QDBusMessage message =
                QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("setInactive"));
            message.setArguments({action->id});
            sent = bus_.send(message) || sent;
        }
    }
    actions_.clear();
    if (sent) {
        QDBusMessage ping = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping"));
        waitForAnswer(bus_.asyncCall(ping, kFlushMs), kFlushMs);
    }
}

std::unique_ptr<Subscription> KGlobalAccelHotKeys::installHandler(std::function<void()> handler) {
    QMetaObject::Connection link = connect(this, &KGlobalAccelHotKeys::pressed, this, std::move(handler));
    return std::make_unique<CallbackSubscription>([link] { QObject::disconnect(link); });
}

void KGlobalAccelHotKeys::call(const QString& method, const QVariantList& arguments, const char* failure,
                               std::function<void(const QDBusMessage&)> done) {
    QDBusMessage message = QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
    message.setArguments(arguments);
    ++calls_;
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(message, kCallTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, failure, done = std::move(done)](QDBusPendingCallWatcher* finished) {
                finished->deleteLater();
                --calls_;
                QDBusMessage reply = finished->reply();
                if (reply.type() != QDBusMessage::ReplyMessage && failure != nullptr) {
                    qCDebug(lcWayland, "%s: %s", failure, qUtf8Printable(reply.errorMessage()));
                }
                done(reply);
            });
}

void KGlobalAccelHotKeys::listen(std::function<void(bool)> done) {
    if (listening_) {
        done(true);
        return;
    }
    call(QStringLiteral("getComponent"), {component_}, "KDE's global shortcuts gave no object for Dorvo's component",
         [this, done = std::move(done)](const QDBusMessage& reply) {
             if (listening_) {
                 done(true);
                 return;
             }
             if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
                 done(false);
                 return;
             }
             QString path = qdbus_cast<QDBusObjectPath>(reply.arguments().first()).path();
             // Naming the service makes the bus deliver the signal from its owner alone: nobody else can press
             // a key.
             listening_ = bus_.connect(kService, path, kComponentInterface, QStringLiteral("globalShortcutPressed"),
                                       this, SLOT(onPressed(QString, QString, qlonglong)));
             if (listening_) {
                 bus_.connect(kService, path, kComponentInterface, QStringLiteral("globalShortcutReleased"), this,
                              SLOT(onReleased(QString, QString, qlonglong)));
             }
             done(listening_);
         });
}

std::unique_ptr<Subscription> KGlobalAccelHotKeys::registerHotKey(std::uint32_t, std::uint32_t, std::uint32_t,
                                                                  std::uint32_t) {
    return nullptr;
}

std::unique_ptr<Subscription> KGlobalAccelHotKeys::requestHotKey(std::uint32_t keyCode, std::uint32_t modifiers,
                                                                 std::uint32_t signature, std::uint32_t id,
                                                                 std::function<void(bool)> verdict) {
    std::optional<HotKeyCombination> combination = HotKeyCombination::from(keyCode, modifiers);
    bool held = combination && std::any_of(actions_.begin(), actions_.end(), [&](const auto& other) {
                    return !other->withdrawn && other->combination == *combination;
                });
    if (!status_.available || !combination || held) {
        verdict(false);
        return nullptr;
    }
    // The action's name is the hot key's identifier ("DORV-1"): the same in every run, so that the keys the
    // service kept, and the user's own, stay with it.
    char code[5] = {static_cast<char>(signature >> 24), static_cast<char>(signature >> 16),
                    static_cast<char>(signature >> 8), static_cast<char>(signature), '\0'};
    for (char& c : std::span(code, 4)) {
        if (c < '!' || c > '~') {
            c = '_';
        }
    }
    auto action = std::make_shared<Action>();
    action->combination = *combination;
    action->id = QStringList{component_, QString::fromLatin1(code) + "-" + QString::number(id), QStringLiteral("Dorvo"),
                             QStringLiteral("Activate or pause Dorvo")};
    action->verdict = std::move(verdict);
    actions_.push_back(action);

    if (checking_) {
        waiting_.push_back(action);
    } else {
        start(action);
    }

    std::weak_ptr<Action> weak = action;
    return std::make_unique<CallbackSubscription>([this, weak] {
        auto action = weak.lock();
        if (!action) {
            return;
        }
        if (action->verdict) {
            // Withdrawn while the service is asked: settled once it has answered.
            action->verdict = nullptr;
            action->withdrawn = true;
            return;
        }
        std::erase(actions_, action);
        deactivate(action->id);
    });
}

std::unique_ptr<Subscription> KGlobalAccelHotKeys::observeChanges(std::function<void()> handler) {
    QMetaObject::Connection link = connect(this, &KGlobalAccelHotKeys::answersChanged, this, std::move(handler));
    return std::make_unique<CallbackSubscription>([link] { QObject::disconnect(link); });
}

void KGlobalAccelHotKeys::start(const std::shared_ptr<Action>& action) {
    call(QStringLiteral("doRegister"), {action->id}, "KDE's global shortcuts did not register Dorvo's action",
         [this, action](const QDBusMessage& registered) {
             if (registered.type() != QDBusMessage::ReplyMessage) {
                 settle(action, false, false);
                 return;
             }
             listen([this, action](bool listening) {
                 if (!listening) {
                     settle(action, false, false);
                     return;
                 }
                 setKeys(action);
             });
         });
}

void KGlobalAccelHotKeys::setKeys(std::shared_ptr<Action> action) {
    call(QStringLiteral("shortcut"), {action->id}, nullptr, [this, action](const QDBusMessage& current) {
        QList<int> keys = keysOf(current);
        // (defaultShortcut answers the current keys in KDE Frameworks 5; defaultShortcutKeys answers the default.)
        call(QStringLiteral("defaultShortcutKeys"), {action->id}, nullptr,
             [this, action, keys](const QDBusMessage& reply) {
                 QList<int> defaults = sequencesOf(reply);
                 // Keys other than the default Dorvo gave are the user's (from System Settings). An action
                 // without a default is new, or from a run that set none: its keys were Dorvo's.
                 const bool usersKeys = !defaults.isEmpty() && keys != defaults;
                 const bool fresh = keys.isEmpty() && defaults.isEmpty();
                 qCDebug(lcWayland, "Dorvo's action in KDE's global shortcuts has the keys 0x%x, by default 0x%x%s",
                         keys.isEmpty() ? 0u : static_cast<unsigned>(keys.first()),
                         defaults.isEmpty() ? 0u : static_cast<unsigned>(defaults.first()),
                         usersKeys ? ": the user's own" : "");
                 const int key = serviceKey(action->combination);
                 call(QStringLiteral("setShortcut"),
                      {action->id, QVariant::fromValue(QList<int>{key}), QVariant::fromValue(kIsDefault)}, nullptr,
                      [](const QDBusMessage&) {});
                 const uint flags = kSetPresent | (usersKeys ? 0u : kNoAutoloading);
                 call(QStringLiteral("setShortcut"),
                      {action->id, QVariant::fromValue(QList<int>{key}), QVariant::fromValue(flags)}, nullptr,
                      [this, action, key, fresh](const QDBusMessage& set) {
                          QList<int> given = keysOf(set);
                          if (given.isEmpty()) {
                              // Another component holds the keys: the service gave the action none.
                              qCDebug(lcWayland, "KDE's global shortcuts refused the keys 0x%x: %s",
                                      static_cast<unsigned>(key),
                                      set.type() == QDBusMessage::ReplyMessage ? "another component holds them"
                                                                               : qUtf8Printable(set.errorMessage()));
                          } else if (!given.contains(key)) {
                              qCDebug(lcWayland, "KDE's global shortcuts keep the user's own keys 0x%x for Dorvo",
                                      static_cast<unsigned>(given.first()));
                          } else {
                              qCDebug(lcWayland, "the hot key 0x%x is registered with KDE's global shortcuts",
                                      static_cast<unsigned>(key));
                          }
                          settle(action, !given.isEmpty(), fresh);
                      });
             });
    });
}

void KGlobalAccelHotKeys::settle(const std::shared_ptr<Action>& action, bool registered, bool fresh) {
    std::function<void(bool)> verdict = std::move(action->verdict);
    action->verdict = nullptr;
    if (registered && !action->withdrawn) {
        action->active = true;
        if (verdict) {
            verdict(true);
        }
        return;
    }
    std::erase(actions_, action);
    // Every registration is the one action of the hot key's identifier: a newer registration of it is not undone.
    const bool newer = std::any_of(actions_.begin(), actions_.end(),
                                   [&](const auto& other) { return other->id == action->id && !other->withdrawn; });
    if (newer) {
        if (verdict) {
            verdict(false);
        }
        return;
    }
    if (!registered && fresh) {
        // Refused on a new action: nothing is left behind in System Settings.
        call(QStringLiteral("unRegister"), {action->id}, "KDE's global shortcuts did not unregister Dorvo's action",
             [](const QDBusMessage&) {});
    } else {
        deactivate(action->id);
    }
    if (verdict) {
        verdict(false);
    }
}

void KGlobalAccelHotKeys::deactivate(const QStringList& id) {
    call(QStringLiteral("setInactive"), {id}, "KDE's global shortcuts did not let Dorvo's action go",
         [](const QDBusMessage&) {});
}

void KGlobalAccelHotKeys::onPressed(const QString& component, const QString& action, qlonglong /*timestamp*/) {
    auto found = std::find_if(actions_.begin(), actions_.end(), [&](const auto& each) {
        return each->active && component == component_ && each->id.value(1) == action;
    });
    if (found == actions_.end()) {
        return;
    }
    // KWin repeats the press while the keys are held: one hold is one press. Repeats come many times a
    // second, so a press after a quiet second is a new one even if its release never came.
    const auto now = std::chrono::steady_clock::now();
    const bool repeat = (*found)->held && now - (*found)->lastPress < kRepeatGap;
    (*found)->held = true;
    (*found)->lastPress = now;
    if (!repeat) {
        emit pressed();
    }
}

void KGlobalAccelHotKeys::onReleased(const QString& component, const QString& action, qlonglong /*timestamp*/) {
    for (const auto& each : actions_) {
        if (component == component_ && each->id.value(1) == action) {
            each->held = false;
        }
    }
}

} // namespace dorvo
