// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Notifications.h"

#include <vector>

namespace dorvo {

// A recording notification service. Authorisation is answered at once (granted at first); posted notifications
// are kept in order.
class SimNotifications : public Notifications {
public:
    struct Posted {
        std::string identifier;
        std::string title;
        std::string body;
    };

    void requestAuthorization(std::function<void(bool granted, bool error)> completion) override {
        ++authorizationRequests_;
        if (completion) {
            completion(granted_, error_);
        }
    }
    void post(const std::string& identifier, const std::string& title, const std::string& body) override {
        posted_.push_back(Posted{identifier, title, body});
    }

    void setGranted(bool granted) { granted_ = granted; }
    // The authorisation answer reports an error (whatever `granted` says).
    void setAuthorizationError(bool error) { error_ = error; }
    const std::vector<Posted>& posted() const { return posted_; }
    int authorizationRequests() const { return authorizationRequests_; }

private:
    bool granted_ = true;
    bool error_ = false;
    int authorizationRequests_ = 0;
    std::vector<Posted> posted_;
};

} // namespace dorvo
