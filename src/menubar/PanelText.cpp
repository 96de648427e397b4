// SPDX-License-Identifier: GPL-3.0-or-later
#include "menubar/PanelText.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QPainter>
#include <QResizeEvent>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

namespace dorvo {

namespace {

// Measures and paints a text that can shrink, wrap or end in an ellipsis to fit its width.
// layoutFor() turns a width into a font, lines and an elided flag; heightForWidth(), paintEvent()
// and the query methods each call it anew, so no result can go stale. Setters that affect size go
// through changed(), while those for colour and alignment only repaint. Sizes are handled in
// pixels, with QFontInfo supplying the figure for a font set in points, and the line pitch and
// baseline rules also serve PlainButton.
int pixelSizeOf(const QFont& font) {
    return font.pixelSize() > 0 ? font.pixelSize() : QFontInfo(font).pixelSize();
}

} // namespace

int panelLinePitch(const QFont& font) {
    // 13 px type gives 15.6, rounded to a pitch of 16.
    return static_cast<int>(std::lround(pixelSizeOf(font) * 1.2));
}

qreal panelBaseline(const QFont& font, qreal lineHeight) {
    // A fixed sample with tall and descending letters is measured, not the actual text, so the
    // baseline does not shift with the wording. The top is negative, measured from the baseline: a
    // 16 px line with ink from -10 to 3 puts the baseline at 1.5 + 10 = 11.5.
    const QRectF ink = QFontMetricsF(font).tightBoundingRect(QStringLiteral("Hdlgyj(|"));
    return (lineHeight - ink.height()) / 2 - ink.top();
}

// The widget's font is copied here, so a later setFont() does not reach the text; setTextFont()
// does.
PanelText::PanelText(const QString& text, QWidget* parent) : QWidget(parent), text_(text), font_(font()) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setAccessibleName(text);
}

void PanelText::setText(const QString& text) {
    if (text == text_) {
        return;
    }
    text_ = text;
    setAccessibleName(text);
    changed();
}

void PanelText::setTextFont(const QFont& font) {
    font_ = font;
    changed();
}

void PanelText::setForeground(QPalette::ColorRole role) {
    role_ = role;
    color_.reset();
    update();
}

void PanelText::setForeground(const QColor& color) {
    color_ = color;
    update();
}

QColor PanelText::foreground() const {
    return color_ ? *color_ : palette().color(role_);
}

void PanelText::setAlignment(Qt::Alignment alignment) {
    alignment_ = alignment;
    update();
}

void PanelText::setMaxLines(int maxLines) {
    // 0 means no limit, and negative values are treated the same.
    maxLines_ = std::max(0, maxLines);
    changed();
}

void PanelText::setMinimumScale(qreal scale) {
    minimumScale_ = std::clamp(scale, 0.1, 1.0);
    changed();
}

void PanelText::changed() {
    updateGeometry();
    update();
}

int PanelText::linePitch() const {
    return panelLinePitch(fittedFont());
}

PanelText::Layout PanelText::layoutFor(int width) const {
    Layout result{font_, {}, false};
    if (text_.isEmpty()) {
        return result;
    }
    // Only a one-line text shrinks. Without a positive width there is nothing to fit, so the text
    // comes back whole on one line in its full size.
    if (maxLines_ == 1 || width <= 0) {
        const qreal natural = QFontMetricsF(font_).horizontalAdvance(text_);
        if (width > 0 && natural > width && minimumScale_ < 1.0) {
            // A 200 px text in 150 px with a minimum of 0.6 scales by 0.75, and 13 px becomes
            // 9.75, floored to 9. With a minimum of 0.8 it stops at 10 px, and the check below
            // cuts what still does not fit.
            const qreal scale = std::max(minimumScale_, width / natural);
            result.font.setPixelSize(std::max(1, static_cast<int>(std::floor(pixelSizeOf(font_) * scale))));
        }
        const QFontMetricsF metrics(result.font);
        QString line = text_;
        if (width > 0 && metrics.horizontalAdvance(text_) > width) {
            line = metrics.elidedText(text_, Qt::ElideRight, width);
            result.elided = true;
        }
        result.lines << line;
        return result;
    }

    QTextLayout layout(text_, font_);
    QList<std::pair<int, int>> ranges;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width must be set before the range is read and the next line is created, as it
        // decides where this line ends.
        line.setLineWidth(width);
        ranges.append({line.textStart(), line.textLength()});
    }
    layout.endLayout();
    const int count = static_cast<int>(ranges.size());
    const int kept = maxLines_ > 0 ? std::min(count, maxLines_) : count;
    for (int i = 0; i < kept; ++i) {
        // Trimming drops the space left at a break, which would otherwise push centred and
        // right-aligned lines off.
        result.lines << text_.mid(ranges[i].first, ranges[i].second).trimmed();
    }
    if (kept < count) {
        // Takes everything from the start of the last kept line to the end of the text, so the
        // ellipsis falls where the width runs out and not at the earlier word break. The text is
        // not empty here, so at least one line is kept.
        const QString rest = text_.mid(ranges[kept - 1].first).trimmed();
        result.lines.last() = QFontMetricsF(font_).elidedText(rest, Qt::ElideRight, width);
        result.elided = true;
    }
    return result;
}

QFont PanelText::fittedFont() const {
    return layoutFor(width()).font;
}

QStringList PanelText::lines() const {
    return layoutFor(width()).lines;
}

bool PanelText::elided() const {
    return layoutFor(width()).elided;
}

QSize PanelText::sizeHint() const {
    const int natural = static_cast<int>(std::ceil(QFontMetricsF(font_).horizontalAdvance(text_)));
    const int pitch = panelLinePitch(font_);
    return {natural, pitch};
}

QSize PanelText::minimumSizeHint() const {
    // A minimum width of 0 lets a layout squeeze the text below its natural width, which is when
    // shrinking, wrapping or eliding sets in.
    return {0, sizeHint().height()};
}

int PanelText::heightForWidth(int width) const {
    const Layout layout = layoutFor(width);
    const int pitch = panelLinePitch(layout.font);
    // The line box keeps the unshrunk height, so a title that shrinks does not move what follows it.
    const int fullPitch = panelLinePitch(font_);
    // 13 px type shrunk to 9 has a pitch of 11, yet the box stays at 16. An empty text has no
    // lines but is counted as one, so it keeps its place.
    return std::max(fullPitch, pitch * static_cast<int>(std::max<qsizetype>(1, layout.lines.size())));
}

void PanelText::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (event->oldSize().width() != event->size().width()) {
        update();
    }
}

void PanelText::paintEvent(QPaintEvent*) {
    const Layout layout = layoutFor(width());
    if (layout.lines.isEmpty()) {
        return;
    }
    QPainter painter(this);
    painter.setFont(layout.font);
    painter.setPen(foreground());
    const int pitch = panelLinePitch(layout.font);
    const qreal baseline = panelBaseline(layout.font, pitch);
    const QFontMetricsF metrics(layout.font);
    // A shrunk one-line text sits in the middle of its unshrunk line box.
    qreal top = (height() - pitch * layout.lines.size()) / 2.0;
    // Wrapped text starts at the top edge, as does a line taller than the widget; only a single
    // line that fits is centred, at 2.5 px for a pitch of 11 in a height of 16.
    if (layout.lines.size() > 1 || top < 0) {
        top = 0;
    }
    for (const QString& line : layout.lines) {
        const qreal advance = metrics.horizontalAdvance(line);
        qreal x = 0;
        if (alignment_ & Qt::AlignHCenter) {
            x = (width() - advance) / 2;
        } else if (alignment_ & Qt::AlignRight) {
            x = width() - advance;
        }
        painter.drawText(QPointF(x, top + baseline), line);
        top += pitch;
    }
}

} // namespace dorvo
