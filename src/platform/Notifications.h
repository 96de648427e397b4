// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <string>

namespace dorvo {

// The desktop's user notifications.
class Notifications {
public:
    virtual ~Notifications() = default;
    // Asks for permission to show alerts with sound. `completion` gets whether permission is granted and
    // whether an error occurred; it may run later and on any thread, so it must touch no main-thread state.
    virtual void requestAuthorization(std::function<void(bool granted, bool error)> completion) = 0;
    // Shows a notification at once; a request with the same identifier replaces the earlier one. The outcome
    // is not reported. May be called from any thread.
    virtual void post(const std::string& identifier, const std::string& title, const std::string& body) = 0;
};

} // namespace dorvo
