// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusVariant>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace dorvo {

class TrayMenu;

// The com.canonical.dbusmenu structures: a menu item with its properties and children, (ia{sv}av); an item's
// properties, (ia{sv}); the names of properties an item no longer has, (ias); one event, (isvu).
struct DBusMenuLayoutItem {
    int id = 0;
    QVariantMap properties;
    QList<DBusMenuLayoutItem> children;
};
struct DBusMenuItemProperties {
    int id = 0;
    QVariantMap properties;
};
using DBusMenuItemPropertiesList = QList<DBusMenuItemProperties>;
struct DBusMenuItemKeys {
    int id = 0;
    QStringList names;
};
using DBusMenuItemKeysList = QList<DBusMenuItemKeys>;
struct DBusMenuEvent {
    int id = 0;
    QString eventId;
    QDBusVariant data;
    uint timestamp = 0;
};
using DBusMenuEventList = QList<DBusMenuEvent>;

QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuLayoutItem& item);
const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuLayoutItem& item);
QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuItemProperties& item);
const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuItemProperties& item);
QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuItemKeys& item);
const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuItemKeys& item);
QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuEvent& event);
const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuEvent& event);

} // namespace dorvo

Q_DECLARE_METATYPE(dorvo::DBusMenuLayoutItem)
Q_DECLARE_METATYPE(dorvo::DBusMenuItemProperties)
Q_DECLARE_METATYPE(dorvo::DBusMenuItemKeys)
Q_DECLARE_METATYPE(dorvo::DBusMenuEvent)

namespace dorvo {

// A TrayMenu on the session bus as com.canonical.dbusmenu, at `objectPath`: the object a StatusNotifierItem's
// Menu property names, read by the tray host when the user opens the item's menu. The host reads the layout
// (GetLayout), is told when entries change (ItemsPropertiesUpdated) or are laid out anew (LayoutUpdated), and
// reports the user's choice as the event "clicked", which runs the entry after the call is answered. Calls for ids
// the menu does not have are answered with an error (the Event call: ignored). Main thread only.
class DBusMenuExporter : public QObject, protected QDBusContext {
    Q_OBJECT
    // moc takes only a literal here.
    Q_CLASSINFO("D-Bus Interface", "com.canonical.dbusmenu")
    Q_PROPERTY(uint Version READ version)
    Q_PROPERTY(QString TextDirection READ textDirection)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(QStringList IconThemePath READ iconThemePath)
public:
    static const QString objectPath;

    // Puts the object on `bus`; exported() tells whether the bus took it. `menu` must outlive it.
    DBusMenuExporter(QDBusConnection bus, TrayMenu* menu, QObject* parent = nullptr);
    ~DBusMenuExporter() override;

    bool exported() const { return exported_; }

    uint version() const { return 3; }
    QString textDirection() const;
    QString status() const { return QStringLiteral("normal"); }
    QStringList iconThemePath() const { return {}; }

public slots:
    uint GetLayout(int parentId, int recursionDepth, const QStringList& propertyNames,
                   dorvo::DBusMenuLayoutItem& layout);
    // (QtDBus matches these types by the names written here: the lists are spelt out, not their aliases.)
    QList<dorvo::DBusMenuItemProperties> GetGroupProperties(const QList<int>& ids, const QStringList& propertyNames);
    QDBusVariant GetProperty(int id, const QString& name);
    void Event(int id, const QString& eventId, const QDBusVariant& data, uint timestamp);
    QList<int> EventGroup(const QList<dorvo::DBusMenuEvent>& events);
    bool AboutToShow(int id);
    QList<int> AboutToShowGroup(const QList<int>& ids, QList<int>& idErrors);

signals:
    void ItemsPropertiesUpdated(const QList<dorvo::DBusMenuItemProperties>& updatedProps,
                                const QList<dorvo::DBusMenuItemKeys>& removedProps);
    void LayoutUpdated(uint revision, int parent);
    void ItemActivationRequested(int id, uint timestamp);

private:
    // The properties of the item `id` (0: the menu itself), limited to `names` unless that is empty.
    QVariantMap propertiesOf(int id, const QStringList& names) const;
    bool knows(int id) const;
    // Runs the entry once the call that chose it has been answered; false for an id the menu does not have.
    bool click(int id, const QString& eventId);
    void entriesChanged(const QList<int>& ids);

    QDBusConnection bus_;
    TrayMenu* menu_;
    bool exported_ = false;
    uint revision_ = 1;
};

} // namespace dorvo
