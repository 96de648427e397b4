// SPDX-License-Identifier: GPL-3.0-or-later
// The smallest Qt 6 tray program: one icon with a menu, nothing else. bench/idle-cost.sh runs it beside Dorvo
// as the floor of what a tray program costs while it waits.
#include <QApplication>
#include <QMenu>
#include <QPixmap>
#include <QSystemTrayIcon>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    QPixmap picture(22, 22);
    picture.fill(Qt::darkYellow);
    QSystemTrayIcon tray{QIcon(picture)};
    QMenu menu;
    menu.addAction(QStringLiteral("Quit"), &app, &QApplication::quit);
    tray.setContextMenu(&menu);
    tray.setToolTip(QStringLiteral("Minimal tray"));
    tray.show();
    return QApplication::exec();
}
