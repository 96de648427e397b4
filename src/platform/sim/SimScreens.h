// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Screens.h"
#include "platform/Subscription.h"

namespace dorvo {

// Scripted displays. Starts with one built-in display, id 1, "Built-in Display", at (0, 0) sized 1440 × 900.
// Every change notifies the screen-parameter observers at once.
class SimScreens : public Screens {
public:
    SimScreens();

    std::vector<ScreenInfo> screens() const override { return screens_; }
    std::unique_ptr<Subscription> observeParametersChanged(std::function<void()> handler) override {
        return observers_.subscribe(std::move(handler));
    }

    void setScreens(std::vector<ScreenInfo> screens);
    // Connects a display at the end of the list.
    void connect(ScreenInfo screen);
    // Disconnects every display with this id.
    void disconnect(std::uint32_t id);
    int observerCount() const { return static_cast<int>(observers_.count()); }

    // An external display right of the built-in one: id 2, "HDMI-1", at (1440, 0) sized 1920 × 1080.
    static ScreenInfo externalDisplay();
    static ScreenInfo builtInDisplay();

private:
    std::vector<ScreenInfo> screens_;
    Observers<> observers_;
};

} // namespace dorvo
