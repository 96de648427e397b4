// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/linux/wayland/ForegroundApp.h"

#include <memory>
#include <vector>

struct zwlr_foreign_toplevel_manager_v1;

namespace dorvo {

class WaylandConnection;

// The app in front on a wlroots compositor (sway and others), from zwlr_foreign_toplevel_manager_v1: the
// app_id of the toplevel whose last complete state (up to "done") says "activated". KWin and GNOME do not
// offer the protocol (KWin has PlasmaForegroundApp); GNOME has no way at all without a Shell extension, which
// the status says.
class WlrForegroundApp : public ForegroundApp {
public:
    static constexpr const char* kMechanism = "zwlr_foreign_toplevel_manager_v1";

    // Uses `connection`, which must outlive this object; `gnome` tells that the session is GNOME's (for the
    // reason when nothing answers).
    explicit WlrForegroundApp(WaylandConnection& connection, bool gnome = false);
    ~WlrForegroundApp();
    WlrForegroundApp(const WlrForegroundApp&) = delete;
    WlrForegroundApp& operator=(const WlrForegroundApp&) = delete;

    MechanismStatus status() const override;
    std::optional<std::string> frontmostAppId() const override;

    struct Toplevel;
    // Called by the protocol listeners.
    void toplevelAdded(std::unique_ptr<Toplevel> toplevel);
    void toplevelDone(Toplevel& toplevel);
    void toplevelClosed(Toplevel& toplevel);
    void managerFinished();

private:
    WaylandConnection& connection_;
    bool gnome_;
    zwlr_foreign_toplevel_manager_v1* manager_ = nullptr;
    std::vector<std::unique_ptr<Toplevel>> toplevels_;
};

} // namespace dorvo
