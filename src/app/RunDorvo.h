#pragma once

#include "platform/Platform.h"

namespace dorvo {

// Runs the application on `platform`: drops command-line settings, constructs the controller (which
// loads the settings), makes the application an accessory and runs the event loop, which launches
// and finally terminates the controller. Returns when the loop has ended.
int runDorvo(Platform& platform);

} // namespace dorvo
