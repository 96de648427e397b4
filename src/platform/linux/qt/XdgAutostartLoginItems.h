// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/LoginItems.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace dorvo {

// The login item as an XDG autostart entry: `<configHome>/autostart/<appId>.desktop`, which every desktop
// that follows the autostart convention runs at login. Enabled means the file exists and neither says
// Hidden=true nor X-GNOME-Autostart-enabled=false (the desktops' own "off" switches). Registering writes the
// file atomically (a temporary file in the same folder, fsync, rename); unregistering removes it. Always
// available. Plain files; main thread only.
class XdgAutostartLoginItems : public LoginItems {
public:
    // `configHome` is $XDG_CONFIG_HOME (see defaultConfigHome), `appId` the desktop-entry ID without
    // ".desktop" (kAppId), `exec` the program to start, a name on $PATH or an absolute path (see
    // launchCommand).
    XdgAutostartLoginItems(std::filesystem::path configHome, std::string appId, std::string exec);

    bool available() const override { return true; }
    LoginItemStatus status() const override;
    std::optional<LoginItemError> registerMainApp() override;
    std::optional<LoginItemError> unregisterMainApp() override;
    // Opens the autostart folder (created when missing) in the file manager.
    void openLoginItemsSettings() override;
    // Desktops differ in whether and where they list autostart entries: Dorvo's own switch is the place.
    bool hasSystemSettings() const override { return false; }

    const std::filesystem::path& entryPath() const { return entry_; }
    // The file's text as registering writes it.
    std::string entryText() const;

    // $XDG_CONFIG_HOME when it is an absolute path, else $HOME/.config.
    static std::filesystem::path defaultConfigHome();
    // How the autostart entry starts this program: its file name when searching `pathVariable` (a $PATH
    // value) for that name finds `executable` itself, else the absolute `executable`.
    static std::string launchCommand(const std::filesystem::path& executable, std::string_view pathVariable);
    // The folders every login session's $PATH holds. The $PATH Dorvo runs with now may hold more (one set in
    // .bashrc, say), which the session that runs autostart entries does not have.
    static constexpr std::string_view kLoginPath = "/usr/local/bin:/usr/bin";
    // launchCommand for the running program (/proc/self/exe) and kLoginPath: the bare name only for a program
    // installed in /usr/bin or /usr/local/bin, else the absolute path.
    static std::string launchCommand();
    // `argument` quoted for an Exec= line when it needs it (spaces, quotes, $, backslashes, ...), with "%"
    // doubled; the file-level escaping of backslashes is applied too. Empty when the argument cannot be
    // written on an Exec= line (it holds a control character).
    static std::string execArgument(std::string_view argument);

private:
    std::filesystem::path folder_;
    std::filesystem::path entry_;
    std::string appId_;
    std::string exec_;
};

} // namespace dorvo
