// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/DisplayGeometry.h"
#include "platform/Subscription.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace dorvo {

// One connected display.
struct ScreenInfo {
    // The display identifier; absent for a screen that does not carry one (such screens are skipped by
    // every count and search of displays).
    std::optional<std::uint32_t> id;
    // The display's human-readable name (for the display choices), e.g. "Built-in Display" or "HDMI-1".
    std::string name;
    // The display's rectangle in global display space (points, top-left origin, y down).
    DisplayRect bounds;
    // A display built into the machine (a laptop panel); every other display counts as external.
    bool builtIn = false;
};

// The connected displays. Main thread only; handlers run on the main thread.
class Screens {
public:
    virtual ~Screens() = default;
    // The displays in the desktop's order; the first is the main display.
    virtual std::vector<ScreenInfo> screens() const = 0;
    // Calls `handler` when a display is connected, disconnected or rearranged (screen parameters changed).
    virtual std::unique_ptr<Subscription> observeParametersChanged(std::function<void()> handler) = 0;
};

} // namespace dorvo
