// SPDX-License-Identifier: GPL-3.0-or-later
#include "ContactSheet.h"

#include "FrameScenes.h"
#include "mascot/qt/MascotFrame.h"

#include <QFont>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace dorvo::frames {

// Lays out scenes as rows of still frames in one image, for checking motion by eye. The standard
// rows pair scene names with sampling times, and the renderer turns each pair into a rig state
// through sceneState, draws it and prints its time below. The scene names must match those
// sceneState accepts, or the row shows only its title.
std::vector<SheetRow> standardSheet() {
    return {
        // From 1.8 s the dance has its full amplitude.
        {"dance", "Dance, one step (every 0.2 s)", 1.8, 0.2, 10},
        {"smoke", "Smoking loop (every 0.4 s)", 0, 0.4, 16},
        {"flick", "Flick, stomp and grind, then celebrate (every 0.25 s)", 0, 0.25, 16},
        {"to-break", "Going to break (every 0.25 s)", 0, 0.25, 12},
    };
}

QImage renderContactSheet(const DorvoRig& rig, const std::vector<SheetRow>& rows, double scale) {
    const int frame = static_cast<int>(std::lround(156 * scale));
    const int titleHeight = 22;
    const int labelHeight = 16;
    const int gap = 6;
    int columns = 1;
    for (const SheetRow& row : rows) {
        // The longest row sets the width, and shorter rows leave background at their right.
        // Starting from 1 keeps the width positive when there are no rows.
        columns = std::max(columns, row.count);
    }
    // At scale 2 a frame is 312 pixels, so a row takes 22 + 312 + 16 + 6 = 356.
    const int rowHeight = titleHeight + frame + labelHeight + gap;
    QImage sheet(gap + columns * (frame + gap), gap + static_cast<int>(rows.size()) * rowHeight,
                 QImage::Format_ARGB32_Premultiplied);
    sheet.fill(QColor(0xf4, 0xf1, 0xea));

    QPainter painter(&sheet);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    QFont titleFont = painter.font();
    titleFont.setPixelSize(14);
    titleFont.setBold(true);
    QFont labelFont = painter.font();
    labelFont.setPixelSize(11);

    for (std::size_t r = 0; r < rows.size(); ++r) {
        const SheetRow& row = rows[r];
        const int top = gap + static_cast<int>(r) * rowHeight;
        painter.setPen(QColor(0x33, 0x30, 0x2c));
        painter.setFont(titleFont);
        painter.drawText(QRect(gap, top, sheet.width() - 2 * gap, titleHeight), Qt::AlignLeft | Qt::AlignVCenter,
                         QString::fromStdString(row.title));
        painter.setFont(labelFont);
        for (int i = 0; i < row.count; ++i) {
            // Multiplying avoids accumulated rounding. The dance row ends at 1.8 + 0.2 * 9 = 3.6
            // s, one full 1.8 s step after its start.
            const double t = row.start + row.step * i;
            const std::optional<RigState> state = sceneState(row.scene, t);
            if (!state) {
                continue;
            }
            const int left = gap + i * (frame + gap);
            painter.fillRect(QRect(left, top + titleHeight, frame, frame), QColor(0xff, 0xff, 0xff));
            // The sample time also serves as the idle-motion clock, so the same row renders with
            // the same timing on each run.
            painter.drawImage(QPoint(left, top + titleHeight), renderMascotFrame(rig, *state, t, true, scale));
            painter.drawText(QRect(left, top + titleHeight + frame, frame, labelHeight), Qt::AlignCenter,
                             QString::number(t, 'f', 2) + " s");
        }
    }
    // Painting ends before the image is handed to the caller.
    painter.end();
    return sheet;
}

} // namespace dorvo::frames
