// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/SettingsTab.h"

#include "windows/DorvoTypography.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace dorvo {

namespace {

// Fixed label width, so the content of every row made by row() starts at the same x position;
// longer labels wrap instead of widening it.
constexpr int kRowLabelWidth = 180;

} // namespace

QString toQString(const std::string& text) {
    return QString::fromStdString(text);
}

std::string toStdString(const QString& text) {
    return text.toStdString();
}

void makeSecondary(QLabel* label) {
    label->setForegroundRole(QPalette::PlaceholderText);
}

void setTextIfChanged(QLabel* label, const QString& text) {
    if (label->text() != text) {
        label->setText(text);
    }
}

// Each ampersand is doubled because Qt draws "&&" as one "&" and takes a single one as a mnemonic
// marker: "A & B" becomes "A && B" and shows as "A & B". Apply it once only, as a second pass
// would double the text again.
QString buttonText(const QString& text) {
    QString escaped = text;
    return escaped.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

// A null entry becomes a stretch, so {a, b, nullptr} packs a and b to the left. The returned
// layout has no parent yet: the caller has to put it into a widget or another layout, which then
// owns it.
QHBoxLayout* line(std::initializer_list<QWidget*> items, int spacing) {
    auto* layout = new QHBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (QWidget* item : items) {
        if (item == nullptr) {
            layout->addStretch(1);
        } else {
            layout->addWidget(item);
        }
    }
    return layout;
}

SettingsTab::SettingsTab(std::shared_ptr<AppDelegate> model, QWidget* parent)
    : QWidget(parent), model_(std::move(model)), column_(new QVBoxLayout(this)) {
    column_->setSpacing(14);
    column_->setContentsMargins(16, 16, 16, 16);
    column_->setAlignment(Qt::AlignTop);
}

// `change` runs on the copy before this returns, so callers may capture their locals by reference.
// The controller sees nothing until the finished copy is handed over.
void SettingsTab::editPreferences(const std::function<void(Preferences&)>& change) {
    Preferences changed = model_->preferences();
    change(changed);
    model_->setPreferences(std::move(changed));
}

void SettingsTab::add(QWidget* item) {
    column_->addWidget(item);
}

void SettingsTab::add(QLayout* item) {
    column_->addLayout(item);
}

// The stretch takes the spare width, so the widget stays at the left beside its label; the layout
// overload builds the rest.
QWidget* SettingsTab::row(const QString& label, QWidget* content) {
    auto* layout = new QHBoxLayout;
    layout->addWidget(content);
    layout->addStretch(1);
    return row(label, layout);
}

QWidget* SettingsTab::row(const QString& label, QLayout* content) {
    auto* container = new QWidget(this);
    auto* layout = new QHBoxLayout(container);
    layout->setContentsMargins(0, 3, 0, 3);
    layout->setSpacing(8);
    auto* title = new QLabel(label, container);
    title->setFixedWidth(kRowLabelWidth);
    title->setWordWrap(true);
    layout->addWidget(title, 0, Qt::AlignVCenter);
    // Clears the content's own margins, so that the row's 3 pixels above and below are the only
    // padding.
    content->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(content, 1);
    return container;
}

QLabel* SettingsTab::note(const QString& text) {
    auto* label = new QLabel(text, this);
    // Without this Qt guesses the format, and text that looks like markup would be rendered
    // instead of shown as written.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    makeSecondary(label);
    return label;
}

QLabel* SettingsTab::heading(const QString& text) {
    auto* label = new QLabel(text, this);
    label->setTextFormat(Qt::PlainText);
    label->setFont(DorvoTypography::heading(13));
    label->setWordWrap(true);
    return label;
}

QCheckBox* SettingsTab::toggle(const QString& label) {
    auto* box = new QCheckBox(label, this);
    box->setAccessibleName(label);
    return box;
}

QFrame* SettingsTab::divider() {
    auto* rule = new QFrame(this);
    rule->setFrameShape(QFrame::HLine);
    rule->setFrameShadow(QFrame::Plain);
    // A plain frame is drawn in its foreground colour, so this role decides the colour of the
    // rule.
    rule->setForegroundRole(QPalette::Mid);
    return rule;
}

QPushButton* button(const QString& text, QWidget* parent) {
    auto* result = new QPushButton(text, parent);
    result->setAccessibleName(text);
    result->setAutoDefault(false);
    return result;
}

} // namespace dorvo
