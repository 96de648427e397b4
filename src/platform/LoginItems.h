// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>

namespace dorvo {

// The state of the application's own login item; only Enabled (1) counts as on.
enum class LoginItemStatus : int {
    NotRegistered = 0,
    Enabled = 1,
    RequiresApproval = 2,
    NotFound = 3,
};

// Why a change of the login item failed.
struct LoginItemError {
    std::string localizedDescription;
};

// The application's login item (on Linux: the XDG autostart entry). Main thread only.
class LoginItems {
public:
    virtual ~LoginItems() = default;
    // Whether the login-item service exists on this system (macOS 13 or later); when false, the other calls
    // must not be made.
    virtual bool available() const = 0;
    virtual LoginItemStatus status() const = 0;
    // Registers the application to open at login; the error when it failed, absent on success.
    virtual std::optional<LoginItemError> registerMainApp() = 0;
    // Removes the login item; the error when it failed, absent on success.
    virtual std::optional<LoginItemError> unregisterMainApp() = 0;
    // Opens the system's login-items settings (on Linux: the startup-apps settings or the autostart folder).
    virtual void openLoginItemsSettings() = 0;
    // Whether the system has a settings page of its own for login items. Where it has none (Linux: the
    // autostart folder is no setting), Dorvo's own Power & login page is where the user turns it on or off.
    virtual bool hasSystemSettings() const { return true; }
};

} // namespace dorvo
