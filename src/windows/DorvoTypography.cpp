// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/DorvoTypography.h"

#include <QFontDatabase>

namespace dorvo::DorvoTypography {

namespace {

// Manrope, or the desktop's font where it is missing: the font matcher takes the first of the two it finds when
// text is first laid out, so making the font reads no font list (at launch only the tray item shows, with no text,
// and the list is read when a window first shows).
QFont make(qreal size, QFont::Weight weight) {
    QFont font(QStringList{QStringLiteral("Manrope"), QFontDatabase::systemFont(QFontDatabase::GeneralFont).family()});
    // Sizes are points of the design, which are the toolkit's device-independent pixels.
    font.setPixelSize(qRound(size));
    font.setWeight(weight);
    return font;
}

} // namespace

bool hasManrope() {
    static const bool found = QFontDatabase::families().contains(QStringLiteral("Manrope"));
    return found;
}

QFont heading(qreal size) {
    return make(size, QFont::Medium);
}

QFont body(qreal size) {
    return make(size, QFont::Normal);
}

} // namespace dorvo::DorvoTypography
