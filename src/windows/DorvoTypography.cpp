// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/DorvoTypography.h"

#include <QFontDatabase>
#include <QGuiApplication>

namespace dorvo::DorvoTypography {

namespace {

QFont make(qreal size, int weight, QFont::Weight fallbackWeight) {
    QFont font = hasManrope() ? QFont(QStringLiteral("Manrope")) : QGuiApplication::font();
    // Sizes are points of the design, which are the toolkit's device-independent pixels.
    font.setPixelSize(qRound(size));
    font.setWeight(hasManrope() ? static_cast<QFont::Weight>(weight) : fallbackWeight);
    return font;
}

} // namespace

bool hasManrope() {
    static const bool found = QFontDatabase::families().contains(QStringLiteral("Manrope"));
    return found;
}

QFont heading(qreal size) {
    return make(size, 500, QFont::Medium);
}

QFont body(qreal size) {
    return make(size, 400, QFont::Normal);
}

} // namespace dorvo::DorvoTypography
