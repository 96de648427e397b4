// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QMenu;

namespace dorvo {

// One line of the tray item's menu: a titled entry that runs `action` when chosen, or a separator line.
struct TrayMenuEntry {
    QString label;
    bool separator = false;
    bool visible = true;
    bool enabled = true;
    std::function<void()> action;
};

// The tray item's menu as a list of entries, shown two ways: exported over D-Bus for a StatusNotifierItem's host
// (DBusMenuExporter), and as a QMenu that an XEmbed icon pops up. Entries keep their place for the menu's
// lifetime: entry i has the id i + 1 (0 is the menu itself), and an entry that is not offered is hidden, not
// removed. Main thread only.
class TrayMenu : public QObject {
    Q_OBJECT
public:
    explicit TrayMenu(QObject* parent = nullptr);
    ~TrayMenu() override;

    // Replaces the entries. The same number of entries as before keeps the layout and announces only the
    // entries whose label, visibility or enabled state changed; another number lays the menu out anew.
    void setEntries(std::vector<TrayMenuEntry> entries);
    const std::vector<TrayMenuEntry>& entries() const { return entries_; }
    // Whether any entry is shown.
    bool offersAnything() const;

    // The entry with this id, or null.
    const TrayMenuEntry* entry(int id) const;
    // Runs the entry's action when it is shown and enabled; false when there is no such entry to choose.
    bool trigger(int id);

    // The menu for an XEmbed icon, kept up to date with the entries (made on first use).
    QMenu* contextMenu();

signals:
    // The entries were laid out anew (their number changed).
    void layoutChanged();
    // These entries' label, visibility or enabled state changed.
    void entriesChanged(const QList<int>& ids);

private:
    void syncContextMenu();

    std::vector<TrayMenuEntry> entries_;
    std::unique_ptr<QMenu> menu_;
    std::vector<QAction*> actions_;
};

} // namespace dorvo
