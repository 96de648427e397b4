// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/wayland/WaylandBackends.h"

#include "platform/linux/posix/NoHotKeys.h"
#include "platform/linux/qt/Logging.h"
#include "platform/linux/wayland/GnomeHotKeys.h"
#include "platform/linux/wayland/KGlobalAccelHotKeys.h"
#include "platform/linux/wayland/KWinFakeInput.h"
#include "platform/linux/wayland/MutterIdleMonitor.h"
#include "platform/linux/wayland/MutterRemoteDesktop.h"
#include "platform/linux/wayland/PlasmaForegroundApp.h"
#include "platform/linux/wayland/PortalRemoteDesktop.h"
#include "platform/linux/wayland/SwayHotKeys.h"
#include "platform/linux/wayland/WaylandAccessibility.h"
#include "platform/linux/wayland/WaylandConnection.h"
#include "platform/linux/wayland/WaylandIdleNotifier.h"
#include "platform/linux/wayland/WaylandPointerEvents.h"
#include "platform/linux/wayland/WlrForegroundApp.h"
#include "platform/linux/wayland/WlrVirtualPointer.h"

#include <QTimer>
#include <cstdlib>
#include <string_view>

namespace dorvo {

namespace {

// Logs each mechanism of a kind in the order tried: the one used, and why each other one is not.
template <typename Mechanisms, typename Chosen>
void logChoice(const char* kind, const Mechanisms& all, const Chosen* chosen) {
    // With debug logging off, no mechanism is asked for its status here, so the choice costs
    // nothing when nobody reads it.
    if (!lcWayland().isDebugEnabled()) {
        return;
    }
    for (const auto& each : all) {
        MechanismStatus status = each->status();
        if (each.get() == chosen) {
            qCDebug(lcWayland, "%s through %s", kind, status.mechanism.c_str());
        } else if (status.available) {
            qCDebug(lcWayland, "%s: %s is there too; an earlier one is used", kind, status.mechanism.c_str());
        } else {
            qCDebug(lcWayland, "%s: not %s: %s", kind, status.mechanism.c_str(), status.whyNot.c_str());
        }
    }
    // A null `chosen` matches no entry in the loop, so this line is what tells a reader that
    // nothing was picked. The pointer call passes null while the portal is only kept for later.
    if (chosen == nullptr) {
        qCDebug(lcWayland, "%s: no mechanism now", kind);
    }
}

} // namespace

// Either variable is enough by itself: XDG_SESSION_TYPE "x11" with WAYLAND_DISPLAY "wayland-0"
// gives true, and so does "wayland" with WAYLAND_DISPLAY unset. An empty WAYLAND_DISPLAY counts as
// unset.
bool isWaylandSession() {
    const char* type = std::getenv("XDG_SESSION_TYPE");
    const char* display = std::getenv("WAYLAND_DISPLAY");
    return (type != nullptr && std::string_view(type) == "wayland") || (display != nullptr && *display != '\0');
}

// `kwin_` reads `connection_`, which works because the header declares `connection_` first and
// members are initialised in that order. The body then goes by dependency: movers, idle counters,
// app in front, hot keys, and last the objects built from what was chosen.
WaylandBackends::WaylandBackends(QDBusConnection sessionBus, const char* displayName, const char* swaySocket)
    : connection_(std::make_unique<WaylandConnection>(displayName)),
      // The compositor stays what it is for the run: asked once.
      kwin_(connection_->isOpen() && KWinFakeInput::isKWin(*connection_)) {
    // The order of insertion is the order of preference, as the loop below takes the first
    // available entry. Mechanisms that are not chosen stay in the list too, so that
    // pointerMechanisms() can report on them.
    movers_.push_back(std::make_unique<WlrVirtualPointer>(*connection_));
    movers_.push_back(std::make_unique<KWinFakeInput>(*connection_));
    auto mutter = std::make_unique<MutterRemoteDesktop>(sessionBus);
    // The plain pointer is taken before the vector gets ownership. It is used further down to
    // detect GNOME and to see whether this mover was the one chosen.
    auto* mutterMover = mutter.get();
    movers_.push_back(std::move(mutter));
    // Last: it asks the user at every session.
    auto portal = std::make_unique<PortalRemoteDesktop>(sessionBus);
    portal_ = portal.get();
    movers_.push_back(std::move(portal));
    // This choice is made once: `mover_` keeps its value for the life of the object, even if
    // another mechanism becomes available later.
    for (const auto& mover : movers_) {
        if (mover->status().available) {
            mover_ = mover.get();
            break;
        }
    }
    // With nothing else, the portal is the one way that may still come (it may start after Dorvo, on the
    // first call of another app): it is kept, and counts once it offers the pointer.
    if (mover_ == nullptr && sessionBus.isConnected()) {
        // `mover_` may now point to a portal that does not offer the pointer yet, so a non-null
        // `mover_` does not mean that moves are possible. Ask moverPresent() for that. Without a
        // session bus `mover_` stays null.
        mover_ = portal_;
    }

    auto notifier = std::make_unique<WaylandIdleNotifier>(*connection_);
    auto monitor = std::make_unique<MutterIdleMonitor>(sessionBus);
    // GNOME is where its services answer; there no app can tell which window is in front.
    const bool gnome = mutterMover->status().available || monitor->status().available;
    if (kwin_) {
        foreground_ = std::make_unique<PlasmaForegroundApp>(*connection_);
    } else {
        foreground_ = std::make_unique<WlrForegroundApp>(*connection_, gnome);
    }
    // The order decides when both counters are available: with Mutter's mover `idle_` becomes the
    // monitor, with any other mover (or none) it becomes the notifier. The one placed second is
    // used only if the first is unavailable.
    if (mover_ == mutterMover) {
        idleCounters_.push_back(std::move(monitor));
        idleCounters_.push_back(std::move(notifier));
    } else {
        idleCounters_.push_back(std::move(notifier));
        idleCounters_.push_back(std::move(monitor));
    }
    // `idle_` stays null when neither counter is available, so each use of it has to allow for
    // null, as idleStatus() and moveCheck() do.
    for (const auto& counter : idleCounters_) {
        if (counter->status().available) {
            idle_ = counter.get();
            break;
        }
    }

    // X11's key grabs would fire only while an XWayland window has focus.
    swayKeys_ =
        std::make_unique<SwayHotKeys>(swaySocket != nullptr ? std::optional<std::string>(swaySocket) : std::nullopt);
    // The flag is true only on KWin and only when sway's keys are unavailable, which follows the
    // order of preference in the choice of `keys_` below.
    kdeKeys_ = std::make_unique<KGlobalAccelHotKeys>(sessionBus, !swayKeys_->available() && kwin_);
    gnomeKeys_ = std::make_unique<GnomeHotKeys>(gnome);
    noKeys_ = std::make_unique<NoHotKeys>();
    // The casts give the branches one common type, as the classes are otherwise unrelated pointers
    // to the conditional operator. Ending on `noKeys_` keeps `keys_` non-null until destruction,
    // which hotKeys() relies on when it dereferences it.
    keys_ = swayKeys_->available()    ? static_cast<HotKeys*>(swayKeys_.get())
            : kdeKeys_->available()   ? static_cast<HotKeys*>(kdeKeys_.get())
            : gnomeKeys_->available() ? static_cast<HotKeys*>(gnomeKeys_.get())
                                      : static_cast<HotKeys*>(noKeys_.get());

    qCDebug(lcWayland, "a Wayland session: the compositor's pointer and idle time are used, as X11's would reach "
                       "only XWayland's clients");
    // The portal kept for later is no mechanism in use yet.
    logChoice("pointer moves", movers_, moverPresent() ? mover_ : nullptr);
    logChoice("idle time", idleCounters_, idle_);
    if (lcWayland().isDebugEnabled()) {
        MechanismStatus front = foreground_->status();
        qCDebug(lcWayland, "app in front: %s%s", front.available ? "through " : "not known: ",
                front.available ? front.mechanism.c_str() : front.whyNot.c_str());
    }
    if (lcWayland().isDebugEnabled()) {
        for (const MechanismStatus& keys : {swayKeys_->status(), kdeKeys_->status(), gnomeKeys_->status()}) {
            qCDebug(lcWayland, "hot key: %s %s%s", keys.mechanism.c_str(),
                    keys.available ? "used" : "not: ", keys.whyNot.c_str());
        }
    }

    // Built only now because it takes the final `mover_` and `idle_`, either of which may be null.
    // It holds plain pointers, so the two vectors must outlive it.
    pointerEvents_ = std::make_unique<WaylandPointerEvents>(mover_, idle_);
    // The callback asks hasPointerMechanism() at each call, so a portal that starts later is
    // noticed. Capturing `this` holds because the class can be neither copied nor moved.
    accessibility_ = std::make_unique<WaylandAccessibility>(*pointerEvents_, [this] { return hasPointerMechanism(); });

    // Serves as the receiver of the delayed call below: once it is destroyed, Qt drops a
    // connectionLost() that is still waiting in the event loop.
    context_ = std::make_unique<QObject>();
    // The loss may be noticed inside any call on the connection: the news goes out from the main loop.
    connection_->onLost([this] { QTimer::singleShot(0, context_.get(), [this] { connectionLost(); }); });
}

void WaylandBackends::connectionLost() {
    qCDebug(lcWayland, "the Wayland connection is lost: %s; its mechanisms are unavailable from now on",
            connection_->failure().c_str());
    // Null when no mechanism was found at start and there was no session bus to wait for the
    // portal on.
    if (mover_ != nullptr) {
        mover_->tellChanged();
    }
    foreground_->connectionLost();
    // The texts name every mechanism (the idle counter, the app in front), whatever the pointer answers.
    if (pointerChangeHandler_) {
        // Called directly because the pointer's own observers may have nothing to report, for
        // instance when `mover_` is null. It comes after the backends were told, so the handler
        // reads their new status.
        pointerChangeHandler_();
    }
}

// The order matters. Resetting `context_` first cancels a queued connectionLost(), which would
// otherwise run on a destroyed object. `accessibility_` refers to `pointerEvents_`, which was
// given pointers into `idleCounters_` and `movers_`, so each goes before what it uses.
WaylandBackends::~WaylandBackends() {
    context_.reset();
    // The backends go before the connection they use.
    keys_ = nullptr;
    swayKeys_.reset();
    kdeKeys_.reset();
    gnomeKeys_.reset();
    foreground_.reset();
    accessibility_.reset();
    pointerEvents_.reset();
    idleCounters_.clear();
    movers_.clear();
}

PointerEvents& WaylandBackends::pointerEvents() {
    return *pointerEvents_;
}

Accessibility& WaylandBackends::accessibility() {
    return *accessibility_;
}

// A mechanism other than the portal counts simply by having been chosen. Whether it works at this
// moment is told by its status, which pointerStatus() gets through moveStatus().
bool WaylandBackends::moverPresent() const {
    return mover_ != nullptr && (mover_ != portal_ || portal_->offered());
}

// The reasons go from the most specific to the most general: a failed connection explains the
// absence of every compositor mechanism, so it is reported before the KWin case and the general
// text.
MechanismStatus WaylandBackends::pointerStatus() const {
    if (moverPresent()) {
        return pointerEvents_->moveStatus();
    }
    if (!connection_->isOpen()) {
        return MechanismStatus::unavailable(
            "", "Dorvo could not reach the Wayland compositor: " + connection_->failure() + ".");
    }
    // On KWin the one thing that is missing is the grant its desktop entry brings.
    if (kwin_) {
        for (const auto& mover : movers_) {
            if (dynamic_cast<KWinFakeInput*>(mover.get()) != nullptr) {
                return mover->status();
            }
        }
    }
    return MechanismStatus::unavailable(
        "", "This Wayland desktop offers Dorvo no way to move the pointer: no virtual pointer "
            "(wlroots), no fake input (KWin), no GNOME remote desktop service and no remote desktop portal.");
}

bool WaylandBackends::hasPointerMechanism() const {
    return moverPresent();
}

// A counter chosen at start may have become unavailable since, in which case its own reason is
// returned. The general text is only for a session where none was found.
MechanismStatus WaylandBackends::idleStatus() const {
    if (idle_ != nullptr) {
        return idle_->status();
    }
    return MechanismStatus::unavailable("", "This Wayland desktop reports no idle time (no idle notifications and "
                                            "no GNOME idle monitor).");
}

WaylandMoveCheck WaylandBackends::moveCheck() const {
    // Availability is asked again on each call, so a counter that went away with the connection
    // gives None although `idle_` is still set.
    if (idle_ == nullptr || !idle_->status().available) {
        return WaylandMoveCheck::None;
    }
    return idle_->stopsWhileIdleInhibited() ? WaylandMoveCheck::CounterUnlessInhibited : WaylandMoveCheck::Counter;
}

std::vector<MechanismStatus> WaylandBackends::pointerMechanisms() const {
    std::vector<MechanismStatus> all;
    for (const auto& mover : movers_) {
        all.push_back(mover->status());
    }
    return all;
}

ForegroundApp& WaylandBackends::foregroundApp() {
    return *foreground_;
}

MechanismStatus WaylandBackends::frontmostStatus() const {
    return foreground_->status();
}

HotKeys& WaylandBackends::hotKeys() {
    return *keys_;
}

// The comparisons convert each pointer to its HotKeys base, the type stored in `keys_`. If none
// matches, `keys_` is `noKeys_` and the general reason is given.
MechanismStatus WaylandBackends::hotKeyStatus() const {
    if (keys_ == swayKeys_.get()) {
        return swayKeys_->status();
    }
    if (keys_ == kdeKeys_.get()) {
        return kdeKeys_->status();
    }
    if (keys_ == gnomeKeys_.get()) {
        return gnomeKeys_->status();
    }
    return MechanismStatus::unavailable("", "This Wayland desktop lets no app listen for a key everywhere: no sway "
                                            "IPC, no KDE global shortcut service and no GNOME keyboard settings.");
}

// All three are asked, whichever is in use, because the constructor creates every one of them.
bool WaylandBackends::hotKeysIdleForTesting() const {
    return swayKeys_->idle() && kdeKeys_->idle() && gnomeKeys_->idle();
}

bool WaylandBackends::takeHotKeyAction() {
    if (keys_ != gnomeKeys_.get()) {
        return false;
    }
    gnomeKeys_->takePress();
    return true;
}

// False while the portal is merely kept for later: it must be the chosen mover and offer the
// pointer.
bool WaylandBackends::pointerAsksConsent() const {
    return moverPresent() && mover_ == portal_;
}

bool WaylandBackends::pointerKeepsConsent() const {
    return pointerAsksConsent() && portal_->keepsAnswer();
}

bool WaylandBackends::pointerHeldBack() const {
    return pointerEvents_->moverHeldBack();
}

void WaylandBackends::onPointerChange(std::function<void()> handler) {
    // The copy must be made before the next line moves `handler` away. This copy serves
    // connectionLost(), the moved one the subscription. A second call replaces both.
    pointerChangeHandler_ = handler;
    pointerChange_ = pointerEvents_->observeChanges(std::move(handler));
}

bool WaylandBackends::sharingIndicatorShown() const {
    // The cast gives null for a null `mover_` as well as for any other mechanism, so both cases
    // answer false.
    auto* mutter = dynamic_cast<MutterRemoteDesktop*>(mover_);
    return mutter != nullptr && mutter->sessionRunning();
}

} // namespace dorvo
