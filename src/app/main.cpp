// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ArgumentCheck.h"
#include "app/RunDorvo.h"
#include "engine/AppDelegate.h"
#include "menubar/DorvoPanel.h"
#include "menubar/DorvoTrayMenu.h"
#include "menubar/QtUserInterface.h"
#include "menubar/SingleInstance.h"
#include "platform/linux/LinuxPlatform.h"
#include "platform/linux/posix/DesktopEntries.h"
#include "platform/linux/posix/PosixClock.h"
#include "platform/linux/qt/DesktopWorkspace.h"
#include "platform/linux/qt/UnixSignalWatcher.h"
#include "platform/linux/wayland/GnomeHotKeys.h"
#include "platform/linux/wayland/WaylandBackends.h"
#include "windows/DorvoSettings.h"
#include "windows/DorvoTypography.h"

#include <QApplication>
#include <QDBusConnection>
#include <csignal>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

bool isSet(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

// The toolkit's platform, unless the user chose one. On a Wayland session Dorvo's windows are the compositor's
// own clients when Qt's Wayland plugin is there, and XWayland's otherwise: Qt's X11 platform ends the process
// when its X server goes, and XWayland may go (or never come) while the session lives. Qt takes the first of
// the list that connects. Elsewhere: X11.
void choosePlatform(bool waylandSession) {
    if (std::getenv("QT_QPA_PLATFORM") != nullptr) {
        return;
    }
    setenv("QT_QPA_PLATFORM", waylandSession ? "wayland;xcb" : "xcb", 1);
}

std::vector<dorvo::ApplicationChoice> applicationChoices(dorvo::DesktopWorkspace& workspace) {
    std::vector<dorvo::ApplicationChoice> choices;
    for (const dorvo::InstalledApp& app : workspace.installedApplications()) {
        if (app.noDisplay || app.hidden) {
            continue;
        }
        choices.push_back({.name = QString::fromStdString(app.name),
                           .icon = QString::fromStdString(app.icon),
                           .entryPath = QString::fromStdString(app.path.string())});
    }
    return choices;
}

} // namespace

int main(int argc, char** argv) {
#ifdef __GLIBC__
    // Dorvo's few threads (Qt's X reader, D-Bus) need no allocator arena each: they allocate little, and every
    // arena keeps freed pages of its own.
    mallopt(M_ARENA_MAX, 2);
#endif
    std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    if (!dorvo::acceptsArguments(arguments)) {
        std::fwrite(dorvo::kRejectedArgumentsMessage.data(), 1, dorvo::kRejectedArgumentsMessage.size(), stderr);
        return dorvo::kRejectedArgumentsStatus;
    }
    const bool waylandSession = dorvo::isWaylandSession();
    if (!isSet("DISPLAY") && !(waylandSession && isSet("WAYLAND_DISPLAY"))) {
        std::fputs("Dorvo needs an X11 desktop session (DISPLAY is not set).\n", stderr);
        return 1;
    }
    choosePlatform(waylandSession);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Dorvo"));
    QApplication::setDesktopFileName(QStringLiteral("app.dorvo.Dorvo"));

    // One Dorvo per session: a second launch brings the running one's panel up and ends; a launch while the
    // previous one is quitting waits for it to go.
    dorvo::SingleInstance instance;
    dorvo::QtUserInterface* shownUi = nullptr;
    if (!instance.claim(QDBusConnection::sessionBus(), [&shownUi] {
            if (shownUi != nullptr) {
                shownUi->bringUpPanel();
            }
        })) {
        if (instance.otherNotAnswering()) {
            std::fputs("Dorvo: another Dorvo is running in this session and does not answer; not starting a "
                       "second one.\n",
                       stderr);
            return 1;
        }
        if (!instance.busMissing()) {
            return 0;
        }
        std::fputs("Dorvo: no session bus; running without the one-instance check.\n", stderr);
    }

    dorvo::PosixClock clock;
    dorvo::QtUserInterface ui(app, clock);
    shownUi = &ui;
    dorvo::LinuxPlatform desktop(clock, ui);
    // The application's actions: GNOME's custom shortcut for the hot key reaches Dorvo as "hot-key"; the others
    // are the panel's controls, for scripts and the desktop's key bindings.
    static_assert(std::string_view(dorvo::GnomeHotKeys::kAction) == dorvo::applicationActions::kHotKey);
    std::weak_ptr<dorvo::AppDelegate> actionTarget;
    instance.onAction([&desktop, &actionTarget](const dorvo::ApplicationAction& action) {
        if (!action.control) {
            return desktop.takeHotKeyAction();
        }
        auto controller = actionTarget.lock();
        return controller && controller->scriptedControl(*action.control, action.minutes);
    });
    ui.setApplicationChoices([&desktop] { return applicationChoices(desktop.workspace()); });
    // SIGTERM, SIGINT and SIGHUP end Dorvo the normal way: timers stopped, the inhibitor released.
    dorvo::UnixSignalWatcher endSignals({SIGTERM, SIGINT, SIGHUP}, [&ui](int) { ui.terminate(); });

    int status = dorvo::runDorvo(desktop.platform(), [&ui, &actionTarget](
                                                         const std::shared_ptr<dorvo::AppDelegate>& controller) {
        actionTarget = controller;
        ui.setPopoverContent(
            [controller](QWidget* parent) { return new dorvo::DorvoPanel(controller, dorvo::dorvoAccent(), parent); });
        ui.setSettingsContent([controller](QWidget* parent) { return new dorvo::DorvoSettings(controller, parent); });
        ui.setTrayMenuContent([controller, &ui](dorvo::TrayMenu& menu) {
            return new dorvo::DorvoTrayMenu(controller, menu, [&ui] { ui.bringUpPanel(); });
        });
    });
    shownUi = nullptr;
    instance.onAction({});
    return status;
}
