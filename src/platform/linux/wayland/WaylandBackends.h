// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/DisplayGeometry.h"
#include "platform/Subscription.h"
#include "platform/linux/wayland/MechanismStatus.h"

#include <QDBusConnection>
#include <QObject>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace dorvo {

class Accessibility;
class HotKeys;
class IdleCounter;
class GnomeHotKeys;
class KGlobalAccelHotKeys;
class NoHotKeys;
class PointerEvents;
class PointerMechanism;
class PortalRemoteDesktop;
class SwayHotKeys;
class WaylandAccessibility;
class WaylandConnection;
class WaylandPointerEvents;
class ForegroundApp;

// Whether this process runs in a Wayland session (XDG_SESSION_TYPE is "wayland" or WAYLAND_DISPLAY is set).
// There the X11 mechanisms reach only XWayland's clients and must not answer for the session.
bool isWaylandSession();

// The backends of a Wayland session, each mechanism chosen live at start, in order of preference:
// - pointer: zwlr_virtual_pointer_manager_v1 (wlroots), org_kde_kwin_fake_input (KWin),
//   org.gnome.Mutter.RemoteDesktop (GNOME), the desktop portal's remote desktop (anywhere it runs; it asks
//   the user);
// - idle: GNOME's idle monitor with GNOME's pointer, else idle notifications (org_kde_kwin_idle,
//   ext_idle_notifier_v1), else GNOME's idle monitor;
// - the app in front: zwlr_foreign_toplevel_manager_v1 (wlroots), org_kde_plasma_window_management (KWin);
//   none on GNOME;
// - the hot key: sway's IPC, else KDE's global shortcuts (on KWin), else a custom shortcut in GNOME's keyboard
//   settings (once the user agrees); none elsewhere (weston has none).
// Main thread only.
class WaylandBackends {
public:
    // `sessionBus` is where GNOME's and KDE's services live; `displayName` is the compositor (nullptr:
    // $WAYLAND_DISPLAY); `swaySocket` is sway's IPC socket (nullptr: $SWAYSOCK; empty: none).
    explicit WaylandBackends(QDBusConnection sessionBus, const char* displayName = nullptr,
                             const char* swaySocket = nullptr);
    ~WaylandBackends();
    WaylandBackends(const WaylandBackends&) = delete;
    WaylandBackends& operator=(const WaylandBackends&) = delete;

    PointerEvents& pointerEvents();
    Accessibility& accessibility();

    // The pointer: the mechanism that moves it, or why nothing can (checked live).
    MechanismStatus pointerStatus() const;
    // Whether the session offers a way to move the pointer now (one that asks the user counts, whatever the
    // answer). False on a compositor with none of the mechanisms, on KWin without the installed desktop entry
    // that grants its fake input (as nothing the user can answer in Dorvo grants it), and while the portal,
    // the only one left, is not running (it turns true when the portal starts).
    bool hasPointerMechanism() const;
    // The idle counter that serves every kind of input.
    MechanismStatus idleStatus() const;
    // How moves are checked on that counter.
    WaylandMoveCheck moveCheck() const;
    // Every pointer mechanism tried, in order, with its answer.
    std::vector<MechanismStatus> pointerMechanisms() const;
    // The app in front, as the compositor tells it (see its status).
    ForegroundApp& foregroundApp();
    MechanismStatus frontmostStatus() const;
    // The system-wide hot keys, and the mechanism behind them or why there is none.
    HotKeys& hotKeys();
    MechanismStatus hotKeyStatus() const;
    // Whether the hot keys' service has answered everything asked of it so far.
    bool hotKeysIdleForTesting() const;
    // A press that GNOME's custom shortcut delivered (through the single-instance service); false where the hot
    // key is not GNOME's.
    bool takeHotKeyAction();
    // Whether GNOME's remote desktop session runs now (GNOME Shell shows its sharing indicator meanwhile).
    bool sharingIndicatorShown() const;
    // Whether the pointer moves through the desktop portal, which asks the user in a dialog of its own.
    bool pointerAsksConsent() const;
    // Whether the portal keeps the user's answer for the next sessions (its version 2 and later).
    bool pointerKeepsConsent() const;
    // Whether the pointer's mechanism is there but held back by the user's answer now (see PointerMechanism).
    bool pointerHeldBack() const;
    // Called from the main loop whenever the pointer's status changed without a call to this (the user
    // answered the portal's dialog, the desktop ended its session, a move turned out ignored). Before the
    // accessibility's own observers that subscribe later, so that the texts are new when they read them.
    void onPointerChange(std::function<void()> handler);
    // The compositor connection the backends share (a test ends it to see them follow).
    WaylandConnection& connectionForTesting() { return *connection_; }

private:
    // Whether the chosen mechanism is there now (the portal counts once it offers the pointer).
    bool moverPresent() const;
    // The compositor connection was lost: every backend on it answers "unavailable" from now on, and the
    // observers hear of it at once.
    void connectionLost();
    std::unique_ptr<QObject> context_;
    std::function<void()> pointerChangeHandler_;
    std::unique_ptr<WaylandConnection> connection_;
    bool kwin_;
    std::vector<std::unique_ptr<PointerMechanism>> movers_;
    PointerMechanism* mover_ = nullptr;
    PortalRemoteDesktop* portal_ = nullptr;
    std::vector<std::unique_ptr<IdleCounter>> idleCounters_;
    IdleCounter* idle_ = nullptr;
    std::unique_ptr<WaylandPointerEvents> pointerEvents_;
    std::unique_ptr<WaylandAccessibility> accessibility_;
    std::unique_ptr<Subscription> pointerChange_;
    std::unique_ptr<ForegroundApp> foreground_;
    std::unique_ptr<SwayHotKeys> swayKeys_;
    std::unique_ptr<KGlobalAccelHotKeys> kdeKeys_;
    std::unique_ptr<GnomeHotKeys> gnomeKeys_;
    std::unique_ptr<NoHotKeys> noKeys_;
    HotKeys* keys_ = nullptr;
};

} // namespace dorvo
