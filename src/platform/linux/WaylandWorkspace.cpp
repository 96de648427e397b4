// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/WaylandWorkspace.h"

#include "platform/linux/qt/DesktopWorkspace.h"
#include "platform/linux/wayland/ForegroundApp.h"

namespace dorvo {

WaylandWorkspace::WaylandWorkspace(DesktopWorkspace& desktop, ForegroundApp* front) : desktop_(desktop), front_(front) {
    if (front_ != nullptr) {
        // Held weakly, so the callback does not keep the handler list alive once this object is
        // gone.
        std::weak_ptr<Activations> weak = activations_;
        front_->onChange([weak] {
            auto activations = weak.lock();
            if (!activations) {
                return;
            }
            // A handler may end its own or another observation: run a copy.
            auto handlers = activations->handlers;
            for (const auto& [id, handler] : handlers) {
                // The copy can still hold a handler that an earlier one just removed: if handler 0
                // ends subscription 1, id 1 is missing from the live map and is skipped. A handler
                // added during the run is not in the copy and waits for the next change.
                if (activations->handlers.contains(id)) {
                    handler();
                }
            }
        });
    }
}

WaylandWorkspace::~WaylandWorkspace() {
    if (front_ != nullptr) {
        // front_ outlives this object, so the constructor's callback is given up by handing over
        // an empty function.
        front_->onChange({});
    }
}

std::vector<RunningApp> WaylandWorkspace::runningApplications() const {
    return desktop_.runningApplications();
}

std::optional<RunningApp> WaylandWorkspace::frontmostApplication() const {
    if (front_ == nullptr) {
        return std::nullopt;
    }
    std::optional<std::string> appId = front_->frontmostAppId();
    if (!appId) {
        return std::nullopt;
    }
    // The compositor supplies only an app id; the desktop turns it into an application.
    return desktop_.appOfWaylandAppId(*appId);
}

std::unique_ptr<Subscription> WaylandWorkspace::observeRunningApplications(std::function<void()> handler) {
    return desktop_.observeRunningApplications(std::move(handler));
}

std::unique_ptr<Subscription> WaylandWorkspace::observe(WorkspaceEvent event, std::function<void()> handler) {
    // Activations are kept here even when front_ is null: the caller still gets a subscription,
    // but its handler is not called.
    if (event != WorkspaceEvent::DidActivateApplication) {
        return desktop_.observe(event, std::move(handler));
    }
    // Ids are not reused after a removal, so ending an old subscription cannot remove a newer
    // handler. The map also runs handlers in the order they were added.
    int id = activations_->next++;
    activations_->handlers.emplace(id, std::move(handler));
    std::weak_ptr<Activations> weak = activations_;
    return std::make_unique<CallbackSubscription>([weak, id] {
        // A subscription that outlives this object finds the list gone and does nothing.
        if (auto activations = weak.lock()) {
            activations->handlers.erase(id);
        }
    });
}

std::optional<std::string> WaylandWorkspace::applicationPath(std::string_view bundleID) const {
    return desktop_.applicationPath(bundleID);
}

std::optional<AppBundle> WaylandWorkspace::bundleAt(std::string_view path) const {
    return desktop_.bundleAt(path);
}

std::optional<std::string> WaylandWorkspace::applicationPathNamed(const std::vector<std::string>& names) const {
    return desktop_.applicationPathNamed(names);
}

std::optional<std::string> WaylandWorkspace::applicationName(std::string_view path) const {
    return desktop_.applicationName(path);
}

bool WaylandWorkspace::openURL(std::string_view url) {
    return desktop_.openURL(url);
}

bool WaylandWorkspace::openApplication(std::string_view path) {
    return desktop_.openApplication(path);
}

} // namespace dorvo
