#pragma once

#include "platform/HotKeys.h"
#include "platform/linux/posix/HotKeyCombination.h"
#include "platform/linux/wayland/MechanismStatus.h"

#include <QObject>
#include <QString>
#include <QStringList>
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
// Main thread only; calls to gsettings wait up to 2 s each.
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
    bool needsAgreement() const override { return !agreed_; }
    void agree() override { agreed_ = true; }
    std::unique_ptr<Subscription> installHandler(std::function<void()> pressed) override;
    std::unique_ptr<Subscription> registerHotKey(std::uint32_t keyCode, std::uint32_t modifiers,
                                                 std::uint32_t signature, std::uint32_t id) override;

    // A press, as GNOME's command delivers it: runs the handlers while a combination is registered.
    void takePress();
    // GNOME's way of writing the combination ("<Control><Alt>w").
    static QString accelerator(const HotKeyCombination& combination);

signals:
    void pressed();

private:
    // Runs gsettings with `arguments`; its output, or nothing when it failed.
    std::optional<QString> gsettings(const QStringList& arguments) const;
    // The paths in GNOME's list of custom shortcuts; nothing when it cannot be read.
    std::optional<QStringList> entries() const;
    bool setEntry(const QString& key, const QString& text) const;

    QString program_;
    MechanismStatus status_;
    bool agreed_ = false;
    // The combination set now; shared with the registration, which may outlive this object.
    std::shared_ptr<std::optional<HotKeyCombination>> registered_ =
        std::make_shared<std::optional<HotKeyCombination>>();
};

} // namespace dorvo
