// SPDX-License-Identifier: GPL-3.0-or-later
#include "menubar/StatusNotifierItem.h"

#include "platform/linux/dbus/DBusNames.h"

#include <QDBusMetaType>
#include <QtEndian>

namespace dorvo {

// Publishes a tray item as a D-Bus object and answers hosts through an adaptor that reads the
// item's state on request. The setters store a new value first and then emit a signal, which the
// adaptor passes on as NewIcon or NewToolTip, so a host that reads back sees the new value. Clicks
// travel the other way, from the adaptor's slots into the item's callback. The stream operators
// give pictures and tooltips their wire form, and the constructor registers those types before it
// exports the object.
const QString StatusNotifierItem::objectPath = QString::fromLatin1(dbus::statusNotifier::kItemPath);
const QString StatusNotifierItem::interfaceName = QString::fromLatin1(dbus::statusNotifier::kItemInterface);

SniPixmap sniPixmap(const QImage& image) {
    QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    SniPixmap pixmap{argb.width(), argb.height(), QByteArray()};
    // Four bytes a pixel with no row padding: 22 × 22 gives 1936 bytes. A null image gives 0 × 0
    // and no bytes.
    pixmap.pixels.resize(qsizetype(argb.width()) * argb.height() * 4);
    auto* out = reinterpret_cast<uchar*>(pixmap.pixels.data());
    for (int y = 0; y < argb.height(); ++y) {
        const auto* line = reinterpret_cast<const quint32*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x) {
            // Fixes the byte order on every machine: 0x80112233 is stored as 80 11 22 33, alpha
            // first.
            qToBigEndian<quint32>(line[x], out);
            out += 4;
        }
    }
    return pixmap;
}

QDBusArgument& operator<<(QDBusArgument& argument, const SniPixmap& pixmap) {
    argument.beginStructure();
    // The field order is the wire signature, (iiay), and must match the reading operator below.
    argument << pixmap.width << pixmap.height << pixmap.pixels;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, SniPixmap& pixmap) {
    argument.beginStructure();
    argument >> pixmap.width >> pixmap.height >> pixmap.pixels;
    argument.endStructure();
    return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const SniToolTip& toolTip) {
    argument.beginStructure();
    // Signature (sa(iiay)ss); the nested pictures go through the SniPixmap operator.
    argument << toolTip.iconName << toolTip.icon << toolTip.title << toolTip.text;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, SniToolTip& toolTip) {
    argument.beginStructure();
    argument >> toolTip.iconName >> toolTip.icon >> toolTip.title >> toolTip.text;
    argument.endStructure();
    return argument;
}

StatusNotifierItem::StatusNotifierItem(QDBusConnection bus, QObject* parent) : QObject(parent), bus_(bus) {
    qDBusRegisterMetaType<SniPixmap>();
    qDBusRegisterMetaType<SniPixmaps>();
    qDBusRegisterMetaType<SniToolTip>();
    // Owned by this object as its child, and created before registerObject, which exports the
    // adaptors.
    new StatusNotifierItemAdaptor(this);
    exported_ = bus_.isConnected() && bus_.registerObject(objectPath, this, QDBusConnection::ExportAdaptors);
}

StatusNotifierItem::~StatusNotifierItem() {
    // After a failed registration the path may belong to another object, which must stay
    // registered.
    if (exported_) {
        bus_.unregisterObject(objectPath);
    }
}

namespace {
bool samePixmaps(const SniPixmaps& a, const SniPixmaps& b) {
    if (a.size() != b.size()) {
        return false;
    }
    // Compares by position, so the same pictures in another order count as a change.
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a[i].width != b[i].width || a[i].height != b[i].height || a[i].pixels != b[i].pixels) {
            return false;
        }
    }
    return true;
}
} // namespace

void StatusNotifierItem::setIcon(const SniPixmaps& pixmaps, const QString& name) {
    if (name == iconName_ && samePixmaps(pixmaps, pixmaps_)) {
        return;
    }
    pixmaps_ = pixmaps;
    iconName_ = name;
    ++iconAnnouncements_;
    emit iconChanged();
}

void StatusNotifierItem::setToolTipTitle(const QString& title) {
    if (title == toolTipTitle_) {
        return;
    }
    toolTipTitle_ = title;
    ++toolTipAnnouncements_;
    emit toolTipChanged();
}

StatusNotifierItemAdaptor::StatusNotifierItemAdaptor(StatusNotifierItem* item)
    : QDBusAbstractAdaptor(item), item_(item) {
    // The item's signals have other names than the D-Bus ones, so they are connected by hand.
    setAutoRelaySignals(false);
    connect(item, &StatusNotifierItem::iconChanged, this, &StatusNotifierItemAdaptor::NewIcon);
    connect(item, &StatusNotifierItem::toolTipChanged, this, &StatusNotifierItemAdaptor::NewToolTip);
}

SniPixmaps StatusNotifierItemAdaptor::iconPixmap() const {
    return item_->pixmaps();
}

SniToolTip StatusNotifierItemAdaptor::toolTip() const {
    return SniToolTip{QString(), SniPixmaps(), item_->toolTipTitle(), QString()};
}

QDBusObjectPath StatusNotifierItemAdaptor::menu() const {
    // An empty string is not a valid D-Bus object path, so a placeholder path stands for no menu.
    return QDBusObjectPath(item_->menuPath().isEmpty() ? QStringLiteral("/NO_DBUSMENU") : item_->menuPath());
}

void StatusNotifierItemAdaptor::Activate(int x, int y) {
    if (item_->activated) {
        // Runs a copy, so the callback may replace or clear `activated` while it runs.
        std::function<void(QPoint)> block = item_->activated;
        block(QPoint(x, y));
    }
}

void StatusNotifierItemAdaptor::SecondaryActivate(int, int) {
    // A middle click: nothing of its own to do.
}

void StatusNotifierItemAdaptor::ContextMenu(int x, int y) {
    // A host that asks for this has not shown the menu: everything is in the panel, so it opens.
    Activate(x, y);
}

void StatusNotifierItemAdaptor::Scroll(int, const QString&) {}

} // namespace dorvo
