// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/qt/Logging.h"

// Warnings and information show by default; debug lines only when the rules turn them on.
Q_LOGGING_CATEGORY(lcInhibit, "dorvo.inhibit", QtInfoMsg)
Q_LOGGING_CATEGORY(lcX11, "dorvo.x11", QtInfoMsg)
Q_LOGGING_CATEGORY(lcWayland, "dorvo.wayland", QtInfoMsg)
Q_LOGGING_CATEGORY(lcTray, "dorvo.tray", QtInfoMsg)
