// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "menubar/PanelSymbols.h"

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QWidget>
#include <functional>

namespace dorvo {

// The panel's colours, read from the widget's palette at paint time so light and dark both follow the palette.
namespace PanelColors {
// Whether the palette is a dark one (its window colour is dark).
bool isDark(const QPalette& palette);
QColor primary(const QPalette& palette);
QColor secondary(const QPalette& palette);
// The primary text colour at opacity 0.08: the fill of the drop-downs, the stepper and the distance selector.
QColor controlFill(const QPalette& palette);
// The desktop's green and red for "working" and "on break", a shade lighter on dark backgrounds.
QColor green(const QPalette& palette);
QColor red(const QPalette& palette);
// The tint as a text colour: darkened on light backgrounds, where the bright amber alone reads poorly.
QColor tintText(const QPalette& palette, const QColor& tint);
// `color` at `opacity`.
QColor withOpacity(QColor color, qreal opacity);
} // namespace PanelColors

// The body face of the interface (Manrope, or its fallback) at `size` pixels and `weight`: the panel's rows,
// buttons and values, in the same face as its headings.
QFont panelFont(int size, QFont::Weight weight = QFont::Normal);

// A rounded rectangle behind the widget's children, filled with the colour `fill` answers for the current palette.
class RoundedBackground : public QWidget {
    Q_OBJECT
public:
    RoundedBackground(qreal radius, std::function<QColor(const QPalette&)> fill, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal radius_;
    std::function<QColor(const QPalette&)> fill_;
};

// The 7 × 7 status dot: green while working, red otherwise.
class StatusDot : public QWidget {
    Q_OBJECT
public:
    explicit StatusDot(QWidget* parent = nullptr);
    void setRunning(bool running);
    bool running() const { return running_; }
    QColor color() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool running_ = false;
};

// A thin horizontal rule between the panel's blocks.
class Divider : public QWidget {
    Q_OBJECT
public:
    explicit Divider(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A setting's label: a symbol followed by the title, in the primary colour.
class SymbolLabel : public QWidget {
    Q_OBJECT
public:
    SymbolLabel(PanelSymbol symbol, const QString& title, const QFont& font, QWidget* parent = nullptr);
    const QString& title() const { return title_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    PanelSymbol symbol_;
    QString title_;
};

} // namespace dorvo
