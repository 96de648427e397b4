// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Platform.h"

#include <QDBusConnection>
#include <memory>

namespace dorvo {

class DesktopWorkspace;
class JsonFileDefaults;
class QtRunLoop;

// Every Linux backend, owned in one place, and the `Platform` bundle over them for the controller. Made on
// the main thread after the QApplication, with the user interface the program shows (the views are not a
// backend, so they come from outside). The desktop's buses are the process's session and system buses;
// a missing bus or service only makes the backends that need it answer "absent".
class LinuxPlatform {
public:
    // `clock` is shared with the user interface (its input events are stamped in the clock's uptime).
    LinuxPlatform(Clock& clock, UserInterface& userInterface);
    ~LinuxPlatform();
    LinuxPlatform(const LinuxPlatform&) = delete;
    LinuxPlatform& operator=(const LinuxPlatform&) = delete;

    Platform& platform() { return *platform_; }
    RunLoop& runLoop();
    // The installed applications' desktop entries, for the views' app chooser.
    DesktopWorkspace& workspace();
    // A press of the hot key that the desktop delivered as a launch (GNOME's custom shortcut runs a command
    // that the single-instance service turns into this); false where the hot key does not come that way.
    bool takeHotKeyAction();

private:
    struct Backends;
    std::unique_ptr<Backends> backends_;
    std::unique_ptr<Platform> platform_;
};

} // namespace dorvo
