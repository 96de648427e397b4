// SPDX-License-Identifier: GPL-3.0-or-later
#include "menubar/PanelControls.h"

#include "menubar/PanelDecor.h"
#include "menubar/PanelText.h"

#include <QAccessibleWidget>
#include <QFocusEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>
#include <cmath>
#include <mutex>

namespace dorvo {

namespace {

// What assistive technologies see of a panel control: its name (the accessible name, else its text), its role,
// its value, whether it is selected, and a press action.
class PanelControlAccessible : public QAccessibleWidget {
public:
    // The role is asked once, when the interface is built, so an accessibleRole() override must
    // not depend on state that changes later.
    explicit PanelControlAccessible(PanelControl* control) : QAccessibleWidget(control, control->accessibleRole()) {}

    QString text(QAccessible::Text kind) const override {
        auto* control = static_cast<PanelControl*>(widget());
        if (kind == QAccessible::Value) {
            return control->accessibleValue();
        }
        // A control without an accessible name is read by its visible text. MainButton relies on
        // this, as its constructor sets no name. PlainButton and SegmentButton copy their text
        // into the name at construction, so a later setText() alone changes what is drawn but not
        // what is read out.
        if (kind == QAccessible::Name && control->accessibleName().isEmpty()) {
            return control->text();
        }
        return QAccessibleWidget::text(kind);
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        // Selection lives in SegmentButton and not in QAbstractButton's own checked flag, so the
        // base state knows nothing of it and it is added here.
        if (auto* segment = qobject_cast<SegmentButton*>(widget())) {
            state.checkable = true;
            state.checked = segment->selected();
        }
        state.pressed = static_cast<PanelControl*>(widget())->isDown();
        return state;
    }

    QStringList actionNames() const override { return QStringList{pressAction()} + QAccessibleWidget::actionNames(); }

    void doAction(const QString& action) override {
        if (action == pressAction()) {
            // click() does nothing on a disabled button and runs the connected slots before it
            // returns, so this press takes the same path as Return does in keyPressEvent().
            static_cast<PanelControl*>(widget())->click();
            return;
        }
        QAccessibleWidget::doAction(action);
    }
};

// Answers for the panel's own widget types and ignores the class name, since the casts tell the
// types apart. A null result leaves the object to Qt's other factories; the interface returned
// otherwise belongs to Qt.
QAccessibleInterface* panelAccessibleFactory(const QString&, QObject* object) {
    if (auto* control = qobject_cast<PanelControl*>(object)) {
        return new PanelControlAccessible(control);
    }
    if (qobject_cast<PanelText*>(object) != nullptr || qobject_cast<SymbolLabel*>(object) != nullptr) {
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::StaticText);
    }
    return nullptr;
}

// The first PanelControl built registers the factory; later ones find the flag set and do nothing.
void installAccessibleFactory() {
    static std::once_flag once;
    std::call_once(once, [] { QAccessible::installFactory(panelAccessibleFactory); });
}

// Disabled wins over pressed. The factor multiplies the colour's own alpha, so a colour already at
// 0.5 comes out at 0.15 when disabled and 0.3 when pressed.
QColor dimmed(QColor color, bool enabled, bool down) {
    if (!enabled) {
        return PanelColors::withOpacity(color, 0.3);
    }
    return down ? PanelColors::withOpacity(color, 0.6) : color;
}

} // namespace

PanelControl::PanelControl(QWidget* parent) : QAbstractButton(parent) {
    installAccessibleFactory();
    // Both Tab and a mouse click give focus under this policy, which is why focusInEvent() has to
    // look at the reason before a ring is shown.
    setFocusPolicy(Qt::StrongFocus);
}

void PanelControl::keyPressEvent(QKeyEvent* event) {
    // Holding the key down gives one click, because repeats fail this test and go to the base
    // class. Space also goes there, where the press and the release together make the click.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !event->isAutoRepeat()) {
        // Runs the action right here, inside the key event: an animated click would run it later, outside it.
        click();
        event->accept();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

// The reason is judged afresh at each arrival of focus. A click, a setFocus() call with the
// default reason or the window becoming active again therefore leaves the ring hidden, even if it
// was showing before.
void PanelControl::focusInEvent(QFocusEvent* event) {
    keyboardFocus_ = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason ||
                     event->reason() == Qt::ShortcutFocusReason;
    QAbstractButton::focusInEvent(event);
    update();
}

void PanelControl::focusOutEvent(QFocusEvent* event) {
    keyboardFocus_ = false;
    QAbstractButton::focusOutEvent(event);
    update();
}

void PanelControl::paintFocusRing(QPainter& painter, const QRectF& box, qreal radius) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(PanelColors::withOpacity(palette().color(QPalette::Highlight), 0.9), 2));
    // The 2 px pen is centred on its path, so the path is inset by 1 px to keep the whole stroke
    // inside the box and clear of the widget's clipping edge.
    painter.drawRoundedRect(box.adjusted(1, 1, -1, -1), radius, radius);
    painter.restore();
}

PlainButton::PlainButton(const QString& text, QWidget* parent) : PanelControl(parent) {
    setText(text);
    setAccessibleName(text);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void PlainButton::setSymbol(std::optional<PanelSymbol> symbol, qreal size, qreal weight) {
    symbol_ = symbol;
    symbolSize_ = size;
    symbolWeight_ = weight;
    // The symbol's size is part of sizeHint(), so the layout must be told as well as the painter.
    // Passing no symbol removes it.
    updateGeometry();
    update();
}

void PlainButton::setForeground(QPalette::ColorRole role) {
    role_ = role;
    // A fixed colour takes precedence in foreground(), so it has to be dropped for the role to
    // have an effect.
    color_.reset();
    update();
}

void PlainButton::setForeground(const QColor& color) {
    color_ = color;
    update();
}

QColor PlainButton::foreground() const {
    return color_ ? *color_ : palette().color(role_);
}

namespace {

constexpr qreal kPlainGap = 4; // between a plain button's symbol and its text

} // namespace

// The size policy is Fixed, so this is the size a layout gives the button. A 12 px symbol with a
// 40 px text asks for 12 + 4 + 40 = 56 px; the gap counts only when both are present. Widths are
// rounded up so the last glyph is not cut. paintEvent() repeats this sum and must change with it.
QSize PlainButton::sizeHint() const {
    const QFontMetricsF metrics(font());
    qreal width = 0;
    qreal height = text().isEmpty() ? 0 : panelLinePitch(font());
    if (symbol_) {
        width += symbolSize_ + (text().isEmpty() ? 0 : kPlainGap);
        height = std::max(height, symbolSize_);
    }
    if (!text().isEmpty()) {
        width += metrics.horizontalAdvance(text());
    }
    return {static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(height))};
}

void PlainButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QColor color = dimmed(foreground(), isEnabled(), isDown());
    const QFontMetricsF metrics(font());
    qreal contentWidth = text().isEmpty() ? 0 : metrics.horizontalAdvance(text());
    if (symbol_) {
        contentWidth += symbolSize_ + (text().isEmpty() ? 0 : kPlainGap);
    }
    // A label alone sits at the leading edge; a symbol alone is centred in the frame it was given.
    qreal x = text().isEmpty() ? (width() - contentWidth) / 2 : 0;
    if (symbol_) {
        drawPanelSymbol(painter, *symbol_, QRectF(x, (height() - symbolSize_) / 2, symbolSize_, symbolSize_), color,
                        symbolWeight_);
        x += symbolSize_ + kPlainGap;
    }
    if (!text().isEmpty()) {
        painter.setPen(color);
        // Uses the same baseline rule as PanelText, so a button and a text in boxes of equal
        // height and font line up.
        painter.drawText(QPointF(x, panelBaseline(font(), height())), text());
    }
    if (showsFocusRing()) {
        paintFocusRing(painter, QRectF(rect()), 4);
    }
}

MainButton::MainButton(QColor tint, QWidget* parent) : PanelControl(parent), tint_(tint) {
    setFont(panelFont(13, QFont::DemiBold));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
}

void MainButton::setSymbol(PanelSymbol symbol) {
    symbol_ = symbol;
    update();
}

QSize MainButton::sizeHint() const {
    const QFontMetricsF metrics(font());
    // The 60 px also has to hold the symbol and its gap: at 13 px type those take 12 + 6, which
    // leaves 42 px, or 21 on each side. The height gets 12 px above and below the text.
    return {static_cast<int>(std::ceil(metrics.horizontalAdvance(text()) + 60)),
            static_cast<int>(std::ceil(metrics.height() + 24))};
}

void MainButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    // Only pressing changes the fill. A disabled button keeps the full tint and shows its state
    // through the paler ink below.
    painter.setBrush(isDown() ? tint_.darker(112) : tint_);
    painter.drawRoundedRect(QRectF(rect()), 12, 12);

    const QFontMetricsF metrics(font());
    // Needs a font sized in pixels, as pixelSize() is -1 for one sized in points. At 13 px this
    // gives 12.35, rounded to 12.
    const qreal symbol = std::round(font().pixelSize() * 0.95);
    const qreal gap = 6;
    const qreal contentWidth = symbol + gap + metrics.horizontalAdvance(text());
    qreal x = (width() - contentWidth) / 2;
    const QColor ink = isEnabled() ? QColor(Qt::black) : PanelColors::withOpacity(Qt::black, 0.4);
    drawPanelSymbol(painter, symbol_, QRectF(x, (height() - symbol) / 2, symbol, symbol), ink);
    x += symbol + gap;
    painter.setPen(ink);
    painter.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
    if (showsFocusRing()) {
        painter.setPen(QPen(PanelColors::withOpacity(Qt::black, 0.55), 2));
        // The brush still holds the tint here; without clearing it the ring's rectangle would be
        // filled over the symbol and the text. The radius of 10 is the button's 12 less the inset
        // of 2, so the two corners run parallel.
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2), 10, 10);
    }
}

SegmentButton::SegmentButton(const QString& title, QColor tint, QWidget* parent) : PanelControl(parent), tint_(tint) {
    setText(title);
    setAccessibleName(title);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The same 26 as in sizeHint(); change both together.
    setFixedHeight(26);
    setCursor(Qt::PointingHandCursor);
}

// Changes this segment alone and emits nothing. Clearing the previously selected segment is left
// to the caller.
void SegmentButton::setSelected(bool selected) {
    if (selected != selected_) {
        selected_ = selected;
        update();
    }
}

QString SegmentButton::accessibleValue() const {
    return selected_ ? QStringLiteral("Selected") : QString();
}

QSize SegmentButton::sizeHint() const {
    return {static_cast<int>(std::ceil(QFontMetricsF(font()).horizontalAdvance(text()) + 12)), 26};
}

void SegmentButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    QColor ink = PanelColors::primary(palette());
    if (selected_) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(tint_);
        painter.drawRoundedRect(QRectF(rect()), 5, 5);
        ink = Qt::black;
    }
    // Dimming touches the title only; the selected segment's fill keeps its full strength while
    // pressed or disabled.
    painter.setPen(dimmed(ink, isEnabled(), isDown()));
    painter.drawText(rect(), Qt::AlignCenter, text());
    if (showsFocusRing()) {
        paintFocusRing(painter, QRectF(rect()), 5);
    }
}

} // namespace dorvo
