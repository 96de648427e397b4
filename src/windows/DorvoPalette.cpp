// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/DorvoPalette.h"

#include "windows/DorvoTypography.h"

#include <QApplication>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOption>
#include <algorithm>

namespace dorvo {

namespace {

// Builds the light and dark looks and puts them on the application. applyDorvoPalette() installs a
// proxy over Fusion, then sets the colours worked out by dorvoPalette() and the font. The proxy
// lets Fusion draw an element first and then paints an edge or a scroll bar handle over it, in a
// colour that controlEdge() picks from the palette being drawn with. The style keeps no look of
// its own, so a new palette is enough to switch its edges too.
bool isDarkPalette(const QPalette& palette) {
    return palette.color(QPalette::Window).lightness() < 128;
}

// The edge of a control that is known by its shape (a check box, a field, a list, a stepper) and the scroll bar's
// handle: at least 3:1 against the window, the fields' white and the scroll bar's trough in either look.
QColor controlEdge(const QPalette& palette) {
    // The dark look's window (26 26 28 in hex) has a lightness of 39, under the limit of 128, and
    // gets the lighter grey; the light look's (F2 F2 F4) has 243 and gets the darker one.
    return isDarkPalette(palette) ? QColor(0x8E, 0x8E, 0x93) : QColor(0x86, 0x86, 0x8B);
}

// Fusion, with the edges of check boxes, radio buttons, fields, lists and steppers and the scroll bar's handle
// drawn in controlEdge(): Fusion draws them a shade darker than the window, which on the dark window all but
// disappears (an unchecked box was 1.1:1).
class DorvoStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override {
        // Fusion draws first, because drawn later it would cover the edge added below. Elements
        // without a case keep Fusion's drawing as it is.
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        switch (element) {
        case PE_IndicatorCheckBox:
            // A pen 1 wide is centred on its path, so the path is moved in by half a pixel: in a
            // box 14 wide it runs from 0.5 to 13.5 and the stroke fills 0 to 14, inside the
            // option's rectangle.
            outline(painter, option, QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5), 0);
            break;
        case PE_IndicatorRadioButton: {
            painter->save();
            painter->setRenderHint(QPainter::Antialiasing, true);
            painter->setPen(QPen(controlEdge(option->palette), 1));
            painter->setBrush(Qt::NoBrush);
            painter->drawEllipse(QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5));
            painter->restore();
            break;
        }
        case PE_FrameLineEdit:
            outline(painter, option, QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5), 2);
            break;
        default:
            break;
        }
    }

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget) const override {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        switch (control) {
        case CC_ComboBox:
        case CC_SpinBox:
            // A control told to draw without a frame gets no edge either. The cast gives null for
            // an option of another type, so a combo box passes this test and is judged by the next
            // one.
            if (const auto* frame = qstyleoption_cast<const QStyleOptionSpinBox*>(option); frame && !frame->frame) {
                break;
            }
            if (const auto* combo = qstyleoption_cast<const QStyleOptionComboBox*>(option); combo && !combo->frame) {
                break;
            }
            outline(painter, option, QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5), 2);
            break;
        case CC_ScrollBar: {
            // The handle's place comes from the style's own layout, so the painted shape stays
            // where the base style puts the slider. An invalid rectangle means there is no handle
            // to paint.
            const QRect handle = subControlRect(control, option, SC_ScrollBarSlider, widget);
            if (!handle.isValid()) {
                break;
            }
            painter->save();
            painter->setRenderHint(QPainter::Antialiasing, true);
            painter->setPen(Qt::NoPen);
            painter->setBrush(controlEdge(option->palette));
            // Two pixels come off each side, and half the shorter side as radius gives fully round
            // ends: a handle of 14 by 60 is painted as 10 by 56 with a radius of 5.
            const QRectF shape = QRectF(handle).adjusted(2, 2, -2, -2);
            const qreal radius = std::min(shape.width(), shape.height()) / 2;
            painter->drawRoundedRect(shape, radius, radius);
            painter->restore();
            break;
        }
        default:
            break;
        }
    }

private:
    // Leaves the inside unfilled so that what Fusion drew stays visible, and restores the painter
    // for the caller. Square corners (radius 0) are drawn without antialiasing to keep the line
    // sharp.
    static void outline(QPainter* painter, const QStyleOption* option, const QRectF& box, qreal radius) {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, radius > 0);
        painter->setPen(QPen(controlEdge(option->palette), 1));
        painter->setBrush(Qt::NoBrush);
        painter->drawRoundedRect(box, radius, radius);
        painter->restore();
    }
};

} // namespace

QPalette dorvoPalette(bool dark) {
    QPalette p;
    const QColor window = dark ? QColor(0x26, 0x26, 0x28) : QColor(0xF2, 0xF2, 0xF4);
    const QColor base = dark ? QColor(0x1E, 0x1E, 0x20) : QColor(0xFF, 0xFF, 0xFF);
    const QColor text = dark ? QColor(0xEE, 0xEE, 0xF0) : QColor(0x1C, 0x1C, 0x1E);
    const QColor button = dark ? QColor(0x3A, 0x3A, 0x3C) : QColor(0xE6, 0xE6, 0xE9);
    // Secondary text (notes, captions, placeholders) keeps 4.5:1 on the window and on the tinted cards.
    const QColor secondary = dark ? QColor(0xA8, 0xA8, 0xAE) : QColor(0x5E, 0x5E, 0x64);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, window);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, button);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::ToolTipBase, base);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, secondary);
    p.setColor(QPalette::BrightText, Qt::white);
    p.setColor(QPalette::Highlight, dorvoAccent());
    // The highlight is the same amber in both looks, so the text on it is dark in both.
    p.setColor(QPalette::HighlightedText, QColor(0x1C, 0x1C, 0x1E));
    // The accent is moved away from the window's tone: on the light window its HSV value of 0.89
    // is divided by 1.35, which gives about 0.66.
    p.setColor(QPalette::Link, dark ? dorvoAccent().lighter(115) : dorvoAccent().darker(135));
    p.setColor(QPalette::Light, dark ? QColor(0x4A, 0x4A, 0x4C) : Qt::white);
    p.setColor(QPalette::Midlight, dark ? QColor(0x40, 0x40, 0x42) : QColor(0xEA, 0xEA, 0xEC));
    p.setColor(QPalette::Mid, dark ? QColor(0x30, 0x30, 0x32) : QColor(0xC8, 0xC8, 0xCC));
    p.setColor(QPalette::Dark, dark ? QColor(0x18, 0x18, 0x1A) : QColor(0xA0, 0xA0, 0xA6));
    p.setColor(QPalette::Shadow, Qt::black);
    // This has to follow the calls above: setColor() without a group writes the role for every
    // group, so it would overwrite a disabled colour set earlier.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        p.setColor(QPalette::Disabled, role, secondary);
    }
    return p;
}

void applyDorvoPalette(QApplication& application, bool dark) {
    // Later calls, such as a change of look, find the style in place and only replace the palette
    // and the font. The application owns the new style, and the proxy owns the Fusion style inside
    // it. If Fusion cannot be made, the current style stays and the palette and font are still
    // set.
    if (dynamic_cast<DorvoStyle*>(application.style()) == nullptr) {
        if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) {
            application.setStyle(new DorvoStyle(fusion));
        }
    }
    application.setPalette(dorvoPalette(dark));
    application.setFont(DorvoTypography::body(13));
}

} // namespace dorvo
