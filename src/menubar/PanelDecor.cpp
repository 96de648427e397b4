// SPDX-License-Identifier: GPL-3.0-or-later
#include "menubar/PanelDecor.h"

#include "windows/DorvoTypography.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace dorvo {

namespace PanelColors {

// Supplies the colours, the font and the small painted widgets that make up the panel's look. Each
// colour is worked out from the palette passed in, and the widgets ask for it inside paintEvent(),
// so a palette change shows at the next repaint and no colour is stored. A window lightness below
// 0.5 counts as dark, and that one test picks the green, the red and the tint's text shade. The
// widgets keep only what they draw: a radius and fill function, a running flag, or a symbol and
// title.
bool isDark(const QPalette& palette) {
    return palette.color(QPalette::Window).lightnessF() < 0.5;
}

QColor primary(const QPalette& palette) {
    return palette.color(QPalette::WindowText);
}

QColor secondary(const QPalette& palette) {
    return palette.color(QPalette::PlaceholderText);
}

QColor controlFill(const QPalette& palette) {
    return withOpacity(primary(palette), 0.08);
}

QColor green(const QPalette& palette) {
    return isDark(palette) ? QColor(48, 209, 88) : QColor(40, 180, 70);
}

QColor red(const QPalette& palette) {
    return isDark(palette) ? QColor(255, 69, 58) : QColor(235, 55, 45);
}

QColor tintText(const QPalette& palette, const QColor& tint) {
    // A factor of 135 divides the colour's brightness by 1.35, so a full 255 drops to about 189.
    return isDark(palette) ? tint : tint.darker(135);
}

QColor withOpacity(QColor color, qreal opacity) {
    // Scales the alpha already there and does not replace it: a colour at 0.5 given 0.14 ends at
    // 0.07.
    color.setAlphaF(static_cast<float>(color.alphaF() * opacity));
    return color;
}

} // namespace PanelColors

QFont panelFont(int size, QFont::Weight weight) {
    QFont font = DorvoTypography::body(size);
    font.setWeight(weight);
    return font;
}

RoundedBackground::RoundedBackground(qreal radius, std::function<QColor(const QPalette&)> fill, QWidget* parent)
    : QWidget(parent), radius_(radius), fill_(std::move(fill)) {}

void RoundedBackground::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    // The function is called on every paint and must not be empty, since calling an empty
    // std::function throws.
    painter.setBrush(fill_(palette()));
    painter.drawRoundedRect(QRectF(rect()), radius_, radius_);
}

StatusDot::StatusDot(QWidget* parent) : QWidget(parent) {
    setFixedSize(7, 7);
}

void StatusDot::setRunning(bool running) {
    if (running != running_) {
        running_ = running;
        update();
    }
}

QColor StatusDot::color() const {
    // A new dot is red, as the flag starts out false.
    return running_ ? PanelColors::green(palette()) : PanelColors::red(palette());
}

void StatusDot::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color());
    painter.drawEllipse(QRectF(rect()));
}

Divider::Divider(QWidget* parent) : QWidget(parent) {
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void Divider::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), PanelColors::withOpacity(PanelColors::primary(palette()), 0.14));
}

namespace {

// The symbol sits in a square as tall as the font's size, with this gap before the title.
constexpr qreal kSymbolGap = 6;

} // namespace

SymbolLabel::SymbolLabel(PanelSymbol symbol, const QString& title, const QFont& font, QWidget* parent)
    : QWidget(parent), symbol_(symbol), title_(title) {
    // The font is stored on the widget itself, so sizeHint() and paintEvent() both read it back
    // through font().
    setFont(font);
    setAccessibleName(title);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize SymbolLabel::sizeHint() const {
    const QFontMetricsF metrics(font());
    // The square is 2 px larger than the font's pixel size: 13 px type gives a 15 px symbol and a
    // title starting at x = 21. paintEvent() computes the same figure, and the two must agree or
    // the title no longer fits.
    const qreal symbol = font().pixelSize() + 2;
    return {static_cast<int>(std::ceil(symbol + kSymbolGap + metrics.horizontalAdvance(title_))),
            static_cast<int>(std::ceil(std::max(symbol, metrics.height())))};
}

QSize SymbolLabel::minimumSizeHint() const {
    return sizeHint();
}

void SymbolLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const qreal symbol = font().pixelSize() + 2;
    const QColor color = PanelColors::primary(palette());
    drawPanelSymbol(painter, symbol_, QRectF(0, (height() - symbol) / 2, symbol, symbol), color);
    painter.setPen(color);
    painter.drawText(QRectF(symbol + kSymbolGap, 0, width() - symbol - kSymbolGap, height()),
                     Qt::AlignLeft | Qt::AlignVCenter, title_);
}

} // namespace dorvo
