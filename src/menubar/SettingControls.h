// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "menubar/PanelControls.h"
#include "menubar/PanelDecor.h"

#include <QWidget>
#include <array>
#include <cstdint>

namespace dorvo {

// A number followed by a unit, right-aligned, with every digit in a cell of the same width so the text does not
// shift as the number changes.
class TabularValue : public QWidget {
    Q_OBJECT
public:
    explicit TabularValue(QWidget* parent = nullptr);
    void setText(const QString& text);
    const QString& text() const { return text_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal widthOf(const QString& text) const;
    QString text_;
};

// The movement interval's stepper: the interval in seconds ("30 sec") beside a pair of chevron buttons on a
// rounded rectangle of the control fill. It only shows; the panel connects the buttons to the controller.
class IntervalStepper : public QWidget {
    Q_OBJECT
public:
    explicit IntervalStepper(QWidget* parent = nullptr);
    // Shows `interval` and enables the buttons: up while it is below the longest interval, down while it is
    // above the shortest.
    void setInterval(std::int64_t interval);
    PlainButton* increaseButton() const { return increase_; }
    PlainButton* decreaseButton() const { return decrease_; }
    TabularValue* value() const { return value_; }

private:
    TabularValue* value_;
    PlainButton* increase_;
    PlainButton* decrease_;
};

// The movement distance's three segments, "Tiny", "Small" and "Cheeky" (distance 1, 2 and 3), on a rounded
// rectangle of the control fill; the one equal to the distance is selected, none when it is outside 1...3.
class DistanceSelector : public RoundedBackground {
    Q_OBJECT
public:
    DistanceSelector(QColor tint, QWidget* parent = nullptr);
    void setDistance(std::int64_t distance);
    // Segment 1, 2 or 3.
    SegmentButton* segment(int distance) const { return segments_.at(static_cast<std::size_t>(distance - 1)); }

private:
    std::array<SegmentButton*, 3> segments_{};
};

} // namespace dorvo
