// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/HotKeys.h"
#include "platform/linux/posix/HotKeyCombination.h"
#include "platform/linux/wayland/MechanismStatus.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace dorvo {

// System-wide hot keys on KDE Plasma, through KDE's global shortcut service (org.kde.kglobalaccel, which
// KWin runs on a Wayland session): each hot key is an action of the component `component`, registered with
// doRegister and given its keys with setShortcut; a press arrives as globalShortcutPressed on the
// component's object, from the service alone; KWin repeats it while the keys are held, and a hold counts
// once.
//
// The keys are the user's once changed in System Settings: Dorvo's choice is the action's default, and it
// replaces the action's keys only while they are still the default of the run before (or there are none yet);
// otherwise the service keeps the user's. The service answers setShortcut with the keys the action has: none
// (another component holds ours) refuses the registration. Removing a hot key, and so quitting, makes the
// action inactive: the service keeps its keys for the next run and System Settings lists it.
//
// Registration answers later (requestHotKey): every call to the service is asynchronous, its reply handled
// from the Qt event loop. Main thread only.
class KGlobalAccelHotKeys : public QObject, public HotKeys {
    Q_OBJECT

public:
    static constexpr const char* kMechanism = "org.kde.kglobalaccel";

    // `bus` is the session bus KWin's service is on; `kwin` whether the compositor is KWin (the service
    // alone, on another compositor, sees no keys). `component` is the name the actions are kept under.
    KGlobalAccelHotKeys(QDBusConnection bus, bool kwin, QString component = QStringLiteral("app.dorvo.Dorvo"));
    ~KGlobalAccelHotKeys() override;

    MechanismStatus status() const { return status_; }

    std::unique_ptr<Subscription> installHandler(std::function<void()> pressed) override;
    // The service answers later: refuses. Use requestHotKey.
    std::unique_ptr<Subscription> registerHotKey(std::uint32_t keyCode, std::uint32_t modifiers,
                                                 std::uint32_t signature, std::uint32_t id) override;
    std::unique_ptr<Subscription> requestHotKey(std::uint32_t keyCode, std::uint32_t modifiers, std::uint32_t signature,
                                                std::uint32_t id, std::function<void(bool)> verdict) override;
    bool available() const override { return status_.available; }
    std::unique_ptr<Subscription> observeChanges(std::function<void()> handler) override;
    // Whether every call made so far has been answered, the bus's answer at start too.
    bool idle() const { return calls_ == 0 && !checking_; }
    // Whether the bus has said whether the service runs.
    bool checked() const { return !checking_; }

    // The key as the service takes it: Qt's key code with its modifier bits (Ctrl+Alt+W is
    // 0x04000000 | 0x08000000 | 0x57).
    static int serviceKey(const HotKeyCombination& combination);

signals:
    void pressed();
    // Once the bus has said whether the service runs.
    void answersChanged();

private slots:
    void onPressed(const QString& component, const QString& action, qlonglong timestamp);
    void onReleased(const QString& component, const QString& action, qlonglong timestamp);

private:
    struct Action {
        HotKeyCombination combination;
        QStringList id;
        // Whether the service gave it keys (until then, or after a refusal, presses are not its own).
        bool active = false;
        bool withdrawn = false;
        std::function<void(bool)> verdict;
        // Whether its keys are down now, and when the last press (or repeat) came.
        bool held = false;
        std::chrono::steady_clock::time_point lastPress{};
    };

    // Calls the service's `method` with `arguments`; `done` gets the reply from the event loop (an error reply
    // is logged after `failure`, what did not happen).
    void call(const QString& method, const QVariantList& arguments, const char* failure,
              std::function<void(const QDBusMessage&)> done);
    void listen(std::function<void(bool)> done);
    // Registers the action with the service and gives it its keys.
    void start(const std::shared_ptr<Action>& action);
    void setKeys(std::shared_ptr<Action> action);
    void settle(const std::shared_ptr<Action>& action, bool registered, bool fresh);
    void deactivate(const QStringList& id);

    QDBusConnection bus_;
    QString component_;
    bool listening_ = false;
    std::vector<std::shared_ptr<Action>> actions_;
    int calls_ = 0;
    MechanismStatus status_;
    bool checking_ = false;
    // Registrations asked for before the bus answered.
    std::vector<std::shared_ptr<Action>> waiting_;
};

} // namespace dorvo
