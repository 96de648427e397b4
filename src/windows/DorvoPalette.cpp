// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/DorvoPalette.h"

#include "windows/DorvoTypography.h"

#include <QApplication>
#include <QStyleFactory>

namespace dorvo {

QPalette dorvoPalette(bool dark) {
    QPalette p;
    const QColor window = dark ? QColor(0x26, 0x26, 0x28) : QColor(0xF2, 0xF2, 0xF4);
    const QColor base = dark ? QColor(0x1E, 0x1E, 0x20) : QColor(0xFF, 0xFF, 0xFF);
    const QColor text = dark ? QColor(0xEE, 0xEE, 0xF0) : QColor(0x1C, 0x1C, 0x1E);
    const QColor button = dark ? QColor(0x3A, 0x3A, 0x3C) : QColor(0xE6, 0xE6, 0xE9);
    const QColor secondary = dark ? QColor(0x98, 0x98, 0x9F) : QColor(0x6C, 0x6C, 0x72);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, window);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, button);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::ToolTipBase, base);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, secondary);
    p.setColor(QPalette::BrightText, Qt::white);
    p.setColor(QPalette::Highlight, dorvoAccent());
    p.setColor(QPalette::HighlightedText, QColor(0x1C, 0x1C, 0x1E));
    p.setColor(QPalette::Link, dark ? dorvoAccent().lighter(115) : dorvoAccent().darker(135));
    p.setColor(QPalette::Light, dark ? QColor(0x4A, 0x4A, 0x4C) : Qt::white);
    p.setColor(QPalette::Midlight, dark ? QColor(0x40, 0x40, 0x42) : QColor(0xEA, 0xEA, 0xEC));
    p.setColor(QPalette::Mid, dark ? QColor(0x30, 0x30, 0x32) : QColor(0xC8, 0xC8, 0xCC));
    p.setColor(QPalette::Dark, dark ? QColor(0x18, 0x18, 0x1A) : QColor(0xA0, 0xA0, 0xA6));
    p.setColor(QPalette::Shadow, Qt::black);
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        p.setColor(QPalette::Disabled, role, secondary);
    }
    return p;
}

void applyDorvoPalette(QApplication& application, bool dark) {
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) {
        application.setStyle(fusion);
    }
    application.setPalette(dorvoPalette(dark));
}

} // namespace dorvo
