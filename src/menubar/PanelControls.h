// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "menubar/PanelSymbols.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QColor>
#include <QPalette>
#include <optional>

namespace dorvo {

// The base of the panel's controls: a button that Space and Return (or Enter) press, whose action runs inside
// the handling of that key or mouse event (never deferred, so the controller sees the genuine input event), and
// that shows a focus ring only when focus came from the keyboard. Assistive technologies read its accessible
// name, `accessibleRole()` and `accessibleValue()`.
class PanelControl : public QAbstractButton {
    Q_OBJECT
public:
    explicit PanelControl(QWidget* parent = nullptr);

    virtual QAccessible::Role accessibleRole() const { return QAccessible::Button; }
    virtual QString accessibleValue() const { return {}; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    // Whether to draw the focus ring now.
    bool showsFocusRing() const { return keyboardFocus_ && hasFocus(); }
    // Draws the focus ring around `box` (in the tint-like highlight colour of the palette).
    void paintFocusRing(QPainter& painter, const QRectF& box, qreal radius) const;

private:
    bool keyboardFocus_ = false;
};

// A button drawn as its label only, without a bezel: an optional symbol followed by an optional text, in a colour
// of the palette (primary by default) or a fixed colour. Dimmed while disabled or pressed.
class PlainButton : public PanelControl {
    Q_OBJECT
public:
    explicit PlainButton(const QString& text = {}, QWidget* parent = nullptr);

    // The symbol before the text, `size` pixels square, drawn with line weight `weight`.
    void setSymbol(std::optional<PanelSymbol> symbol, qreal size = 12, qreal weight = 1.0);
    std::optional<PanelSymbol> symbol() const { return symbol_; }
    void setForeground(QPalette::ColorRole role);
    void setForeground(const QColor& color);
    QColor foreground() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<PanelSymbol> symbol_;
    qreal symbolSize_ = 12;
    qreal symbolWeight_ = 1.0;
    QPalette::ColorRole role_ = QPalette::WindowText;
    std::optional<QColor> color_;
};

// The main start/pause button: a symbol and a semibold text, black, centred on a rounded rectangle filled with
// the tint, which is the whole clickable area.
class MainButton : public PanelControl {
    Q_OBJECT
public:
    MainButton(QColor tint, QWidget* parent = nullptr);

    void setSymbol(PanelSymbol symbol);
    PanelSymbol symbol() const { return symbol_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor tint_;
    PanelSymbol symbol_ = PanelSymbol::Play;
};

// One of the distance selector's three segments: its title centred; while selected, black on a rounded rectangle
// of the tint, with the accessibility value "Selected".
class SegmentButton : public PanelControl {
    Q_OBJECT
public:
    SegmentButton(const QString& title, QColor tint, QWidget* parent = nullptr);

    void setSelected(bool selected);
    bool selected() const { return selected_; }
    QString accessibleValue() const override;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor tint_;
    bool selected_ = false;
};

} // namespace dorvo
