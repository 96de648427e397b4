// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>
#include <QIcon>
#include <QString>
#include <memory>
#include <vector>

class QLineEdit;
class QListWidget;

namespace dorvo {

class IconThemeFiles;

// An installed application the user can choose: its display name, its icon (a theme icon name or a file
// path) and the path of its desktop entry, which is the answer.
struct ApplicationChoice {
    QString name;
    QString icon;
    QString entryPath;
};

// A modal list of installed applications, searchable by name, for choosing one. Main thread only.
class ApplicationChooser : public QDialog {
    Q_OBJECT
public:
    ApplicationChooser(const QString& title, std::vector<ApplicationChoice> choices, QWidget* parent = nullptr);

    // The chosen entry's path once accepted; empty otherwise.
    QString chosenPath() const;

    // The icon shown for a choice's icon: a theme name, looked up in the session's icon themes, or an absolute
    // path; either is read, when first drawn, only from a regular file.
    static QIcon iconFor(const QString& icon);
    static QIcon iconFor(const QString& icon, std::shared_ptr<IconThemeFiles> themes);

    // For tests and keyboard users alike: the search field and the list.
    QLineEdit* searchField() const { return search_; }
    QListWidget* list() const { return list_; }

private:
    void filter(const QString& text);

    QLineEdit* search_ = nullptr;
    QListWidget* list_ = nullptr;
};

} // namespace dorvo
