// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The D-Bus names of every peer Dorvo talks to, each spelled here once: its well-known service name, object
// path and interface names, grouped by peer. Plain character arrays, so they convert to QString where QtDBus
// wants one and compare with std::string where a mechanism is named to the user. Header only: the views use
// it as well as the backends.
//
// moc reads a D-Bus interface name of an object we export from its Q_CLASSINFO literal, which cannot name a
// constant; those few literals carry the same spelling as the name here.

namespace dorvo::dbus {

// The bus daemon itself, and the standard interfaces every object offers.
namespace bus {
inline constexpr char kService[] = "org.freedesktop.DBus";
inline constexpr char kPath[] = "/org/freedesktop/DBus";
inline constexpr char kInterface[] = "org.freedesktop.DBus";
inline constexpr char kPropertiesInterface[] = "org.freedesktop.DBus.Properties";
} // namespace bus

// xdg-desktop-portal (session bus), and the names its desktop backends own.
namespace portal {
inline constexpr char kService[] = "org.freedesktop.portal.Desktop";
inline constexpr char kPath[] = "/org/freedesktop/portal/desktop";
inline constexpr char kInhibitInterface[] = "org.freedesktop.portal.Inhibit";
inline constexpr char kRequestInterface[] = "org.freedesktop.portal.Request";
inline constexpr char kSettingsInterface[] = "org.freedesktop.portal.Settings";
inline constexpr char kRemoteDesktopInterface[] = "org.freedesktop.portal.RemoteDesktop";
inline constexpr char kSessionInterface[] = "org.freedesktop.portal.Session";
// Every desktop backend's name, as a namespace pattern for QDBusServiceWatcher.
inline constexpr char kBackendNamespace[] = "org.freedesktop.impl.portal.desktop*";
} // namespace portal

// systemd-logind (system bus).
namespace login1 {
inline constexpr char kService[] = "org.freedesktop.login1";
inline constexpr char kPath[] = "/org/freedesktop/login1";
inline constexpr char kManagerInterface[] = "org.freedesktop.login1.Manager";
inline constexpr char kSessionInterface[] = "org.freedesktop.login1.Session";
} // namespace login1

// The GNOME session manager (session bus).
namespace sessionManager {
inline constexpr char kService[] = "org.gnome.SessionManager";
inline constexpr char kPath[] = "/org/gnome/SessionManager";
inline constexpr char kInterface[] = "org.gnome.SessionManager";
} // namespace sessionManager

// KDE's power manager, PowerDevil (session bus): its policy agent, and the freedesktop power management
// inhibitor it serves.
namespace powerDevil {
inline constexpr char kAgentService[] = "org.kde.Solid.PowerManagement.PolicyAgent";
inline constexpr char kAgentPath[] = "/org/kde/Solid/PowerManagement/PolicyAgent";
inline constexpr char kAgentInterface[] = "org.kde.Solid.PowerManagement.PolicyAgent";
inline constexpr char kInhibitService[] = "org.freedesktop.PowerManagement";
inline constexpr char kInhibitPath[] = "/org/freedesktop/PowerManagement/Inhibit";
inline constexpr char kInhibitInterface[] = "org.freedesktop.PowerManagement.Inhibit";
} // namespace powerDevil

// The freedesktop screen saver (session bus; KDE, Xfce and others), and GNOME's own.
namespace screenSaver {
inline constexpr char kService[] = "org.freedesktop.ScreenSaver";
inline constexpr char kPath[] = "/org/freedesktop/ScreenSaver";
inline constexpr char kInterface[] = "org.freedesktop.ScreenSaver";
inline constexpr char kGnomeService[] = "org.gnome.ScreenSaver";
inline constexpr char kGnomePath[] = "/org/gnome/ScreenSaver";
} // namespace screenSaver

// Desktop notifications (session bus).
namespace notifications {
inline constexpr char kService[] = "org.freedesktop.Notifications";
inline constexpr char kPath[] = "/org/freedesktop/Notifications";
inline constexpr char kInterface[] = "org.freedesktop.Notifications";
} // namespace notifications

// UPower (system bus) and the power profiles daemon, under its newer name and its older one.
namespace upower {
inline constexpr char kService[] = "org.freedesktop.UPower";
inline constexpr char kPath[] = "/org/freedesktop/UPower";
inline constexpr char kInterface[] = "org.freedesktop.UPower";
inline constexpr char kDeviceInterface[] = "org.freedesktop.UPower.Device";
inline constexpr char kProfilesService[] = "org.freedesktop.UPower.PowerProfiles";
inline constexpr char kProfilesPath[] = "/org/freedesktop/UPower/PowerProfiles";
inline constexpr char kHadessProfilesService[] = "net.hadess.PowerProfiles";
inline constexpr char kHadessProfilesPath[] = "/net/hadess/PowerProfiles";
} // namespace upower

// The StatusNotifierItem tray protocol (session bus): the watcher the tray host runs, and our item.
namespace statusNotifier {
inline constexpr char kWatcherService[] = "org.kde.StatusNotifierWatcher";
inline constexpr char kWatcherPath[] = "/StatusNotifierWatcher";
inline constexpr char kWatcherInterface[] = "org.kde.StatusNotifierWatcher";
inline constexpr char kItemPath[] = "/StatusNotifierItem";
inline constexpr char kItemInterface[] = "org.kde.StatusNotifierItem";
} // namespace statusNotifier

// The freedesktop application interface our running instance offers to a second one.
namespace application {
inline constexpr char kInterface[] = "org.freedesktop.Application";
} // namespace application

// GNOME Shell's services (session bus) for a Wayland session.
namespace mutter {
inline constexpr char kIdleMonitorService[] = "org.gnome.Mutter.IdleMonitor";
inline constexpr char kIdleMonitorPath[] = "/org/gnome/Mutter/IdleMonitor/Core";
inline constexpr char kIdleMonitorInterface[] = "org.gnome.Mutter.IdleMonitor";
inline constexpr char kRemoteDesktopService[] = "org.gnome.Mutter.RemoteDesktop";
inline constexpr char kRemoteDesktopPath[] = "/org/gnome/Mutter/RemoteDesktop";
inline constexpr char kRemoteDesktopInterface[] = "org.gnome.Mutter.RemoteDesktop";
inline constexpr char kRemoteDesktopSessionInterface[] = "org.gnome.Mutter.RemoteDesktop.Session";
} // namespace mutter

} // namespace dorvo::dbus
