// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/sim/SimScreens.h"

#include <algorithm>

namespace dorvo {

// Holds the list of displays and replaces, extends or filters it on request. The list is changed
// before the observers are notified, so a handler that reads it gets the new state.
SimScreens::SimScreens() : screens_{builtInDisplay()} {}

ScreenInfo SimScreens::builtInDisplay() {
    return ScreenInfo{1u, "Built-in Display", DisplayRect{0, 0, 1440, 900}, true};
}

ScreenInfo SimScreens::externalDisplay() {
    return ScreenInfo{2u, "HDMI-1", DisplayRect{1440, 0, 1920, 1080}, false};
}

void SimScreens::setScreens(std::vector<ScreenInfo> screens) {
    screens_ = std::move(screens);
    observers_.notify();
}

void SimScreens::connect(ScreenInfo screen) {
    screens_.push_back(std::move(screen));
    observers_.notify();
}

void SimScreens::disconnect(std::uint32_t id) {
    // Screens without an id are kept. Observers are notified even when nothing matched.
    std::erase_if(screens_, [id](const ScreenInfo& screen) { return screen.id && *screen.id == id; });
    observers_.notify();
}

} // namespace dorvo
