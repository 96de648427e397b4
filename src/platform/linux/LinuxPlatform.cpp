#include "platform/linux/LinuxPlatform.h"

#include "platform/linux/AppIdentity.h"
#include "platform/linux/DBusNotifications.h"
#include "platform/linux/DesktopEntries.h"
#include "platform/linux/DesktopInhibitor.h"
#include "platform/linux/DesktopWorkspace.h"
#include "platform/linux/JsonFileDefaults.h"
#include "platform/linux/LinuxPlatformTexts.h"
#include "platform/linux/LogindConsoleSession.h"
#include "platform/linux/LogindSystemEvents.h"
#include "platform/linux/MountinfoVolumes.h"
#include "platform/linux/PortalMotionPreference.h"
#include "platform/linux/QtLocaleFormat.h"
#include "platform/linux/QtRunLoop.h"
#include "platform/linux/QtScreens.h"
#include "platform/linux/UPowerSources.h"
#include "platform/linux/WaylandWorkspace.h"
#include "platform/linux/X11Connection.h"
#include "platform/linux/X11HotKeys.h"
#include "platform/linux/X11PointerEvents.h"
#include "platform/linux/X11ServerLoss.h"
#include "platform/linux/XTestAccessibility.h"
#include "platform/linux/XdgAutostartLoginItems.h"
#include "platform/linux/wayland/WaylandBackends.h"

namespace dorvo {

struct LinuxPlatform::Backends {
    Backends(Clock& clock, UserInterface& ui)
        : clock(clock), session(QDBusConnection::sessionBus()), system(QDBusConnection::systemBus()),
          // A run of changes becomes one save of the settings file, a second after the last of them.
          defaults(JsonFileDefaults::defaultPath(), &runLoop),
          // Without the X server nothing more can be done: what is unsaved is saved and the program ends.
          serverLoss([this] { defaults.flush(); }), workspace(nullptr, xdgApplicationFolders()), powerSources(system),
          powerManagement(session, system),
          wayland(isWaylandSession() ? std::make_unique<WaylandBackends>(session, [this] { return mainDisplay(); })
                                     : nullptr),
          waylandWorkspace(wayland ? std::make_unique<WaylandWorkspace>(workspace, &wayland->foregroundApp())
                                   : nullptr),
          pointerEvents(wayland ? nullptr : std::make_unique<X11PointerEvents>(nullptr)),
          accessibility(wayland ? nullptr : std::make_unique<XTestAccessibility>(nullptr)), hotKeys(nullptr),
          notifications(session, QString::fromUtf8(kAppId.data(), static_cast<int>(kAppId.size()))),
          loginItems(XdgAutostartLoginItems::defaultConfigHome(), std::string(kAppId),
                     XdgAutostartLoginItems::launchCommand()),
          consoleSession(system, display.display()), systemEvents(system, session, display.display()),
          motionPreference(session),
          texts(linuxPlatformTexts(XdgAutostartLoginItems::defaultConfigHome() / "autostart",
                                   xdgApplicationFolders().empty() ? std::filesystem::path("/usr/share/applications")
                                                                   : xdgApplicationFolders().back())),
          userInterface(ui) {
        if (wayland) {
            useWaylandTexts();
            // The portal's dialog is answered while Dorvo runs: the texts follow.
            wayland->onPointerChange([this] { useWaylandTexts(); });
        }
    }

    void useWaylandTexts() {
        const MechanismStatus pointer = wayland->pointerStatus();
        if (!wayland->pointerHeldBack()) {
            useWaylandPointerTexts(texts, pointer.mechanism, pointer.available, pointer.whyNot);
        }
        useWaylandSessionTexts(texts, wayland->hasPointerMechanism() && !wayland->pointerHeldBack(), pointer,
                               wayland->idleStatus(), wayland->frontmostStatus());
    }

    // The main display's rectangle, where the pointer starts on a Wayland session (it cannot be read there).
    std::optional<DisplayRect> mainDisplay() const {
        std::vector<ScreenInfo> all = screens.screens();
        return all.empty() ? std::nullopt : std::optional(all.front().bounds);
    }
    PointerEvents& pointer() { return wayland ? wayland->pointerEvents() : *pointerEvents; }
    Accessibility& permission() { return wayland ? wayland->accessibility() : *accessibility; }
    // X11's key grabs would answer only for XWayland's clients.
    HotKeys& keys() { return wayland ? wayland->hotKeys() : hotKeys; }
    Workspace& apps() { return waylandWorkspace ? static_cast<Workspace&>(*waylandWorkspace) : workspace; }

    Clock& clock;
    // The X display the session backends are told about (they open their own connections to it); closed
    // last. Its events (the server sends some to every client) are read and dropped.
    X11Connection display{nullptr};
    QDBusConnection session;
    QDBusConnection system;
    QtRunLoop runLoop;
    JsonFileDefaults defaults;
    X11ServerLoss serverLoss;
    QtLocaleFormat localeFormat;
    DesktopWorkspace workspace;
    QtScreens screens;
    MountinfoVolumes volumes;
    UPowerSources powerSources;
    DesktopInhibitor powerManagement;
    // On a Wayland session the pointer and its permission are the Wayland ones: X11's would only reach
    // XWayland's clients.
    std::unique_ptr<WaylandBackends> wayland;
    std::unique_ptr<WaylandWorkspace> waylandWorkspace;
    std::unique_ptr<X11PointerEvents> pointerEvents;
    std::unique_ptr<XTestAccessibility> accessibility;
    X11HotKeys hotKeys;
    DBusNotifications notifications;
    XdgAutostartLoginItems loginItems;
    LogindConsoleSession consoleSession;
    LogindSystemEvents systemEvents;
    PortalMotionPreference motionPreference;
    PlatformTexts texts;
    UserInterface& userInterface;
};

LinuxPlatform::LinuxPlatform(Clock& clock, UserInterface& userInterface)
    : backends_(std::make_unique<Backends>(clock, userInterface)) {
    Backends& b = *backends_;
    platform_ = std::make_unique<Platform>(Platform{
        .clock = b.clock,
        .runLoop = b.runLoop,
        .defaults = b.defaults,
        .localeFormat = b.localeFormat,
        .motionPreference = b.motionPreference,
        .workspace = b.apps(),
        .screens = b.screens,
        .volumes = b.volumes,
        .powerSources = b.powerSources,
        .powerManagement = b.powerManagement,
        .pointerEvents = b.pointer(),
        .accessibility = b.permission(),
        .hotKeys = b.keys(),
        .notifications = b.notifications,
        .loginItems = b.loginItems,
        .consoleSession = b.consoleSession,
        .systemEvents = b.systemEvents,
        .userInterface = b.userInterface,
        .texts = b.texts,
    });
}

LinuxPlatform::~LinuxPlatform() = default;

RunLoop& LinuxPlatform::runLoop() {
    return backends_->runLoop;
}
DesktopWorkspace& LinuxPlatform::workspace() {
    return backends_->workspace;
}

bool LinuxPlatform::takeHotKeyAction() {
    return backends_->wayland && backends_->wayland->takeHotKeyAction();
}

} // namespace dorvo
