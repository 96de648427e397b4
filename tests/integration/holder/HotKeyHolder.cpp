// SPDX-License-Identifier: GPL-3.0-or-later
// Registers Ctrl+Alt+W through sway's IPC or GNOME's custom shortcut and keeps it until killed, so the tests can
// end the process as a crash would and see what the next run does with what is left.
// Usage: dorvo_hotkey_holder sway SOCKET | gnome
// Prints "registered" once the hot key is set up, or "refused" and exits 1.
#include "platform/linux/wayland/GnomeHotKeys.h"
#include "platform/linux/wayland/SwayHotKeys.h"

#include <QCoreApplication>
#include <cstdio>
#include <cstring>
#include <memory>

int main(int argc, char** argv) {
    const bool sway = argc == 3 && std::strcmp(argv[1], "sway") == 0;
    const bool gnome = argc == 2 && std::strcmp(argv[1], "gnome") == 0;
    if (!sway && !gnome) {
        std::fprintf(stderr, "usage: %s sway SOCKET | gnome\n", argv[0]);
        return 2;
    }
    QCoreApplication app(argc, argv);
    std::unique_ptr<dorvo::HotKeys> keys;
    if (sway) {
        keys = std::make_unique<dorvo::SwayHotKeys>(std::string(argv[2]));
    } else {
        keys = std::make_unique<dorvo::GnomeHotKeys>(true);
        keys->agree();
    }
    auto key = keys->requestHotKey(13, 0x1800, 0x444F5256, 1, [](bool registered) {
        std::printf(registered ? "registered\n" : "refused\n");
        std::fflush(stdout);
        if (!registered) {
            QCoreApplication::exit(1);
        }
    });
    return QCoreApplication::exec();
}
