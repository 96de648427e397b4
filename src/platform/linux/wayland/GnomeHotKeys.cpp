#include "platform/linux/wayland/GnomeHotKeys.h"

#include "platform/linux/qt/Logging.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

namespace dorvo {

namespace {

constexpr int kCallTimeoutMs = 2000;

// A text as a GVariant string literal, the form gsettings takes values in. The texts written here are Dorvo's
// own; a quote or backslash in one would be escaped.
QString literal(const QString& text) {
    QString escaped = text;
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('\''), QStringLiteral("\\'"));
    return QLatin1Char('\'') + escaped + QLatin1Char('\'');
}

} // namespace

GnomeHotKeys::GnomeHotKeys(bool gnome) : program_(QStandardPaths::findExecutable(QStringLiteral("gsettings"))) {
    if (!gnome) {
        status_ = MechanismStatus::unavailable(kMechanism, "The desktop is not GNOME.");
        return;
    }
    if (program_.isEmpty()) {
        status_ = MechanismStatus::unavailable(kMechanism, "The gsettings program is not installed.");
        return;
    }
    if (!gsettings({QStringLiteral("list-keys"), QString::fromLatin1(kEntrySchema)})) {
        status_ = MechanismStatus::unavailable(kMechanism, "GNOME's keyboard shortcut settings "
                                                           "(org.gnome.settings-daemon.plugins.media-keys) are not "
                                                           "installed.");
        return;
    }
    status_ = MechanismStatus::availableThrough(kMechanism);
    std::optional<QStringList> list = entries();
    agreed_ = list && list->contains(QString::fromLatin1(kEntryPath));
}

GnomeHotKeys::~GnomeHotKeys() = default;

std::unique_ptr<Subscription> GnomeHotKeys::installHandler(std::function<void()> handler) {
    QMetaObject::Connection link = connect(this, &GnomeHotKeys::pressed, this, std::move(handler));
    return std::make_unique<CallbackSubscription>([link] { QObject::disconnect(link); });
}

QString GnomeHotKeys::accelerator(const HotKeyCombination& combination) {
    QString text;
    if (combination.control) {
        text += QStringLiteral("<Control>");
    }
    if (combination.alt) {
        text += QStringLiteral("<Alt>");
    }
    if (combination.shift) {
        text += QStringLiteral("<Shift>");
    }
    return text + (combination.key == HotKeyCombination::Key::W ? QStringLiteral("w") : QStringLiteral("space"));
}

std::unique_ptr<Subscription> GnomeHotKeys::registerHotKey(std::uint32_t keyCode, std::uint32_t modifiers,
                                                           std::uint32_t, std::uint32_t) {
    std::optional<HotKeyCombination> combination = HotKeyCombination::from(keyCode, modifiers);
    if (!status_.available || !agreed_ || !combination || registered_->has_value()) {
        return nullptr;
    }
    std::optional<QStringList> list = entries();
    if (!list) {
        return nullptr;
    }
    const QString path = QString::fromLatin1(kEntryPath);
    if (!list->contains(path)) {
        // The user's own entries are written back as they were read.
        QStringList quoted;
        for (const QString& entry : *list) {
            quoted << literal(entry);
        }
        quoted << literal(path);
        if (!setEntry(QString(), QLatin1Char('[') + quoted.join(QStringLiteral(", ")) + QLatin1Char(']'))) {
            return nullptr;
        }
    }
    if (!setEntry(QStringLiteral("name"), literal(QStringLiteral("Dorvo"))) ||
        !setEntry(QStringLiteral("command"), literal(QString::fromLatin1(kCommand))) ||
        !setEntry(QStringLiteral("binding"), literal(accelerator(*combination)))) {
        return nullptr;
    }
    qCDebug(lcWayland, "the hot key %s is a custom shortcut in GNOME's keyboard settings",
            qUtf8Printable(accelerator(*combination)));
    *registered_ = combination;
    std::weak_ptr<std::optional<HotKeyCombination>> weak = registered_;
    return std::make_unique<CallbackSubscription>([this, weak] {
        auto registered = weak.lock();
        if (!registered || !registered->has_value()) {
            return;
        }
        registered->reset();
        // The entry stays, with no keys: GNOME lists it as disabled until the next run.
        setEntry(QStringLiteral("binding"), literal(QString()));
    });
}

void GnomeHotKeys::takePress() {
    if (registered_->has_value()) {
        emit pressed();
    }
}

std::optional<QString> GnomeHotKeys::gsettings(const QStringList& arguments) const {
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(program_, arguments);
    if (!process.waitForFinished(kCallTimeoutMs) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(kCallTimeoutMs);
        }
        qCDebug(lcWayland, "gsettings %s failed: %s", qUtf8Printable(arguments.join(QLatin1Char(' '))),
                qUtf8Printable(QString::fromUtf8(process.readAllStandardError()).trimmed()));
        return std::nullopt;
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

std::optional<QStringList> GnomeHotKeys::entries() const {
    std::optional<QString> text =
        gsettings({QStringLiteral("get"), QString::fromLatin1(kListSchema), QStringLiteral("custom-keybindings")});
    if (!text) {
        return std::nullopt;
    }
    // "@as []" or "['/org/…/custom0/', '/org/…/dorvo/']". The list is written back with Dorvo's entry added,
    // so anything but plain paths (which GNOME itself writes) leaves it alone rather than risk losing an entry.
    const QString trimmed = text->trimmed();
    if (trimmed == QStringLiteral("@as []")) {
        return QStringList();
    }
    static const QRegularExpression whole(QStringLiteral("^\\[('[A-Za-z0-9/_.-]+'(, '[A-Za-z0-9/_.-]+')*)?\\]$"));
    if (!whole.match(trimmed).hasMatch()) {
        qCWarning(lcWayland, "GNOME's list of custom shortcuts holds an entry Dorvo cannot read back exactly; his "
                             "shortcut is left out of it");
        return std::nullopt;
    }
    static const QRegularExpression quoted(QStringLiteral("'([^']*)'"));
    QStringList list;
    for (const QRegularExpressionMatch& match : quoted.globalMatch(trimmed)) {
        list << match.captured(1);
    }
    return list;
}

bool GnomeHotKeys::setEntry(const QString& key, const QString& text) const {
    // An empty key is the list itself.
    QStringList arguments =
        key.isEmpty()
            ? QStringList{QStringLiteral("set"), QString::fromLatin1(kListSchema), QStringLiteral("custom-keybindings"),
                          text}
            : QStringList{QStringLiteral("set"),
                          QString::fromLatin1(kEntrySchema) + QLatin1Char(':') + QString::fromLatin1(kEntryPath), key,
                          text};
    return gsettings(arguments).has_value();
}

} // namespace dorvo
