// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/linux/wayland/ForegroundApp.h"

#include <memory>
#include <vector>

struct org_kde_plasma_window_management;

namespace dorvo {

class WaylandConnection;

// The app in front on KWin, from org_kde_plasma_window_management: the app_id of the window whose state has
// the "active" flag. KWin offers the protocol only to the program its installed desktop entry names by absolute
// path, with X-KDE-Wayland-Interfaces listing org_kde_plasma_window_management (as for fake input); the status
// says so when it is withheld.
class PlasmaForegroundApp : public ForegroundApp {
public:
    static constexpr const char* kMechanism = "org_kde_plasma_window_management";

    // Uses `connection`, which must outlive this object.
    explicit PlasmaForegroundApp(WaylandConnection& connection);
    ~PlasmaForegroundApp() override;
    PlasmaForegroundApp(const PlasmaForegroundApp&) = delete;
    PlasmaForegroundApp& operator=(const PlasmaForegroundApp&) = delete;

    MechanismStatus status() const override;
    std::optional<std::string> frontmostAppId() const override;

    struct Window;
    // Called by the protocol listeners.
    void windowMapped(std::unique_ptr<Window> window);
    void windowChanged(Window& window, const std::optional<std::string>& before);
    void windowUnmapped(Window& window);

private:
    WaylandConnection& connection_;
    org_kde_plasma_window_management* manager_ = nullptr;
    std::vector<std::unique_ptr<Window>> windows_;
};

} // namespace dorvo
