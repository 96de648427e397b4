// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/SettingsControls.h"

#include "windows/DorvoTypography.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyleOptionFocusRect>
#include <QWheelEvent>

namespace dorvo {

namespace {

// Provides the custom controls of the settings pages: pill buttons, cards, a stepper, a choice
// list, a time picker and the fading edges of a scrolling page. The value controls separate two
// directions: showValue() displays a model value with signals blocked, while a user's action emits
// a signal for the page to pass on. Painted controls take their text colours from the palette at
// paint time, and guardWheel() keeps the wheel for the page until a control has focus.
QColor withOpacity(QColor color, qreal opacity) {
    color.setAlphaF(static_cast<float>(opacity));
    return color;
}

// Pads with a zero to two characters: 7 becomes "07", 23 stays "23".
QString twoDigits(int value) {
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

// Wheel events reach a list or stepper only while it has the focus; otherwise they scroll the page.
class WheelGuard : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Wheel) {
            auto* widget = qobject_cast<QWidget*>(watched);
            if (widget && !widget->hasFocus()) {
                // Returning true keeps the control from acting on the wheel, and ignoring the
                // event lets Qt offer it to the parent, which is how the page gets to scroll. Both
                // are needed.
                event->ignore();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

void guardWheel(QWidget* control) {
    // Qt's default policy for combo and spin boxes lets the wheel itself give focus, which would
    // defeat the filter. StrongFocus leaves focus to clicks and the Tab key. The control owns its
    // guard, so they are destroyed together.
    control->setFocusPolicy(Qt::StrongFocus);
    control->installEventFilter(new WheelGuard(control));
}

// The overlay is a child of the scroll area, not of the scrolled content, so it stays in place
// while the page moves beneath it. It watches the viewport to follow its size and the scroll bar
// to repaint.
ScrollEdges::ScrollEdges(QAbstractScrollArea* area)
    : QWidget(area), viewport_(area->viewport()), bar_(area->verticalScrollBar()) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    viewport_->installEventFilter(this);
    connect(bar_, &QScrollBar::valueChanged, this, [this] { update(); });
    connect(bar_, &QScrollBar::rangeChanged, this, [this] { update(); });
    setGeometry(viewport_->geometry());
    raise();
}

bool ScrollEdges::eventFilter(QObject* watched, QEvent* event) {
    if (watched == viewport_ && (event->type() == QEvent::Resize || event->type() == QEvent::Move)) {
        // Viewport and overlay share a parent, so the geometry can be copied without mapping
        // coordinates.
        setGeometry(viewport_->geometry());
        raise();
    }
    return QWidget::eventFilter(watched, event);
}

void ScrollEdges::paintEvent(QPaintEvent*) {
    const QScrollBar* bar = bar_;
    if (bar == nullptr) {
        return;
    }
    const QColor solid = palette().color(QPalette::Window);
    QColor clear = solid;
    clear.setAlpha(0);
    QPainter painter(this);
    // Paints one strip of kDepth pixels, solid at the outer edge and clear towards the middle. In
    // a viewport 300 high, the bottom strip starts at 282 and is solid at 300.
    auto fade = [&](int top, bool fromTop) {
        QLinearGradient gradient(0, top, 0, top + kDepth);
        gradient.setColorAt(0, fromTop ? solid : clear);
        gradient.setColorAt(1, fromTop ? clear : solid);
        painter.fillRect(QRect(0, top, width(), kDepth), gradient);
    };
    // When the whole page fits, minimum, value and maximum are equal and neither edge is painted.
    if (bar->value() > bar->minimum()) {
        fade(0, true);
    }
    if (bar->value() < bar->maximum()) {
        fade(height() - kDepth, false);
    }
}

AccentButton::AccentButton(const QString& text, Look look, QWidget* parent)
    : QAbstractButton(parent), look_(std::move(look)) {
    setText(text);
    setAccessibleName(text);
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    setFont(look_.font);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize AccentButton::sizeHint() const {
    QFontMetrics metrics(font());
    // Leaves 6 pixels on each side of the text; a vertical padding of 5 adds 10 to the font's
    // height.
    return {metrics.horizontalAdvance(text()) + 12, metrics.height() + 2 * look_.verticalPadding};
}

QSize AccentButton::minimumSizeHint() const {
    return sizeHint();
}

void AccentButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset keeps the antialiased outline inside the widget instead of cutting it
    // off at the border.
    const QRectF area = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(area, look_.cornerRadius, look_.cornerRadius);
    const QColor ink = palette().color(QPalette::WindowText);
    QColor fill = isChecked() ? dorvoAccent() : withOpacity(ink, look_.offOpacity);
    if (isDown()) {
        // A press darkens the accent when on and strengthens the wash when off, for example from
        // 0.06 to 0.14.
        fill = isChecked() ? fill.darker(110) : withOpacity(ink, look_.offOpacity + 0.08);
    }
    painter.fillPath(shape, fill);
    if (hasFocus()) {
        // The ring switches to black on a checked button, where an accent ring would vanish into
        // the fill.
        QPen ring(isChecked() ? QColor(Qt::black) : dorvoAccent(), 1.5);
        painter.setPen(ring);
        painter.drawRoundedRect(area.adjusted(1, 1, -1, -1), look_.cornerRadius - 1, look_.cornerRadius - 1);
    }
    QColor label = isChecked() ? QColor(Qt::black) : ink;
    if (!isEnabled()) {
        label = palette().color(QPalette::Disabled, QPalette::WindowText);
    }
    painter.setPen(label);
    painter.setFont(font());
    const QString shown = QFontMetrics(font()).elidedText(text(), Qt::ElideRight, width() - 4);
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, shown);
}

SettingsCard::SettingsCard(qreal opacity, QColor fill, QWidget* parent)
    : QFrame(parent), opacity_(opacity), fill_(std::move(fill)) {
    setFrameShape(QFrame::NoFrame);
}

void SettingsCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // An invalid colour means no fill was given. The palette is read on each paint, so such a card
    // follows a theme change.
    const QColor base = fill_.isValid() ? fill_ : palette().color(QPalette::WindowText);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 10, 10);
    painter.fillPath(shape, withOpacity(base, opacity_));
}

// `format` must hold a callable, since it is called for whatever text the box shows. It is stored
// before setRange(), which may already ask for text.
SettingsStepper::SettingsStepper(int minimum, int maximum, int step, std::function<QString(int)> format,
                                 QWidget* parent)
    : QSpinBox(parent), format_(std::move(format)) {
    setRange(minimum, maximum);
    setSingleStep(step);
    lineEdit()->setReadOnly(true);
    setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    guardWheel(this);
}

// Values beyond the range are clamped to its nearest end.
void SettingsStepper::showValue(int value) {
    QSignalBlocker quiet(this);
    setValue(value);
}

QString SettingsStepper::textFromValue(int value) const {
    return format_(value);
}

QValidator::State SettingsStepper::validate(QString&, int&) const {
    // The text is never typed, only shown.
    return QValidator::Acceptable;
}

ChoiceList::ChoiceList(const QString& accessibleName, const QStringList& choices, QWidget* parent) : QComboBox(parent) {
    setAccessibleName(accessibleName);
    for (const QString& choice : choices) {
        // The string is stored twice, as the visible text and as the item's data. setLabels() may
        // replace the text, while selection and lookup go on using the data.
        addItem(choice, choice);
    }
    setSizeAdjustPolicy(QComboBox::AdjustToContents);
    guardWheel(this);
    // `activated` fires for a user's choice, not for setCurrentIndex(), and also when the current
    // entry is picked again.
    connect(this, &QComboBox::activated, this, [this](int index) { emit chosen(itemData(index).toString()); });
}

void ChoiceList::showValue(const QString& value) {
    QSignalBlocker quiet(this);
    // findData() returns -1 for an unknown value, and that index clears the selection.
    setCurrentIndex(findData(value, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive));
}

void ChoiceList::setLabels(const std::function<QString(const QString& value)>& label) {
    for (int i = 0; i < count(); ++i) {
        // The label is worked out from the data, not from the text now shown, so calling this
        // again does not build on earlier labels.
        setItemText(i, label(itemData(i).toString()));
    }
}

MinutePicker::MinutePicker(const QString& label, QWidget* parent)
    : QWidget(parent), hour_(new QComboBox(this)), minute_(new QComboBox(this)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(new QLabel(label, this));
    // Entries are added in order from 0, so an entry's index is the hour or minute itself; the
    // handlers and showValue() depend on that.
    for (int h = 0; h < 24; ++h) {
        hour_->addItem(twoDigits(h));
    }
    for (int m = 0; m < 60; ++m) {
        minute_->addItem(twoDigits(m));
    }
    for (auto* list : {hour_, minute_}) {
        list->setFixedWidth(65);
        guardWheel(list);
    }
    hour_->setAccessibleName(QStringLiteral("Hour"));
    hour_->setAccessibleDescription(label);
    minute_->setAccessibleName(QStringLiteral("Minute"));
    minute_->setAccessibleDescription(label);
    layout->addWidget(hour_);
    layout->addWidget(new QLabel(QStringLiteral(":"), this));
    layout->addWidget(minute_);
    // A value outside the day (only an invalid setting holds one) counts as midnight for the part kept.
    connect(hour_, &QComboBox::activated, this, [this](int h) { emit changed(h * 60 + (inDay() ? value_ % 60 : 0)); });
    // From 545 (09:05), choosing minute 30 emits 540 + 30 = 570, and choosing hour 14 emits 840 +
    // 5 = 845. Neither handler updates value_; that happens when the owner calls showValue().
    connect(minute_, &QComboBox::activated, this,
            [this](int m) { emit changed((inDay() ? value_ / 60 * 60 : 0) + m); });
}

// value_ is set first because inDay() tests it. 1439 shows 23:59, while 1440 and negative values
// leave both lists blank.
void MinutePicker::showValue(qint64 minutes) {
    value_ = minutes;
    QSignalBlocker quietHour(hour_);
    QSignalBlocker quietMinute(minute_);
    // A value outside the day selects nothing.
    hour_->setCurrentIndex(inDay() ? static_cast<int>(minutes / 60) : -1);
    minute_->setCurrentIndex(inDay() ? static_cast<int>(minutes % 60) : -1);
}

} // namespace dorvo
