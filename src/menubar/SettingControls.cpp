// SPDX-License-Identifier: GPL-3.0-or-later
#include "menubar/SettingControls.h"

#include "settings/Limits.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace dorvo {

namespace {

qreal digitCell(const QFontMetricsF& metrics) {
    qreal widest = 0;
    for (char digit = '0'; digit <= '9'; ++digit) {
        widest = std::max(widest, metrics.horizontalAdvance(QChar(digit)));
    }
    return widest;
}

} // namespace

TabularValue::TabularValue(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
}

void TabularValue::setText(const QString& text) {
    if (text != text_) {
        text_ = text;
        setAccessibleName(text);
        updateGeometry();
        update();
    }
}

qreal TabularValue::widthOf(const QString& text) const {
    const QFontMetricsF metrics(font());
    const qreal cell = digitCell(metrics);
    qreal width = 0;
    for (QChar c : text) {
        width += c.isDigit() ? cell : metrics.horizontalAdvance(c);
    }
    return width;
}

QSize TabularValue::sizeHint() const {
    // Room for the longest interval, so the buttons never move.
    const qreal width = std::max(widthOf(text_), widthOf(QStringLiteral("0000 sec")));
    return {static_cast<int>(std::ceil(width)), QFontMetrics(font()).height()};
}

void TabularValue::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(PanelColors::primary(palette()));
    const QFontMetricsF metrics(font());
    const qreal cell = digitCell(metrics);
    qreal x = width() - widthOf(text_);
    for (QChar c : text_) {
        const qreal advance = metrics.horizontalAdvance(c);
        const qreal box = c.isDigit() ? cell : advance;
        painter.drawText(QRectF(x + (box - advance) / 2, 0, advance + 1, height()), Qt::AlignLeft | Qt::AlignVCenter,
                         QString(c));
        x += box;
    }
}

IntervalStepper::IntervalStepper(QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(9);
    row->addStretch(1);
    value_ = new TabularValue(this);
    value_->setFont(panelFont(12));
    row->addWidget(value_);

    auto* pair = new RoundedBackground(5, PanelColors::controlFill, this);
    auto* column = new QVBoxLayout(pair);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    increase_ = new PlainButton(QString(), pair);
    decrease_ = new PlainButton(QString(), pair);
    const std::pair<PlainButton*, PanelSymbol> buttons[] = {{increase_, PanelSymbol::ChevronUp},
                                                            {decrease_, PanelSymbol::ChevronDown}};
    for (const auto& [button, symbol] : buttons) {
        button->setSymbol(symbol, 8, 1.7);
        button->setFixedSize(22, 13);
        column->addWidget(button);
    }
    increase_->setAccessibleName(QStringLiteral("Increase movement interval"));
    decrease_->setAccessibleName(QStringLiteral("Decrease movement interval"));
    row->addWidget(pair, 0, Qt::AlignVCenter);
}

void IntervalStepper::setInterval(std::int64_t interval) {
    value_->setText(QStringLiteral("%1 sec").arg(interval));
    increase_->setEnabled(interval < kIntervalRange.maximum);
    decrease_->setEnabled(interval > kIntervalRange.minimum);
}

DistanceSelector::DistanceSelector(QColor tint, QWidget* parent)
    : RoundedBackground(6, PanelColors::controlFill, parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(1, 1, 1, 1);
    row->setSpacing(0);
    const QString titles[] = {QStringLiteral("Tiny"), QStringLiteral("Small"), QStringLiteral("Cheeky")};
    for (std::size_t i = 0; i < segments_.size(); ++i) {
        segments_[i] = new SegmentButton(titles[i], tint, this);
        segments_[i]->setFont(panelFont(12));
        row->addWidget(segments_[i], 1);
    }
}

void DistanceSelector::setDistance(std::int64_t distance) {
    for (std::size_t i = 0; i < segments_.size(); ++i) {
        segments_[i]->setSelected(static_cast<std::int64_t>(i) + 1 == distance);
    }
}

} // namespace dorvo
