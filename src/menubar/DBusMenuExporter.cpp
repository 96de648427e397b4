// SPDX-License-Identifier: GPL-3.0-or-later
#include "menubar/DBusMenuExporter.h"

#include "menubar/TrayMenu.h"

#include <QDBusError>
#include <QDBusMetaType>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>

namespace dorvo {

// Serves a TrayMenu to a D-Bus host: slots answer the host's questions and signals announce
// changes. Both propertiesOf, which builds every property map sent out, and knows, which decides
// whether an id is valid, read the menu afresh, so no copy of the entries is kept here. Id 0
// stands for the menu itself and the entries follow from 1. Events come back through click, which
// hands the chosen id to the menu from a later turn of the event loop. The stream operators at the
// top define the wire form of the structures and must be registered before those can travel.
const QString DBusMenuExporter::objectPath = QStringLiteral("/MenuBar");

// Each child is wrapped in a variant, since the wire type is an array of variants; marshalling
// that variant comes back to this operator, which is how the tree is walked. The array's element
// type is declared up front, so an item without children still sends a correctly typed empty
// array.
QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuLayoutItem& item) {
    argument.beginStructure();
    argument << item.id << item.properties;
    argument.beginArray(qMetaTypeId<QDBusVariant>());
    for (const DBusMenuLayoutItem& child : item.children) {
        argument << QDBusVariant(QVariant::fromValue(child));
    }
    argument.endArray();
    argument.endStructure();
    return argument;
}

// Reads the fields in the order the writer puts them. The children are cleared first, so an item
// that is reused does not keep its old ones.
const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuLayoutItem& item) {
    argument.beginStructure();
    argument >> item.id >> item.properties;
    item.children.clear();
    argument.beginArray();
    while (!argument.atEnd()) {
        QDBusVariant child;
        argument >> child;
        item.children.append(qdbus_cast<DBusMenuLayoutItem>(child.variant()));
    }
    argument.endArray();
    argument.endStructure();
    return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuItemProperties& item) {
    argument.beginStructure();
    argument << item.id << item.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuItemProperties& item) {
    argument.beginStructure();
    argument >> item.id >> item.properties;
    argument.endStructure();
    return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuItemKeys& item) {
    argument.beginStructure();
    argument << item.id << item.names;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuItemKeys& item) {
    argument.beginStructure();
    argument >> item.id >> item.names;
    argument.endStructure();
    return argument;
}

// The order id, eventId, data, timestamp is the wire signature (isvu); changing it here means
// changing the reader below as well.
QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuEvent& event) {
    argument.beginStructure();
    argument << event.id << event.eventId << event.data << event.timestamp;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuEvent& event) {
    argument.beginStructure();
    argument >> event.id >> event.eventId >> event.data >> event.timestamp;
    argument.endStructure();
    return argument;
}

namespace {

// dbusmenu marks an access key with "_": a label's own underscores are doubled so that it shows as written.
QString literalLabel(const QString& label) {
    // "a_b" becomes "a__b", which the host shows as "a_b" with no access key.
    QString text = label;
    text.replace(QLatin1Char('_'), QStringLiteral("__"));
    return text;
}

} // namespace

DBusMenuExporter::DBusMenuExporter(QDBusConnection bus, TrayMenu* menu, QObject* parent)
    : QObject(parent), bus_(bus), menu_(menu) {
    // QtDBus can marshal these types only once they are registered, so this comes before the
    // object goes on the bus.
    qDBusRegisterMetaType<DBusMenuLayoutItem>();
    qDBusRegisterMetaType<DBusMenuItemProperties>();
    qDBusRegisterMetaType<DBusMenuItemPropertiesList>();
    qDBusRegisterMetaType<DBusMenuItemKeys>();
    qDBusRegisterMetaType<DBusMenuItemKeysList>();
    qDBusRegisterMetaType<DBusMenuEvent>();
    qDBusRegisterMetaType<DBusMenuEventList>();
    // The revision is raised before it is sent: it starts at 1, so the first change announces 2,
    // and GetLayout returns 2 from then on. Parent 0 tells the host to read the whole menu again.
    connect(menu_, &TrayMenu::layoutChanged, this, [this] { emit LayoutUpdated(++revision_, 0); });
    connect(menu_, &TrayMenu::entriesChanged, this, &DBusMenuExporter::entriesChanged);
    exported_ = bus_.isConnected() && bus_.registerObject(objectPath, this, QDBusConnection::ExportAllContents);
}

DBusMenuExporter::~DBusMenuExporter() {
    // Only an object this instance registered is taken off; after a failed registration the path
    // may belong to another object.
    if (exported_) {
        bus_.unregisterObject(objectPath);
    }
}

QString DBusMenuExporter::textDirection() const {
    return QGuiApplication::layoutDirection() == Qt::RightToLeft ? QStringLiteral("rtl") : QStringLiteral("ltr");
}

bool DBusMenuExporter::knows(int id) const {
    return id == 0 || menu_->entry(id) != nullptr;
}

// Collects all properties first and then picks out the requested ones. Names the item does not
// have are left out silently, and an unknown id gives an empty map, so callers that must tell the
// difference ask knows.
QVariantMap DBusMenuExporter::propertiesOf(int id, const QStringList& names) const {
    QVariantMap properties;
    if (id == 0) {
        properties.insert(QStringLiteral("children-display"), QStringLiteral("submenu"));
    } else if (const TrayMenuEntry* entry = menu_->entry(id)) {
        if (entry->separator) {
            properties.insert(QStringLiteral("type"), QStringLiteral("separator"));
        } else {
            properties.insert(QStringLiteral("label"), literalLabel(entry->label));
        }
        properties.insert(QStringLiteral("enabled"), entry->enabled);
        properties.insert(QStringLiteral("visible"), entry->visible);
    }
    if (names.isEmpty()) {
        return properties;
    }
    QVariantMap asked;
    for (const QString& name : names) {
        if (auto found = properties.constFind(name); found != properties.constEnd()) {
            asked.insert(name, found.value());
        }
    }
    return asked;
}

// With three entries, parent 0 and depth -1 give the menu with children 1, 2 and 3; depth 0 gives
// the menu alone, and parent 2 gives the second entry without children.
uint DBusMenuExporter::GetLayout(int parentId, int recursionDepth, const QStringList& propertyNames,
                                 DBusMenuLayoutItem& layout) {
    if (!knows(parentId)) {
        sendErrorReply(QDBusError::InvalidArgs, QStringLiteral("no menu item %1").arg(parentId));
        // The error has already been sent as the reply, so this value does not reach the caller.
        return 0;
    }
    layout = DBusMenuLayoutItem{parentId, propertiesOf(parentId, propertyNames), {}};
    // Only the menu itself has children, and they have none: any depth but 0 reaches all of them.
    if (parentId == 0 && recursionDepth != 0) {
        const int count = static_cast<int>(menu_->entries().size());
        for (int id = 1; id <= count; ++id) {
            layout.children.append(DBusMenuLayoutItem{id, propertiesOf(id, propertyNames), {}});
        }
    }
    return revision_;
}

DBusMenuItemPropertiesList DBusMenuExporter::GetGroupProperties(const QList<int>& ids,
                                                                const QStringList& propertyNames) {
    DBusMenuItemPropertiesList answer;
    for (int id : ids) {
        // Unknown ids are skipped rather than failing the call; a known item with none of the
        // requested properties still appears, with an empty map.
        if (knows(id)) {
            answer.append(DBusMenuItemProperties{id, propertiesOf(id, propertyNames)});
        }
    }
    return answer;
}

QDBusVariant DBusMenuExporter::GetProperty(int id, const QString& name) {
    QVariantMap properties = propertiesOf(id, {});
    auto found = properties.constFind(name);
    if (!knows(id) || found == properties.constEnd()) {
        sendErrorReply(QDBusError::InvalidArgs, QStringLiteral("no property %1 on menu item %2").arg(name).arg(id));
        return QDBusVariant(QVariant(QString()));
    }
    return QDBusVariant(found.value());
}

// False means the id was refused, true that the event was accepted, even if it needs no action.
// The entry has not run yet when this returns.
bool DBusMenuExporter::click(int id, const QString& eventId) {
    if (id == 0 || !knows(id)) {
        return false;
    }
    if (eventId != QLatin1String("clicked")) {
        // "hovered", "opened", "closed": nothing to do.
        return true;
    }
    // After the answer: an entry may end the program, and the host is owed its reply first. The entry is looked
    // up again then, so one that went away or was hidden meanwhile runs nothing.
    QPointer<TrayMenu> menu = menu_;
    // The timer is bound to this object, so a click still pending when the exporter is destroyed
    // is dropped; the guarded pointer covers the menu going away first.
    QTimer::singleShot(0, this, [menu, id] {
        if (menu) {
            menu->trigger(id);
        }
    });
    return true;
}

void DBusMenuExporter::Event(int id, const QString& eventId, const QDBusVariant&, uint) {
    click(id, eventId);
}

QList<int> DBusMenuExporter::EventGroup(const DBusMenuEventList& events) {
    QList<int> idErrors;
    // One bad id does not stop the rest: the other events are still handled, in order.
    for (const DBusMenuEvent& event : events) {
        if (!click(event.id, event.eventId)) {
            idErrors.append(event.id);
        }
    }
    return idErrors;
}

bool DBusMenuExporter::AboutToShow(int) {
    // The menu is always current: every change has been announced already.
    return false;
}

QList<int> DBusMenuExporter::AboutToShowGroup(const QList<int>& ids, QList<int>& idErrors) {
    idErrors.clear();
    for (int id : ids) {
        if (!knows(id)) {
            idErrors.append(id);
        }
    }
    // Empty because no item needs a fresh read before it is shown; unknown ids are reported
    // through idErrors instead.
    return {};
}

// Sends the full property set of each changed entry, not just the differences, and leaves the
// layout revision alone.
void DBusMenuExporter::entriesChanged(const QList<int>& ids) {
    DBusMenuItemPropertiesList updated;
    for (int id : ids) {
        updated.append(DBusMenuItemProperties{id, propertiesOf(id, {})});
    }
    emit ItemsPropertiesUpdated(updated, {});
}

} // namespace dorvo
