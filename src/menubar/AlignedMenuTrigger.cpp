// SPDX-License-Identifier: GPL-3.0-or-later
#include "menubar/AlignedMenuTrigger.h"

#include "menubar/PanelDecor.h"

#include <QMenu>
#include <QPainter>

namespace dorvo {

namespace {

constexpr qreal kRadius = 6;
constexpr qreal kSidePadding = 9;
constexpr qreal kChevronSize = 9;
constexpr int kMenuGap = 3;

} // namespace

AlignedMenuTrigger::AlignedMenuTrigger(QWidget* parent) : PanelControl(parent) {
    // The font is fixed here, and paintEvent measures and elides the title with this same font's
    // metrics.
    setFont(panelFont(12));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, &AlignedMenuTrigger::open);
}

void AlignedMenuTrigger::setChoice(const QString& label, const QStringList& titles, int selected, const QString& shown,
                                   std::function<void(int)> choose) {
    label_ = label;
    titles_ = titles;
    selected_ = selected;
    choose_ = std::move(choose);
    setAccessibleName(label);
    // Only the shown title is painted, so a change to the label, titles or selection alone needs
    // no repaint; the next open() reads them.
    if (shown != shown_) {
        shown_ = shown;
        QWidget::update();
    }
}

QString AlignedMenuTrigger::accessibleValue() const {
    return selected_ >= 0 && selected_ < titles_.size() ? titles_[selected_] : QString();
}

void AlignedMenuTrigger::open() {
    // At most one menu stays open: a second call closes the first, which deletes itself later, and
    // menu_ then moves on to the new one.
    if (menu_) {
        menu_->close();
    }
    auto* menu = new QMenu(this);
    // The menu goes once it hides, after it has reported the chosen item.
    connect(menu, &QMenu::aboutToHide, menu, &QObject::deleteLater);
    menu->setMinimumWidth(width());
    for (int i = 0; i < titles_.size(); ++i) {
        QAction* item = menu->addAction(titles_[i]);
        item->setCheckable(true);
        item->setChecked(i == selected_);
        // The item carries its index, so two entries with equal titles still report different
        // choices.
        item->setData(i);
    }
    connect(menu, &QMenu::triggered, this, [this](QAction* item) {
        if (choose_) {
            choose_(item->data().toInt());
        }
    });
    menu_ = menu;
    // popup() returns at once; the choice arrives later through the triggered connection above.
    menu->popup(mapToGlobal(QPoint(0, height() + kMenuGap)));
}

void AlignedMenuTrigger::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    painter.setBrush(PanelColors::controlFill(palette()));
    painter.drawRoundedRect(QRectF(rect()), kRadius, kRadius);

    const QColor ink = PanelColors::primary(palette());
    // At 190 by 28 the chevron's left edge is 190 - 9 - 9 = 172 and its top (28 - 9) / 2 = 9.5.
    // The text box below then runs from 9 to 168, leaving a gap of 4.
    const QRectF chevron(width() - kSidePadding - kChevronSize, (height() - kChevronSize) / 2, kChevronSize,
                         kChevronSize);
    drawPanelSymbol(painter, PanelSymbol::ChevronDown, chevron, ink, 1.4);
    // The pen was switched off for the background, and text needs one. A press dims the title
    // only, as the chevron is already drawn in full ink.
    painter.setPen(isDown() ? PanelColors::withOpacity(ink, 0.6) : ink);
    const QRectF textBox(kSidePadding, 0, chevron.left() - kSidePadding - 4, height());
    painter.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter,
                     fontMetrics().elidedText(shown_, Qt::ElideRight, static_cast<int>(textBox.width())));
    if (showsFocusRing()) {
        paintFocusRing(painter, QRectF(rect()), kRadius);
    }
}

} // namespace dorvo
