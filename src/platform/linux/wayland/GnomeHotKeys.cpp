// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/wayland/GnomeHotKeys.h"

#include "platform/linux/qt/Logging.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <vector>

namespace dorvo {

namespace {

constexpr int kCallTimeoutMs = 2000;
// The longest wait for a killed gsettings run to end.
constexpr int kReapMs = 100;

// A text as a GVariant string literal, the form gsettings takes values in. The texts written here are Dorvo's
// own; a quote or backslash in one would be escaped.
QString literal(const QString& text) {
    QString escaped = text;
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('\''), QStringLiteral("\\'"));
    return QLatin1Char('\'') + escaped + QLatin1Char('\'');
}

// The paths in GNOME's list of custom shortcuts as gsettings prints it; nothing when it cannot be read back
// exactly. "@as []" or "['/org/…/custom0/', '/org/…/dorvo/']". The list is written back with Dorvo's entry
// added, so anything but plain paths (which GNOME itself writes) leaves it alone rather than risk losing an
// entry.
std::optional<QStringList> parseEntries(const QString& text) {
    const QString trimmed = text.trimmed();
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

QStringList listArguments() {
    return {QStringLiteral("get"), QString::fromLatin1(GnomeHotKeys::kListSchema),
            QStringLiteral("custom-keybindings")};
}

QString entrySchema() {
    return QString::fromLatin1(GnomeHotKeys::kEntrySchema) + QLatin1Char(':') +
           QString::fromLatin1(GnomeHotKeys::kEntryPath);
}

} // namespace

GnomeHotKeys::GnomeHotKeys(bool gnome) : program_(QStandardPaths::findExecutable(QStringLiteral("gsettings"))) {
    runTimer_.setSingleShot(true);
    connect(&runTimer_, &QTimer::timeout, this, [this] {
        if (process_ != nullptr) {
            process_->kill();
        }
    });
    if (!gnome) {
        status_ = MechanismStatus::unavailable(kMechanism, "The desktop is not GNOME.");
        return;
    }
    if (program_.isEmpty()) {
        status_ = MechanismStatus::unavailable(kMechanism, "The gsettings program is not installed.");
        return;
    }
    // Whether the shortcut can be offered, and whether the user agreed in an earlier run, come from two gsettings
    // runs. Until they answer, the shortcut counts as there and agreed to; a registration waits for them.
    status_ = MechanismStatus::availableThrough(kMechanism);
    checking_ = true;
    gsettings({QStringLiteral("list-keys"), QString::fromLatin1(kEntrySchema)}, [this](std::optional<QString> keys) {
        if (!keys) {
            status_ = MechanismStatus::unavailable(kMechanism, "GNOME's keyboard shortcut settings "
                                                               "(org.gnome.settings-daemon.plugins.media-keys) are "
                                                               "not installed.");
            finishChecks(false);
            return;
        }
        gsettings(listArguments(), [this](std::optional<QString> text) {
            std::optional<QStringList> list = text ? parseEntries(*text) : std::nullopt;
            finishChecks(list && list->contains(QString::fromLatin1(kEntryPath)));
        });
    });
}

void GnomeHotKeys::finishChecks(bool agreedBefore) {
    checking_ = false;
    // A yes given while the checks ran stands.
    agreed_ = agreed_ || agreedBefore;
    if (status_.available && agreedBefore) {
        clearLeftover();
    } else {
        emit leftoversCleared();
    }
    if (slot_) {
        if (status_.available && agreed_) {
            write(slot_);
        } else {
            // Dropped without a verdict: the change below tells why there is no key.
            slot_.reset();
        }
    }
    qCDebug(lcWayland, "GNOME's custom shortcuts: %s%s", status_.available ? "there" : "not there",
            status_.available ? (agreed_ ? ", agreed to" : ", not agreed to yet") : "");
    emit answersChanged();
}

GnomeHotKeys::~GnomeHotKeys() {
    // What is still to be written (the keys cleared at quit) is handed to gsettings runs of their own, which
    // finish without us: nothing waits for them (dconf may be slow to answer), and their results no longer
    // matter. A run under way is stopped and started again so. Reads are dropped. Each key is written once, with
    // the last value asked for, so the runs' order does not matter.
    runTimer_.stop();
    std::deque<Run> left;
    left.swap(runs_);
    if (process_ != nullptr) {
        process_->disconnect(this);
        // A killed child ends at once: this waits for the kernel, not for gsettings or dconf.
        process_->kill();
        process_->waitForFinished(kReapMs);
        delete process_;
        process_ = nullptr;
    }
    std::vector<QStringList> writes;
    for (const Run& run : left) {
        if (run.arguments.size() != 4 || run.arguments.at(0) != QStringLiteral("set")) {
            continue;
        }
        std::erase_if(writes, [&run](const QStringList& earlier) {
            return earlier.at(1) == run.arguments.at(1) && earlier.at(2) == run.arguments.at(2);
        });
        writes.push_back(run.arguments);
    }
    for (const QStringList& arguments : writes) {
        if (!QProcess::startDetached(program_, arguments)) {
            qCDebug(lcWayland, "gsettings %s could not be started at quit",
                    qUtf8Printable(arguments.join(QLatin1Char(' '))));
        }
    }
}

void GnomeHotKeys::clearLeftover() {
    // Dorvo's entry is recognised by its path; keys set in it at start were left by a run that did not quit
    // cleanly (a crash, a kill), whose command would now reach no Dorvo.
    gsettings({QStringLiteral("get"), entrySchema(), QStringLiteral("binding")}, [this](std::optional<QString> keys) {
        if (!keys || keys->trimmed() == QStringLiteral("''") || slot_) {
            emit leftoversCleared();
            return;
        }
        qCDebug(lcWayland, "clearing the keys %s an earlier run left in GNOME's custom shortcut",
                qUtf8Printable(keys->trimmed()));
        setEntry(QStringLiteral("binding"), literal(QString()), [this](bool) { emit leftoversCleared(); });
    });
}

std::unique_ptr<Subscription> GnomeHotKeys::observeChanges(std::function<void()> handler) {
    QMetaObject::Connection link = connect(this, &GnomeHotKeys::answersChanged, this, std::move(handler));
    return std::make_unique<CallbackSubscription>([link] { QObject::disconnect(link); });
}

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

std::unique_ptr<Subscription> GnomeHotKeys::registerHotKey(std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) {
    return nullptr;
}

std::unique_ptr<Subscription> GnomeHotKeys::requestHotKey(std::uint32_t keyCode, std::uint32_t modifiers, std::uint32_t,
                                                          std::uint32_t, std::function<void(bool)> verdict) {
    std::optional<HotKeyCombination> combination = HotKeyCombination::from(keyCode, modifiers);
    // One combination at a time: the entry holds one binding.
    if (!status_.available || needsAgreement() || !combination || slot_) {
        verdict(false);
        return nullptr;
    }
    auto slot = std::make_shared<Slot>();
    slot->combination = *combination;
    slot->verdict = std::move(verdict);
    slot_ = slot;
    // While the checks run, it is written once they have answered.
    if (!checking_) {
        write(slot);
    }
    std::weak_ptr<Slot> weak = slot;
    return std::make_unique<CallbackSubscription>([this, weak] {
        auto slot = weak.lock();
        if (!slot || slot_ != slot) {
            return;
        }
        if (!slot->active) {
            // Withdrawn while being written: its keys are cleared once the writing is done.
            slot->withdrawn = true;
            slot->verdict = nullptr;
            return;
        }
        slot_.reset();
        // The entry stays, with no keys: GNOME lists it as disabled until the next run.
        setEntry(QStringLiteral("binding"), literal(QString()), [](bool) {});
    });
}

void GnomeHotKeys::write(std::shared_ptr<Slot> slot) {
    gsettings(listArguments(), [this, slot](std::optional<QString> text) {
        std::optional<QStringList> list = text ? parseEntries(*text) : std::nullopt;
        if (!list || slot->withdrawn) {
            settle(slot, false);
            return;
        }
        const QString path = QString::fromLatin1(kEntryPath);
        auto rest = [this, slot](bool ok) {
            if (!ok || slot->withdrawn) {
                settle(slot, false);
                return;
            }
            setEntry(QStringLiteral("name"), literal(QStringLiteral("Dorvo")), [this, slot](bool ok) {
                if (!ok) {
                    settle(slot, false);
                    return;
                }
                setEntry(QStringLiteral("command"), literal(QString::fromLatin1(kCommand)), [this, slot](bool ok) {
                    if (!ok || slot->withdrawn) {
                        settle(slot, false);
                        return;
                    }
                    setEntry(QStringLiteral("binding"), literal(accelerator(slot->combination)),
                             [this, slot](bool ok) { settle(slot, ok); });
                });
            });
        };
        if (list->contains(path)) {
            rest(true);
            return;
        }
        // The user's own entries are written back as they were read.
        QStringList quoted;
        for (const QString& entry : *list) {
            quoted << literal(entry);
        }
        quoted << literal(path);
        gsettings({QStringLiteral("set"), QString::fromLatin1(kListSchema), QStringLiteral("custom-keybindings"),
                   QLatin1Char('[') + quoted.join(QStringLiteral(", ")) + QLatin1Char(']')},
                  [rest](std::optional<QString> done) { rest(done.has_value()); });
    });
}

void GnomeHotKeys::settle(const std::shared_ptr<Slot>& slot, bool written) {
    if (slot->withdrawn) {
        if (written) {
            setEntry(QStringLiteral("binding"), literal(QString()), [](bool) {});
        }
        if (slot_ == slot) {
            slot_.reset();
        }
        return;
    }
    std::function<void(bool)> verdict = std::move(slot->verdict);
    slot->verdict = nullptr;
    if (written) {
        slot->active = true;
        qCDebug(lcWayland, "the hot key %s is a custom shortcut in GNOME's keyboard settings",
                qUtf8Printable(accelerator(slot->combination)));
    } else if (slot_ == slot) {
        slot_.reset();
    }
    if (verdict) {
        verdict(written);
    }
}

void GnomeHotKeys::takePress() {
    if (slot_ && slot_->active) {
        emit pressed();
    }
}

void GnomeHotKeys::gsettings(QStringList arguments, std::function<void(std::optional<QString>)> done) {
    runs_.push_back(Run{std::move(arguments), std::move(done)});
    if (process_ == nullptr) {
        startNext();
    }
}

void GnomeHotKeys::startNext() {
    if (runs_.empty() || process_ != nullptr) {
        return;
    }
    process_ = new QProcess(this);
    process_->setProcessChannelMode(QProcess::SeparateChannels);
    connect(process_, &QProcess::finished, this,
            [this](int code, QProcess::ExitStatus status) { finishRun(status == QProcess::NormalExit && code == 0); });
    connect(process_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) {
            finishRun(false);
        }
    });
    runTimer_.start(kCallTimeoutMs);
    process_->start(program_, runs_.front().arguments);
}

void GnomeHotKeys::finishRun(bool ok) {
    if (process_ == nullptr || runs_.empty()) {
        return;
    }
    runTimer_.stop();
    QProcess* process = process_;
    process_ = nullptr;
    process->disconnect(this);
    Run run = std::move(runs_.front());
    runs_.pop_front();
    std::optional<QString> output;
    if (ok) {
        output = QString::fromUtf8(process->readAllStandardOutput());
    } else {
        qCDebug(lcWayland, "gsettings %s failed: %s", qUtf8Printable(run.arguments.join(QLatin1Char(' '))),
                qUtf8Printable(QString::fromUtf8(process->readAllStandardError()).trimmed()));
    }
    process->deleteLater();
    startNext();
    run.done(std::move(output));
}

void GnomeHotKeys::setEntry(const QString& key, const QString& text, std::function<void(bool)> done) {
    gsettings({QStringLiteral("set"), entrySchema(), key, text},
              [done = std::move(done)](std::optional<QString> output) { done(output.has_value()); });
}

} // namespace dorvo
