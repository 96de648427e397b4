// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "menubar/PanelControls.h"

#include <QMenu>
#include <QPointer>
#include <QStringList>
#include <functional>

namespace dorvo {

// A drop-down choice of the panel: it shows the current choice's title and a chevron on a rounded rectangle of
// the control fill, and a click (or Space, Return) pops up a menu of `titles` at its left edge, 3 pixels below
// it, at least as wide as the control, with a check at the selected item. Choosing an item calls `choose` with
// its index; the menu always reports to the latest `choose`, even if the trigger was updated while it was open.
// Assistive technologies read it as a menu button named `label` whose value is the selected title.
class AlignedMenuTrigger : public PanelControl {
    Q_OBJECT
public:
    explicit AlignedMenuTrigger(QWidget* parent = nullptr);

    // Updates the trigger. `shown` is the title in the control; `selected` is the index checked in the menu
    // (an index outside `titles` checks nothing and gives an empty accessibility value).
    void setChoice(const QString& label, const QStringList& titles, int selected, const QString& shown,
                   std::function<void(int)> choose);

    const QString& label() const { return label_; }
    const QStringList& titles() const { return titles_; }
    int selected() const { return selected_; }
    const QString& shownTitle() const { return shown_; }

    // Pops the menu up (what a click does). The menu stays open until an item is chosen or it is dismissed.
    void open();
    // The menu while it is open, else null.
    QMenu* openMenu() const { return menu_; }

    QAccessible::Role accessibleRole() const override { return QAccessible::ButtonMenu; }
    QString accessibleValue() const override;
    QSize sizeHint() const override { return {190, 28}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString label_;
    QStringList titles_;
    int selected_ = 0;
    QString shown_;
    std::function<void(int)> choose_;
    QPointer<QMenu> menu_;
};

} // namespace dorvo
