// SPDX-License-Identifier: GPL-3.0-or-later
#include "menubar/TrayMenu.h"

#include <QAction>
#include <QMenu>

namespace dorvo {

namespace {

// A QMenu takes "&" as the mark of a shortcut letter; the entries' labels are shown as written.
QString literalMenuText(const QString& label) {
    QString text = label;
    // "Save & quit" becomes "Save && quit", which Qt draws with a single ampersand.
    text.replace(QLatin1Char('&'), QStringLiteral("&&"));
    return text;
}

bool sameShown(const TrayMenuEntry& a, const TrayMenuEntry& b) {
    // The action is left out: swapping it changes nothing on screen, so it needs no announcement.
    return a.label == b.label && a.separator == b.separator && a.visible == b.visible && a.enabled == b.enabled;
}

} // namespace

TrayMenu::TrayMenu(QObject* parent) : QObject(parent) {}

TrayMenu::~TrayMenu() = default;

void TrayMenu::setEntries(std::vector<TrayMenuEntry> entries) {
    // A different count shifts or removes ids, so the whole layout is announced instead of single
    // entries.
    if (entries.size() != entries_.size()) {
        entries_ = std::move(entries);
        syncContextMenu();
        emit layoutChanged();
        return;
    }
    QList<int> changed;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (!sameShown(entries[i], entries_[i])) {
            // Ids are positions counted from 1: a change at index 2 is reported as id 3.
            changed.append(static_cast<int>(i) + 1);
        }
    }
    entries_ = std::move(entries);
    // Runs even when nothing visible changed, and before the signal, so listeners find the menu up
    // to date.
    syncContextMenu();
    if (!changed.isEmpty()) {
        emit entriesChanged(changed);
    }
}

bool TrayMenu::offersAnything() const {
    for (const TrayMenuEntry& entry : entries_) {
        if (entry.visible && !entry.separator) {
            return true;
        }
    }
    return false;
}

const TrayMenuEntry* TrayMenu::entry(int id) const {
    // Rejects 0 and negative ids before the cast to an unsigned type. The returned pointer lasts
    // only until the next setEntries.
    if (id < 1 || static_cast<std::size_t>(id) > entries_.size()) {
        return nullptr;
    }
    return &entries_[static_cast<std::size_t>(id) - 1];
}

bool TrayMenu::trigger(int id) {
    const TrayMenuEntry* chosen = entry(id);
    if (chosen == nullptr || chosen->separator || !chosen->visible || !chosen->enabled || !chosen->action) {
        return false;
    }
    // A copy: the action may set new entries.
    std::function<void()> action = chosen->action;
    action();
    return true;
}

QMenu* TrayMenu::contextMenu() {
    // Built on first request, so a program that never asks for it creates no widget. This object
    // keeps ownership of the menu.
    if (!menu_) {
        menu_ = std::make_unique<QMenu>();
        menu_->setAccessibleName(QStringLiteral("Dorvo"));
        syncContextMenu();
    }
    return menu_.get();
}

void TrayMenu::syncContextMenu() {
    if (!menu_) {
        return;
    }
    // With an unchanged count the QActions are kept and only updated below, so an open menu is not
    // emptied.
    if (actions_.size() != entries_.size()) {
        menu_->clear();
        actions_.clear();
        for (std::size_t i = 0; i < entries_.size(); ++i) {
            QAction* action = menu_->addAction(QString());
            const int id = static_cast<int>(i) + 1;
            // Captures the id, not the entry: a kept QAction then runs whatever action the entry
            // at that position holds when clicked.
            connect(action, &QAction::triggered, this, [this, id] { trigger(id); });
            actions_.push_back(action);
        }
    }
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        const TrayMenuEntry& entry = entries_[i];
        QAction* action = actions_[i];
        // Set both ways, since a reused QAction may have been a separator before.
        action->setSeparator(entry.separator);
        action->setText(entry.separator ? QString() : literalMenuText(entry.label));
        action->setVisible(entry.visible);
        action->setEnabled(entry.enabled);
    }
}

} // namespace dorvo
