#include "platform/linux/wayland/KGlobalAccelHotKeys.h"

#include "platform/linux/qt/Logging.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <algorithm>
#include <chrono>
#include <span>

namespace dorvo {

namespace {

const QString kService = QStringLiteral("org.kde.kglobalaccel");
const QString kPath = QStringLiteral("/kglobalaccel");
const QString kInterface = QStringLiteral("org.kde.KGlobalAccel");
const QString kComponentInterface = QStringLiteral("org.kde.kglobalaccel.Component");

// setShortcut's flags: the action is present now, and the keys given are the ones to use (not those the
// service may have kept from an earlier run).
constexpr uint kSetPresent = 2;
constexpr uint kNoAutoloading = 4;

// The longest gap between two presses of one hold (KWin repeats at the keyboard's rate, after its delay).
constexpr std::chrono::milliseconds kRepeatGap{1000};

// How long a call may wait for the service.
constexpr int kCallTimeoutMs = 3000;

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
    if (!bus_.interface()->isServiceRegistered(kService).value()) {
        status_ = MechanismStatus::unavailable(kMechanism, "KDE's global shortcut service (org.kde.kglobalaccel) "
                                                           "is not running.");
        return;
    }
    status_ = MechanismStatus::availableThrough(kMechanism);
}

KGlobalAccelHotKeys::~KGlobalAccelHotKeys() {
    for (const Action& action : *actions_) {
        unregister(action.id);
    }
    actions_->clear();
}

std::unique_ptr<Subscription> KGlobalAccelHotKeys::installHandler(std::function<void()> handler) {
    QMetaObject::Connection link = connect(this, &KGlobalAccelHotKeys::pressed, this, std::move(handler));
    return std::make_unique<CallbackSubscription>([link] { QObject::disconnect(link); });
}

bool KGlobalAccelHotKeys::listen() {
    if (listening_) {
        return true;
    }
    QDBusMessage reply = call(QStringLiteral("getComponent"), {component_},
                              "KDE's global shortcuts gave no object for Dorvo's component");
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        return false;
    }
    QString path = qdbus_cast<QDBusObjectPath>(reply.arguments().first()).path();
    // Naming the service makes the bus deliver the signal from its owner alone: nobody else can press a key.
    listening_ = bus_.connect(kService, path, kComponentInterface, QStringLiteral("globalShortcutPressed"), this,
                              SLOT(onPressed(QString, QString, qlonglong)));
    if (listening_) {
        bus_.connect(kService, path, kComponentInterface, QStringLiteral("globalShortcutReleased"), this,
                     SLOT(onReleased(QString, QString, qlonglong)));
    }
    return listening_;
}

std::unique_ptr<Subscription> KGlobalAccelHotKeys::registerHotKey(std::uint32_t keyCode, std::uint32_t modifiers,
                                                                  std::uint32_t signature, std::uint32_t id) {
    std::optional<HotKeyCombination> combination = HotKeyCombination::from(keyCode, modifiers);
    if (!status_.available || !combination) {
        return nullptr;
    }
    bool held = std::any_of(actions_->begin(), actions_->end(),
                            [&](const Action& other) { return other.combination == *combination; });
    if (held) {
        return nullptr;
    }
    // The action's name is the hot key's identifier ("DORV-1"): the same in every run, so that an action a
    // crashed run left behind is this run's own, not a rival holding the keys.
    char code[5] = {static_cast<char>(signature >> 24), static_cast<char>(signature >> 16),
                    static_cast<char>(signature >> 8), static_cast<char>(signature), '\0'};
    for (char& c : std::span(code, 4)) {
        if (c < '!' || c > '~') {
            c = '_';
        }
    }
    QStringList action{component_, QString::fromLatin1(code) + "-" + QString::number(id), QStringLiteral("Dorvo"),
                       QStringLiteral("Activate or pause Dorvo")};

    QDBusMessage registered =
        call(QStringLiteral("doRegister"), {action}, "KDE's global shortcuts did not register Dorvo's action");
    if (registered.type() != QDBusMessage::ReplyMessage) {
        return nullptr;
    }
    if (!listen()) {
        unregister(action);
        return nullptr;
    }
    const int key = serviceKey(*combination);
    QDBusMessage set = call(
        QStringLiteral("setShortcut"),
        {action, QVariant::fromValue(QList<int>{key}), QVariant::fromValue(kSetPresent | kNoAutoloading)}, nullptr);
    QList<int> given;
    if (set.type() == QDBusMessage::ReplyMessage && !set.arguments().isEmpty()) {
        given = qdbus_cast<QList<int>>(set.arguments().first());
    }
    if (!given.contains(key)) {
        // Another component holds the keys: the service gave the action none.
        qCDebug(lcWayland, "KDE's global shortcuts refused the keys 0x%x: %s", static_cast<unsigned>(key),
                set.type() == QDBusMessage::ReplyMessage ? "another component holds them"
                                                         : qUtf8Printable(set.errorMessage()));
        unregister(action);
        return nullptr;
    }
    qCDebug(lcWayland, "the hot key 0x%x is registered with KDE's global shortcuts", static_cast<unsigned>(key));
    actions_->push_back(Action{*combination, action});
    std::weak_ptr<std::vector<Action>> weakActions = actions_;
    return std::make_unique<CallbackSubscription>([this, weakActions, action] {
        auto actions = weakActions.lock();
        if (!actions) {
            return;
        }
        auto found =
            std::find_if(actions->begin(), actions->end(), [&](const Action& each) { return each.id == action; });
        if (found != actions->end()) {
            actions->erase(found);
            unregister(action);
        }
    });
}

void KGlobalAccelHotKeys::unregister(const QStringList& id) {
    call(QStringLiteral("unRegister"), {id}, "KDE's global shortcuts did not unregister Dorvo's action");
}

QDBusMessage KGlobalAccelHotKeys::call(const QString& method, const QVariantList& arguments,
                                       const char* failure) const {
    QDBusMessage message = QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
    message.setArguments(arguments);
    QDBusMessage reply = bus_.call(message, QDBus::Block, kCallTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage && failure != nullptr) {
        qCDebug(lcWayland, "%s: %s", failure, qUtf8Printable(reply.errorMessage()));
    }
    return reply;
}

void KGlobalAccelHotKeys::onPressed(const QString& component, const QString& action, qlonglong /*timestamp*/) {
    auto found = std::find_if(actions_->begin(), actions_->end(), [&](const Action& each) {
        return component == component_ && each.id.value(1) == action;
    });
    if (found == actions_->end()) {
        return;
    }
    // KWin repeats the press while the keys are held: one hold is one press. Repeats come many times a
    // second, so a press after a quiet second is a new one even if its release never came.
    const auto now = std::chrono::steady_clock::now();
    const bool repeat = found->held && now - found->lastPress < kRepeatGap;
    found->held = true;
    found->lastPress = now;
    if (!repeat) {
        emit pressed();
    }
}

void KGlobalAccelHotKeys::onReleased(const QString& component, const QString& action, qlonglong /*timestamp*/) {
    for (Action& each : *actions_) {
        if (component == component_ && each.id.value(1) == action) {
            each.held = false;
        }
    }
}

} // namespace dorvo
