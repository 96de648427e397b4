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
#include <memory>
#include <vector>

namespace dorvo {

// System-wide hot keys on KDE Plasma, through KDE's global shortcut service (org.kde.kglobalaccel, which
// KWin runs on a Wayland session): each hot key is an action of the component `component`, registered with
// doRegister and given its keys with setShortcut; a press arrives as globalShortcutPressed on the
// component's object, from the service alone; KWin repeats it while the keys are held, and a hold counts
// once. The service answers setShortcut with the keys it gave the
// action: without ours (another component holds them), the registration is refused and the action removed
// again. Removing a hot key unregisters its action, so that System Settings lists no stale shortcut. Calls
// wait for the service's answer (a short bound). Main thread only.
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
    std::unique_ptr<Subscription> registerHotKey(std::uint32_t keyCode, std::uint32_t modifiers,
                                                 std::uint32_t signature, std::uint32_t id) override;
    bool available() const override { return status_.available; }

    // The key as the service takes it: Qt's key code with its modifier bits (Ctrl+Alt+W is
    // 0x04000000 | 0x08000000 | 0x57).
    static int serviceKey(const HotKeyCombination& combination);

signals:
    void pressed();

private slots:
    void onPressed(const QString& component, const QString& action, qlonglong timestamp);
    void onReleased(const QString& component, const QString& action, qlonglong timestamp);

private:
    struct Action {
        HotKeyCombination combination;
        QStringList id;
        // Whether its keys are down now, and when the last press (or repeat) came.
        bool held = false;
        std::chrono::steady_clock::time_point lastPress{};
    };

    void unregister(const QStringList& id);
    bool listen();
    // Calls the service's `method` with `arguments`, waiting up to 3 s for the reply; an error reply is logged
    // after `failure` (what did not happen).
    QDBusMessage call(const QString& method, const QVariantList& arguments, const char* failure) const;

    QDBusConnection bus_;
    QString component_;
    bool listening_ = false;
    std::shared_ptr<std::vector<Action>> actions_ = std::make_shared<std::vector<Action>>();
    MechanismStatus status_;
};

} // namespace dorvo
