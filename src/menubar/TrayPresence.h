// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDBusConnection>
#include <QIcon>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QDBusMessage;
class QDBusServiceWatcher;
class QSystemTrayIcon;
class QTimer;

namespace dorvo {

class DBusMenuExporter;
class StatusNotifierItem;
class TrayMenu;
class XEmbedTrayWatch;

// The program's item in the desktop's tray, followed for the whole run. Two kinds of tray exist: a
// StatusNotifierWatcher with a registered host on the session bus that takes the item (our own
// StatusNotifierItem, registered again each time the watcher's owner changes; a host that leaves while the
// watcher stays, or a watcher that refuses the item, is no tray until the watcher has a host again), else an XEmbed
// tray on the X display (Qt's tray icon, made only then: Qt picks its tray protocol once per process, and must never
// pick D-Bus behind ours). At start it waits at most `waitMs` for a tray before it settles on "none"; after that, each
// time the tray comes or goes the change callback runs. Main thread only.
class TrayPresence : public QObject {
    Q_OBJECT
public:
    enum class Kind { None, StatusNotifier, XEmbed };

    // `bus` is the session bus the item lives on.
    TrayPresence(QDBusConnection bus, int waitMs, QObject* parent = nullptr);
    ~TrayPresence() override;

    // Whether the first wait for a tray is over.
    bool settled() const { return settled_; }
    // Whether there is a tray to show the item in now (meaningful once settled).
    bool available() const { return kind_ != Kind::None; }
    Kind kind() const { return kind_; }
    // Runs `block` once settled (at once if it already is).
    void whenSettled(std::function<void()> block);
    // Runs `block` after settling each time the tray comes, goes or changes kind.
    void setOnChange(std::function<void()> block) { onChange_ = std::move(block); }

    // Shows the item in whichever tray there is, now and whenever one appears. `activated` runs on each click
    // (on a context click too while the menu offers nothing).
    void show(std::function<void()> activated);
    // The item's menu, shown on a context click: exported for a StatusNotifierItem's host, popped up at the
    // pointer by an XEmbed icon. Set before show(); `menu` must outlive this object.
    void setMenu(TrayMenu* menu);
    // The picture in all its sizes and its icon-theme name (which a StatusNotifierItem's host may look up in
    // the theme folder instead, in its symbolic form on a monochrome panel).
    void setIcon(const QIcon& icon, const QString& name);
    // The folder of the theme holding the icon names; given before show().
    void setIconThemePath(const QString& path);
    // The tooltip, and the spoken label (which tray hosts take from the tooltip; used when it is empty).
    // Sent to the tray only when it changed.
    void setTexts(const QString& tooltip, const QString& accessibleName);
    // The item's global geometry; empty on a StatusNotifierItem, whose host does not say where it is.
    QRect geometry() const;
    bool shown() const;

    // Inspection for tests.
    StatusNotifierItem* statusNotifierItemForTesting() const { return item_.get(); }
    // How many times the item was registered with a watcher.
    int registrationsForTesting() const { return registrations_; }
    QSystemTrayIcon* xembedIconForTesting() const { return icon_.get(); }

private slots:
    // The watcher said its host registered or left.
    void hostChanged();

private:
    // The kind of tray there is now, before any grace period.
    Kind current() const;
    // A new owner of the watcher's name (empty: none); its host is asked about unless `askHost` is false (the
    // question is on its way already).
    void watcherOwnerChanged(const QString& owner, bool askHost = true);
    // Whether the watcher has a host: the question, to `watcher` (a unique or well-known name).
    static QDBusMessage hostQuestion(const QString& watcher);
    void checkHost();
    void hostAnswered(bool present);
    // Registers the item with the current watcher, once per watcher owner.
    void ensureRegistered();
    // Follows the tray there is now; a loss waits out the grace period unless `graceOver`.
    void update(bool graceOver);
    void settle();
    void applyKind();
    void createXEmbedIcon();

    QDBusConnection bus_;
    QDBusServiceWatcher* watcher_ = nullptr;
    XEmbedTrayWatch* xembed_ = nullptr;
    QTimer* deadline_ = nullptr;
    QTimer* grace_ = nullptr;
    std::unique_ptr<StatusNotifierItem> item_;
    std::unique_ptr<QSystemTrayIcon> icon_;
    TrayMenu* menu_ = nullptr;
    std::unique_ptr<DBusMenuExporter> menuExporter_;

    QString watcherOwner_;
    // The watcher owner the item was registered with (empty: not registered).
    QString registeredWith_;
    bool hostPresent_ = false;
    // The watcher answered RegisterStatusNotifierItem with an error: nothing shows the item there.
    bool refused_ = false;
    // The first answers about the watcher are still on their way.
    bool watcherPending_ = true;
    // Bumped on each owner change, so a late answer about an old owner is dropped.
    int watcherGeneration_ = 0;
    // The answer about the host asked of the watcher's name at start, and the generation of the owner the bus
    // named then (-1: not named yet); the answer counts for that owner only.
    std::optional<bool> firstHost_;
    int firstOwnerGeneration_ = -1;
    int registrations_ = 0;

    Kind kind_ = Kind::None;
    bool settled_ = false;
    std::vector<std::function<void()>> pending_;
    std::function<void()> onChange_;

    bool wanted_ = false;
    std::function<void()> activated_;
    QIcon picture_;
    QString tooltip_;
};

} // namespace dorvo
