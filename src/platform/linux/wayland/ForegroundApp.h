// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/linux/wayland/MechanismStatus.h"

#include <functional>
#include <optional>
#include <string>

namespace dorvo {

// Which app is in front on a Wayland session, as the compositor tells it. X11's active window would know
// only XWayland's apps. Main thread only; the change handler runs on the event loop.
class ForegroundApp {
public:
    virtual ~ForegroundApp() = default;
    // Whether the compositor tells, through which mechanism, or why not.
    virtual MechanismStatus status() const = 0;
    // The app_id of the window in front; absent when none is, or when it cannot be known.
    virtual std::optional<std::string> frontmostAppId() const = 0;
    // Runs `handler` whenever the app in front changes.
    void onChange(std::function<void()> handler) { onChange_ = std::move(handler); }
    // The compositor connection was lost: the app in front is unknown from now on, and the handler runs. From the
    // main loop only.
    void connectionLost() { reportChange(); }

protected:
    // Runs the change handler when the app in front is no longer `before`.
    void reportIfChanged(const std::optional<std::string>& before) {
        if (frontmostAppId() != before && onChange_) {
            onChange_();
        }
    }
    void reportChange() {
        if (onChange_) {
            onChange_();
        }
    }

private:
    std::function<void()> onChange_;
};

} // namespace dorvo
