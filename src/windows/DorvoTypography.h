// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QFont>

namespace dorvo {

// The two text styles of the interface: headings and body text in Manrope (installed with the program, found
// through the system's font configuration) at weight 500 and 400, or the system font at medium and regular
// weight when Manrope is missing; which of the two is there is found when text is first laid out. Main thread only.
namespace DorvoTypography {
QFont heading(qreal size);
QFont body(qreal size);
// Whether the fonts above are Manrope (reads the system's font list once per run).
bool hasManrope();
} // namespace DorvoTypography

// The accent colour: the panel's tint, the selected settings tab and the selected roster days (an amber).
inline QColor dorvoAccent() {
    return QColor::fromRgbF(0.89f, 0.68f, 0.12f, 1.0f);
}

} // namespace dorvo
