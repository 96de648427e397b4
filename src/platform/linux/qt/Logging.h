// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLoggingCategory>

// Dorvo's logging categories, one per area. Their debug lines say which mechanism each area tried, which one it
// uses and why the others were refused; they are off unless turned on, for a bug report:
//     QT_LOGGING_RULES="dorvo.*.debug=true" dorvo
// Qt writes them to standard error. No secrets and nothing personal goes into them: bus names, object paths,
// flags and the services' own error texts only.

// Keeping the computer awake: the portal, the session manager, logind and the screen saver; holds lost and taken.
Q_DECLARE_LOGGING_CATEGORY(lcInhibit)
// The X server: moving the pointer (XTEST) and the idle times (XInput2, else the screen saver counter).
Q_DECLARE_LOGGING_CATEGORY(lcX11)
// A Wayland session's pointer, idle counter and front app: which protocol or service is used.
Q_DECLARE_LOGGING_CATEGORY(lcWayland)
// The tray item: a StatusNotifierItem, an XEmbed tray icon, or the panel in a window.
Q_DECLARE_LOGGING_CATEGORY(lcTray)
