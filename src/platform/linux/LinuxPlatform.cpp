// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/LinuxPlatform.h"

#include "platform/linux/LinuxPlatformTexts.h"
#include "platform/linux/WaylandWorkspace.h"
#include "platform/linux/dbus/DBusNotifications.h"
#include "platform/linux/dbus/DesktopInhibitor.h"
#include "platform/linux/dbus/LogindConsoleSession.h"
#include "platform/linux/dbus/LogindSystemEvents.h"
#include "platform/linux/dbus/PortalMotionPreference.h"
#include "platform/linux/dbus/UPowerSources.h"
#include "platform/linux/posix/AppIdentity.h"
#include "platform/linux/posix/DesktopEntries.h"
#include "platform/linux/posix/JsonFileDefaults.h"
#include "platform/linux/qt/DesktopWorkspace.h"
#include "platform/linux/qt/FileChangeWatch.h"
#include "platform/linux/qt/MountinfoVolumes.h"
#include "platform/linux/qt/QtLocaleFormat.h"
#include "platform/linux/qt/QtRunLoop.h"
#include "platform/linux/qt/QtScreens.h"
#include "platform/linux/qt/XdgAutostartLoginItems.h"
#include "platform/linux/wayland/WaylandBackends.h"
#include "platform/linux/x11/RandrMonitors.h"
#include "platform/linux/x11/X11Backends.h"
#include "platform/linux/x11/X11Connection.h"
#include "platform/linux/x11/X11ScreenSaverWatch.h"
#include "platform/linux/x11/X11ServerLoss.h"
#include "platform/linux/x11/X11WindowList.h"

#include <QGuiApplication>

namespace dorvo {

struct LinuxPlatform::Backends {
    Backends(Clock& clock, UserInterface& ui)
        : clock(clock), session(QDBusConnection::sessionBus()), system(QDBusConnection::systemBus()),
          // A run of changes becomes one save of the settings file, a second after the last of them.
          defaults(JsonFileDefaults::defaultPath(), &runLoop),
          // A settings file that could not be read or saved is tried again as soon as it or its folder changes
          // (its mode fixed, a network mount back), not only at the next of the store's growing pauses.
          settingsWatch(defaults.filePath(), [this] { defaults.tryAgain(); }),
          // Without the display server nothing more can be done: what is unsaved is saved and the program ends
          // (XWayland beside a compositor excepted).
          serverLoss([this] { defaults.flush(); },
                     isWaylandSession() && QGuiApplication::platformName() != QLatin1String("xcb")),
          // XWayland's windows on a Wayland session: their apps run, though the app in front is the compositor's.
          workspace(std::make_unique<X11WindowList>(nullptr), xdgApplicationFolders()),
          screens(std::make_unique<RandrMonitors>(nullptr)), powerSources(system), powerManagement(session, system),
          wayland(isWaylandSession() ? std::make_unique<WaylandBackends>(session) : nullptr),
          waylandWorkspace(wayland ? std::make_unique<WaylandWorkspace>(workspace, &wayland->foregroundApp())
                                   : nullptr),
          x11(wayland ? nullptr : std::make_unique<X11Backends>(nullptr)),
          notifications(session, QString::fromUtf8(kAppId.data(), static_cast<int>(kAppId.size()))),
          loginItems(XdgAutostartLoginItems::defaultConfigHome(), std::string(kAppId),
                     XdgAutostartLoginItems::launchCommand()),
          screenSaver(display.isOpen() ? std::make_unique<X11ScreenSaverWatch>(QByteArray()) : nullptr),
          consoleSession(system, screenSaver.get()), systemEvents(system, session, screenSaver.get()),
          motionPreference(session),
          texts(linuxPlatformTexts(XdgAutostartLoginItems::defaultConfigHome() / "autostart",
                                   xdgApplicationFolders().empty() ? std::filesystem::path("/usr/share/applications")
                                                                   : xdgApplicationFolders().back())),
          userInterface(ui) {
        settingsState = defaults.observeState([this] { followSettingsFile(); });
        followSettingsFile();
        if (wayland) {
            useWaylandTexts();
            // The portal's dialog is answered while Dorvo runs: the texts follow.
            wayland->onPointerChange([this] { useWaylandTexts(); });
        }
    }

    // The file is watched only while the store has a read or a save to try again.
    void followSettingsFile() {
        const bool owed = !defaults.loaded() || !defaults.saveProblem().empty();
        if (owed && !settingsWatch.started()) {
            settingsWatch.start();
        } else if (!owed && settingsWatch.started()) {
            settingsWatch.stop();
        }
    }

    void useWaylandTexts() {
        const MechanismStatus pointer = wayland->pointerStatus();
        if (!wayland->pointerHeldBack()) {
            useWaylandPointerTexts(texts, pointer.mechanism, pointer.available, pointer.whyNot, wayland->moveCheck(),
                                   wayland->pointerKeepsConsent());
        }
        useWaylandSessionTexts(texts, wayland->hasPointerMechanism() && !wayland->pointerHeldBack(), pointer,
                               wayland->idleStatus(), wayland->frontmostStatus());
    }

    // On a Wayland session the pointer, its permission and the hot key are the Wayland ones: X11's would
    // answer only for XWayland's clients.
    PointerEvents& pointer() { return wayland ? wayland->pointerEvents() : x11->pointerEvents(); }
    Accessibility& permission() { return wayland ? wayland->accessibility() : x11->accessibility(); }
    HotKeys& keys() { return wayland ? wayland->hotKeys() : x11->hotKeys(); }
    Workspace& apps() { return waylandWorkspace ? static_cast<Workspace&>(*waylandWorkspace) : workspace; }

    Clock& clock;
    // The X display the session backends are told about (they open their own connections to it); closed
    // last. Its events (the server sends some to every client) are read and dropped.
    X11Connection display{nullptr};
    QDBusConnection session;
    QDBusConnection system;
    QtRunLoop runLoop;
    JsonFileDefaults defaults;
    FileChangeWatch settingsWatch;
    std::unique_ptr<Subscription> settingsState;
    X11ServerLoss serverLoss;
    QtLocaleFormat localeFormat;
    DesktopWorkspace workspace;
    QtScreens screens;
    MountinfoVolumes volumes;
    UPowerSources powerSources;
    DesktopInhibitor powerManagement;
    // One of the two sets, as the session is.
    std::unique_ptr<WaylandBackends> wayland;
    std::unique_ptr<WaylandWorkspace> waylandWorkspace;
    std::unique_ptr<X11Backends> x11;
    DBusNotifications notifications;
    XdgAutostartLoginItems loginItems;
    // The X server's screen saver, for the logind backends (null without an X server).
    std::unique_ptr<X11ScreenSaverWatch> screenSaver;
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
