// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Platform.h"

#include <functional>
#include <memory>

namespace dorvo {

class AppDelegate;

// Runs the application on `platform`: drops command-line settings, constructs the controller (which
// loads the settings), makes the application an accessory and runs the event loop, which launches
// and finally terminates the controller. `didCreateController`, when given, runs once the controller
// exists and before the loop starts (the views that observe it are made there). Returns when the loop
// has ended.
int runDorvo(Platform& platform,
             const std::function<void(const std::shared_ptr<AppDelegate>&)>& didCreateController = {});

} // namespace dorvo
