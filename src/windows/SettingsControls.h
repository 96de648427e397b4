// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QComboBox>
#include <QFrame>
#include <QPointer>
#include <QScrollBar>
#include <QSpinBox>
#include <QStringList>
#include <functional>

namespace dorvo {

// A borderless pill that is either on (black text on the accent colour) or off (the text colour on a faint
// wash of it): the settings tabs and the roster's day buttons. Checkable; Space presses it when focused.
class AccentButton : public QAbstractButton {
    Q_OBJECT
public:
    struct Look {
        QFont font;
        int verticalPadding = 9; // pixels above and below the label
        qreal cornerRadius = 7;
        qreal offOpacity = 0.05; // the text colour's opacity behind an off button
    };

    AccentButton(const QString& text, Look look, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Look look_;
};

// A rounded panel behind one entry of a list (a roster, an app rule) or a tip. Children are laid out by the
// caller; the panel only paints its fill.
class SettingsCard : public QFrame {
    Q_OBJECT
public:
    // `fill` empty: the text colour of the current palette at `opacity`.
    explicit SettingsCard(qreal opacity = 0.04, QColor fill = {}, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal opacity_;
    QColor fill_;
};

// A stepper: shows its value as text ("10 seconds", "Until I stop"), and only its arrows, the arrow keys and
// Page Up/Down change it, by its step, stopping at the ends of its range. Typing is not possible.
class SettingsStepper : public QSpinBox {
    Q_OBJECT
public:
    // `format` turns a value into its text.
    SettingsStepper(int minimum, int maximum, int step, std::function<QString(int)> format, QWidget* parent = nullptr);

    // The value without emitting valueChanged; for showing the model's value.
    void showValue(int value);

protected:
    QString textFromValue(int value) const override;
    QValidator::State validate(QString& text, int& pos) const override;

private:
    std::function<QString(int)> format_;
};

// A pop-up list of fixed strings; each entry selects exactly its string. A value not in the list shows as
// nothing selected.
class ChoiceList : public QComboBox {
    Q_OBJECT
public:
    ChoiceList(const QString& accessibleName, const QStringList& choices, QWidget* parent = nullptr);

    // Selects `value` without emitting a change.
    void showValue(const QString& value);
    // Shows each choice as `label` says, while `chosen` and `showValue` still speak in the values given.
    void setLabels(const std::function<QString(const QString& value)>& label);

signals:
    void chosen(const QString& value);
};

// Hour and minute of a time of day held as minutes after midnight: "<label> [hh] : [mm]". Every minute of the
// day can be chosen; changing the hour keeps the minute and the other way round.
class MinutePicker : public QWidget {
    Q_OBJECT
public:
    MinutePicker(const QString& label, QWidget* parent = nullptr);

    void showValue(qint64 minutes);
    QComboBox* hourList() const { return hour_; }
    QComboBox* minuteList() const { return minute_; }

signals:
    // The whole new value in minutes after midnight.
    void changed(qint64 minutes);

private:
    bool inDay() const { return value_ >= 0 && value_ < 24 * 60; }

    qint64 value_ = 0;
    QComboBox* hour_;
    QComboBox* minute_;
};

// The edges of a scrolling page: where more of the page lies above or below what is shown, the row at that edge
// fades into the window's background, so a row cut by the edge reads as one to scroll to, never as one hidden
// under the tabs or the footer. Lies over the page's viewport and lets every click through.
class ScrollEdges : public QWidget {
    Q_OBJECT
public:
    explicit ScrollEdges(QAbstractScrollArea* area);

    static constexpr int kDepth = 18; // pixels of the fade

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QPointer<QWidget> viewport_;
    QPointer<QScrollBar> bar_;
};

// Keeps a scrolling page scrolling: lists and steppers under the pointer take the wheel only once focused.
void guardWheel(QWidget* control);

} // namespace dorvo
