// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/UserInterface.h"

#include <QString>
#include <optional>

namespace dorvo {

// The modal dialogs the program asks for. Each runs its own event loop and returns when it closes; timers,
// D-Bus calls and other windows keep working meanwhile. Main thread only.
namespace ModalDialogs {
// The object name of the alert dialog (so tests and accessibility tools find it).
inline const char* const alertName = "DorvoAlert";
// A message box with the request's texts and buttons in the order given (1000 for the first), and the
// suppression check box when asked for. Closing it without a button answers the last button, the one
// Escape presses.
AlertResponse runAlert(const AlertRequest& request);
// The desktop's file chooser for saving, proposing the request's file name in the documents folder; a JSON
// request offers only .json files and adds the suffix to a name without one.
std::optional<QString> runSaveDialog(const SavePanelRequest& request);
} // namespace ModalDialogs

} // namespace dorvo
