#pragma once

#include <QDBusConnection>
#include <QIcon>
#include <QObject>
#include <QRect>
#include <QString>
#include <functional>
#include <memory>

class QDBusServiceWatcher;
class QSystemTrayIcon;
class QTimer;

namespace dorvo {

// The program's item in the desktop's tray. Qt chooses between a StatusNotifierItem (when a
// org.kde.StatusNotifierWatcher with a registered host is on the session bus) and an XEmbed icon once per
// process, when the first tray icon is made; so this waits for the watcher to appear, for at most
// `waitMs` from construction, before it makes the icon. `whenSettled` callbacks run once that choice is made
// (at once if it already is). Main thread only.
class TrayPresence : public QObject {
    Q_OBJECT
public:
    // `bus` is the session bus the tray icon will use.
    TrayPresence(QDBusConnection bus, int waitMs, QObject* parent = nullptr);
    ~TrayPresence() override;

    // Whether the wait for the watcher is over.
    bool settled() const { return settled_; }
    // Whether there is a tray to show an item in (known once settled).
    bool available() const { return available_; }
    // Runs `block` once settled.
    void whenSettled(std::function<void()> block);

    // Makes the icon (once settled and a tray exists) and shows it. `activated` runs on each click on it.
    void show(std::function<void()> activated);
    void setIcon(const QIcon& icon);
    // The tooltip, and the spoken label (which tray hosts take from the tooltip; used when it is empty).
    void setTexts(const QString& tooltip, const QString& accessibleName);
    // The item's global geometry; empty on a StatusNotifierItem, whose host does not say where it is.
    QRect geometry() const;
    bool shown() const;

private:
    void settle();
    void createIcon();

    QDBusConnection bus_;
    QDBusServiceWatcher* watcher_ = nullptr;
    QTimer* deadline_ = nullptr;
    bool settled_ = false;
    bool available_ = false;
    std::vector<std::function<void()>> pending_;
    std::unique_ptr<QSystemTrayIcon> icon_;
    bool wanted_ = false;
    std::function<void()> activated_;
    QIcon picture_;
    QString tooltip_;
};

} // namespace dorvo
