// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QDBusAbstractAdaptor>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QImage>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QPoint>
#include <QString>
#include <functional>

namespace dorvo {

// One picture as org.kde.StatusNotifierItem carries it: width, height and ARGB32 pixels in network byte order.
struct SniPixmap {
    int width = 0;
    int height = 0;
    QByteArray pixels;
};
using SniPixmaps = QList<SniPixmap>;

// The item's tooltip: icon name, pictures, title and (rich) text.
struct SniToolTip {
    QString iconName;
    SniPixmaps icon;
    QString title;
    QString text;
};

// `image` in the protocol's pixel order.
SniPixmap sniPixmap(const QImage& image);

QDBusArgument& operator<<(QDBusArgument& argument, const SniPixmap& pixmap);
const QDBusArgument& operator>>(const QDBusArgument& argument, SniPixmap& pixmap);
QDBusArgument& operator<<(QDBusArgument& argument, const SniToolTip& toolTip);
const QDBusArgument& operator>>(const QDBusArgument& argument, SniToolTip& toolTip);

} // namespace dorvo

Q_DECLARE_METATYPE(dorvo::SniPixmap)
Q_DECLARE_METATYPE(dorvo::SniToolTip)

namespace dorvo {

// The program's tray item spoken over D-Bus ourselves, at /StatusNotifierItem on the given connection: an
// item whose clicks open the panel, with the menu its host shows on a context click when one is set. Hosts find it
// through the StatusNotifierWatcher; the owner of this object (TrayPresence) registers it there. Main thread only.
class StatusNotifierItem : public QObject {
    Q_OBJECT
public:
    static const QString objectPath;
    static const QString interfaceName;

    // Puts the object on `bus`; exported() tells whether the bus took it.
    explicit StatusNotifierItem(QDBusConnection bus, QObject* parent = nullptr);
    ~StatusNotifierItem() override;

    bool exported() const { return exported_; }

    // The picture in its sizes (the host picks one) with its icon-theme name, which changes with the picture;
    // the tooltip's title. Each change is announced to the host; setting the same value again sends nothing.
    void setIcon(const SniPixmaps& pixmaps, const QString& name);
    void setToolTipTitle(const QString& title);
    // The folder holding a hicolor-style theme with the icon names (empty: hosts use the pictures). Set
    // before the item is registered; hosts read it with the icon.
    void setIconThemePath(const QString& path) { iconThemePath_ = path; }

    const SniPixmaps& pixmaps() const { return pixmaps_; }
    const QString& iconName() const { return iconName_; }
    const QString& iconThemePath() const { return iconThemePath_; }
    const QString& toolTipTitle() const { return toolTipTitle_; }

    // The path of the com.canonical.dbusmenu object on the same connection that hosts show as the item's menu;
    // empty for none. Set before the item is registered: hosts read it once.
    void setMenuPath(const QString& path) { menuPath_ = path; }
    const QString& menuPath() const { return menuPath_; }

    // What a primary click (Activate) or a context click (ContextMenu, which hosts send only when they do not
    // show the menu themselves: it opens the panel as well) runs, with the host's screen position of the click.
    std::function<void(QPoint)> activated;

    // How many times the picture and the tooltip were announced (for tests of what wakes the host).
    int iconAnnouncementsForTesting() const { return iconAnnouncements_; }
    int toolTipAnnouncementsForTesting() const { return toolTipAnnouncements_; }

signals:
    void iconChanged();
    void toolTipChanged();

private:
    QDBusConnection bus_;
    bool exported_ = false;
    SniPixmaps pixmaps_;
    QString iconName_;
    QString iconThemePath_;
    QString toolTipTitle_;
    QString menuPath_;
    int iconAnnouncements_ = 0;
    int toolTipAnnouncements_ = 0;
};

// The org.kde.StatusNotifierItem interface of a StatusNotifierItem (its properties, methods and signals).
class StatusNotifierItemAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    // moc takes only a literal here: dbus::statusNotifier::kItemInterface.
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierItem")
    Q_PROPERTY(QString Category READ category)
    Q_PROPERTY(QString Id READ id)
    Q_PROPERTY(QString Title READ title)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(int WindowId READ windowId)
    Q_PROPERTY(QString IconName READ iconName)
    Q_PROPERTY(QString IconThemePath READ iconThemePath)
    Q_PROPERTY(dorvo::SniPixmaps IconPixmap READ iconPixmap)
    Q_PROPERTY(QString OverlayIconName READ emptyName)
    Q_PROPERTY(dorvo::SniPixmaps OverlayIconPixmap READ noPixmaps)
    Q_PROPERTY(QString AttentionIconName READ emptyName)
    Q_PROPERTY(dorvo::SniPixmaps AttentionIconPixmap READ noPixmaps)
    Q_PROPERTY(QString AttentionMovieName READ emptyName)
    Q_PROPERTY(dorvo::SniToolTip ToolTip READ toolTip)
    Q_PROPERTY(bool ItemIsMenu READ itemIsMenu)
    Q_PROPERTY(QDBusObjectPath Menu READ menu)
public:
    explicit StatusNotifierItemAdaptor(StatusNotifierItem* item);

    QString category() const { return QStringLiteral("ApplicationStatus"); }
    QString id() const { return QStringLiteral("app.dorvo.Dorvo"); }
    QString title() const { return QStringLiteral("Dorvo"); }
    QString status() const { return QStringLiteral("Active"); }
    int windowId() const { return 0; }
    QString emptyName() const { return {}; }
    SniPixmaps iconPixmap() const;
    QString iconName() const { return item_->iconName(); }
    QString iconThemePath() const { return item_->iconThemePath(); }
    SniPixmaps noPixmaps() const { return {}; }
    SniToolTip toolTip() const;
    bool itemIsMenu() const { return false; }
    QDBusObjectPath menu() const;

public slots:
    void Activate(int x, int y);
    void SecondaryActivate(int x, int y);
    void ContextMenu(int x, int y);
    void Scroll(int delta, const QString& orientation);

signals:
    void NewTitle();
    void NewIcon();
    void NewAttentionIcon();
    void NewOverlayIcon();
    void NewToolTip();
    void NewStatus(const QString& status);

private:
    StatusNotifierItem* item_;
};

} // namespace dorvo
