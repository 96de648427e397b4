// SPDX-License-Identifier: GPL-3.0-or-later
// Writes the tray's icon theme into the folder given: <folder>/hicolor/index.theme and the pictures it lists.
//
//   dorvo-tray-icons FOLDER
#include "menubar/TrayIcons.h"

#include <QString>
#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: dorvo-tray-icons FOLDER\n");
        return 2;
    }
    QString folder = QString::fromLocal8Bit(argv[1]);
    if (!dorvo::TrayIcons::writeTheme(folder)) {
        std::fprintf(stderr, "dorvo-tray-icons: could not write the theme into %s\n", argv[1]);
        return 1;
    }
    return 0;
}
