// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Subscription.h"

namespace dorvo {

// The controller's observable properties, as named in the notifications the views hear.
enum class ObservableProperty {
    Interval,
    Distance,
    Shift,
    Appearance,
    Preferences,
    Profiles,
    StartupTipDismissed,
    ExactEnd,
    SettingsMessage,
    SettingsNotice,
    Running,
    StatusText,
    Trusted,
    ShortcutStatus,
    LoginStatus,
    LaunchAtLogin,
    HasSession,
    Deadline,
    SnoozeUntil,
    Locked,
};

// Tells subscribers which observable property was just assigned.
using PropertyNotifier = Observers<ObservableProperty>;

} // namespace dorvo
