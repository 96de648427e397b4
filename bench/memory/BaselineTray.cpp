// SPDX-License-Identifier: GPL-3.0-or-later
// The baseline for bench/memory.sh: the smallest Qt 6 Widgets program with a tray item (a 22 × 22 picture, a
// tooltip) and nothing else, run on the same X server, bus and tray host as Dorvo.
#include <QApplication>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    QPixmap picture(22, 22);
    picture.fill(Qt::transparent);
    {
        QPainter painter(&picture);
        painter.setBrush(Qt::red);
        painter.drawEllipse(4, 4, 14, 14);
    }
    QSystemTrayIcon icon{QIcon(picture)};
    icon.setToolTip(QStringLiteral("Baseline tray"));
    icon.show();
    return app.exec();
}
