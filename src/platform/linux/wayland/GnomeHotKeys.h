// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/HotKeys.h"
#include "platform/linux/posix/HotKeyCombination.h"
#include "platform/linux/wayland/MechanismStatus.h"

#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace dorvo {

// The hot key on GNOME, which lets no app listen for a key everywhere: a custom shortcut in GNOME's own
// keyboard settings (org.gnome.settings-daemon.plugins.media-keys), named "Dorvo", whose command asks the
// running Dorvo for the press: `gapplication action app.dorvo.Dorvo hot-key`, which the single-instance service
// hands to takePress(). Written through the gsettings program, with arguments, never a shell.
//
// Nothing is written before the user agrees (agree(), from the settings' button). Dorvo's entry in GNOME's list
// is that agreement from an earlier run. Unregistering, and so quitting, clears the entry's keys but keeps the
// entry: GNOME's Keyboard settings list it as disabled, and the next run sets its keys again without asking.
// An entry found with keys at start is the leftover of a run that did not quit cleanly: its keys are cleared.
// A press while no Dorvo runs asks a bus name nobody owns (Dorvo installs no D-Bus service file to start it
// by), and gapplication ends with an error.
//
// gsettings runs one at a time, in the order asked, each within 2 s, and nothing waits for one: the checks at
// construction answer later (observeChanges), as does registration (requestHotKey), from the Qt event loop. The
// writes still queued at destruction are left to gsettings runs of their own. Main thread only.
class GnomeHotKeys : public QObject, public HotKeys {
    Q_OBJECT
public:
    static constexpr const char* kMechanism = "org.gnome.settings-daemon.plugins.media-keys";
    static constexpr const char* kListSchema = "org.gnome.settings-daemon.plugins.media-keys";
    static constexpr const char* kEntrySchema = "org.gnome.settings-daemon.plugins.media-keys.custom-keybinding";
    static constexpr const char* kEntryPath = "/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/dorvo/";
    // The action name the single-instance service passes on as a press.
    static constexpr const char* kAction = "hot-key";
    static constexpr const char* kCommand = "gapplication action app.dorvo.Dorvo hot-key";

    // `gnome`: whether the session is GNOME's (elsewhere GNOME's shortcuts would never fire).
    explicit GnomeHotKeys(bool gnome);
    ~GnomeHotKeys() override;
    GnomeHotKeys(const GnomeHotKeys&) = delete;
    GnomeHotKeys& operator=(const GnomeHotKeys&) = delete;

    MechanismStatus status() const { return status_; }
    bool available() const override { return status_.available; }
    // While the checks at start run, the shortcut counts as there and agreed to.
    bool needsAgreement() const override { return !checking_ && !agreed_; }
    void agree() override { agreed_ = true; }
    // Whether the checks at start have answered.
    bool checked() const { return !checking_; }
    std::unique_ptr<Subscription> observeChanges(std::function<void()> handler) override;
    std::unique_ptr<Subscription> installHandler(std::function<void()> pressed) override;
    // GNOME's settings answer later: refuses. Use requestHotKey.
    std::unique_ptr<Subscription> registerHotKey(std::uint32_t keyCode, std::uint32_t modifiers,
                                                 std::uint32_t signature, std::uint32_t id) override;
    std::unique_ptr<Subscription> requestHotKey(std::uint32_t keyCode, std::uint32_t modifiers, std::uint32_t signature,
                                                std::uint32_t id, std::function<void(bool)> verdict) override;
    // Whether every gsettings run asked for so far has ended.
    bool idle() const { return runs_.empty() && process_ == nullptr; }

    // A press, as GNOME's command delivers it: runs the handlers while a combination is registered.
    void takePress();
    // GNOME's way of writing the combination ("<Control><Alt>w").
    static QString accelerator(const HotKeyCombination& combination);

signals:
    void pressed();
    // Once the keys an earlier run left set have been cleared (or there were none).
    void leftoversCleared();
    // Once the checks at start have answered.
    void answersChanged();

private:
    struct Run {
        QStringList arguments;
        std::function<void(std::optional<QString>)> done;
    };
    // The registration asked for or held now.
    struct Slot {
        HotKeyCombination combination;
        bool active = false;
        bool withdrawn = false;
        std::function<void(bool)> verdict;
    };

    // The checks at start have answered: whether the shortcut is there (status_) and `agreedBefore`.
    void finishChecks(bool agreedBefore);
    // Queues a gsettings run; `done` gets its output (nothing when it failed) from the event loop.
    void gsettings(QStringList arguments, std::function<void(std::optional<QString>)> done);
    void startNext();
    void finishRun(bool ok);
    void setEntry(const QString& key, const QString& text, std::function<void(bool)> done);
    void write(std::shared_ptr<Slot> slot);
    void settle(const std::shared_ptr<Slot>& slot, bool written);
    void clearLeftover();

    QString program_;
    MechanismStatus status_;
    bool agreed_ = false;
    bool checking_ = false;
    std::shared_ptr<Slot> slot_;
    std::deque<Run> runs_;
    QProcess* process_ = nullptr;
    QTimer runTimer_;
};

} // namespace dorvo
