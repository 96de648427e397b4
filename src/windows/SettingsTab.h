// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "engine/AppDelegate.h"

#include <QLayout>
#include <QStringList>
#include <QWidget>
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QCheckBox;
class QFrame;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace dorvo {

// One page of the settings window: a column of rows, notes and headings that reads the controller and writes
// through it. It keeps no settings of its own; refresh() brings every control in line with the controller
// (without emitting the controls' change signals) and runs after every change the controller announces.
class SettingsTab : public QWidget {
    Q_OBJECT
public:
    SettingsTab(std::shared_ptr<AppDelegate> model, QWidget* parent = nullptr);

    virtual void refresh() = 0;

protected:
    AppDelegate& model() const { return *model_; }
    // Assigns a copy of the preferences with `change` applied: one assignment per edit.
    void editPreferences(const std::function<void(Preferences&)>& change);

    // The page's column: 14 pixels between items.
    QVBoxLayout* column() const { return column_; }
    void add(QWidget* item);
    void add(QLayout* item);

    // A labelled setting line: the label in a 180-pixel column, then the content.
    QWidget* row(const QString& label, QWidget* content);
    QWidget* row(const QString& label, QLayout* content);
    // Secondary-coloured text that wraps over as many lines as it needs.
    QLabel* note(const QString& text);
    // A section heading in the heading face at 13.
    QLabel* heading(const QString& text);
    QCheckBox* toggle(const QString& label);
    QFrame* divider();

    // Makes `cards` one card per entry of the list `member` of the preferences (`count` of them). Cards belong
    // to positions in the list, so an edit never rebuilds them and focus stays where it was; a card is made
    // as Card(edit, remove, list) and added to `list`'s layout. `edit` changes the entry at the card's
    // position; `remove` removes every entry with that entry's id.
    template <class Card, class Entry>
    void matchCards(std::vector<Card*>& cards, QWidget* list, std::size_t count,
                    std::vector<Entry> Preferences::*member) {
        while (cards.size() < count) {
            const std::size_t index = cards.size();
            auto edit = [this, index, member](const std::function<void(Entry&)>& change) {
                editPreferences([&](Preferences& p) {
                    if (index < (p.*member).size()) {
                        change((p.*member)[index]);
                    }
                });
            };
            auto remove = [this, index, member] {
                editPreferences([&](Preferences& p) {
                    if (index < (p.*member).size()) {
                        const Uuid id = (p.*member)[index].id;
                        std::erase_if(p.*member, [&](const Entry& entry) { return entry.id == id; });
                    }
                });
            };
            auto* card = new Card(edit, remove, list);
            list->layout()->addWidget(card);
            cards.push_back(card);
        }
        // A card going away may be running its own Remove: it is deleted once control returns to the loop.
        while (cards.size() > count) {
            cards.back()->hide();
            cards.back()->deleteLater();
            cards.pop_back();
        }
    }

private:
    std::shared_ptr<AppDelegate> model_;
    QVBoxLayout* column_;
};

// Text helpers shared by the pages.
QString toQString(const std::string& text);
std::string toStdString(const QString& text);

// A choice's list speaks in stored spellings: every value's spelling in the settings' order, the spelling of
// the value held, and the value a spelling stands for.
template <class E> QStringList choiceValues() {
    QStringList values;
    for (const auto& entry : ChoiceTable<E>::spellings) {
        values << QString::fromUtf8(entry.text.data(), static_cast<qsizetype>(entry.text.size()));
    }
    return values;
}
template <class E> QString storedText(const Choice<E>& choice) {
    return QString::fromUtf8(choice.stored().data(), static_cast<qsizetype>(choice.stored().size()));
}
template <class E> Choice<E> chosenValue(const QString& value) {
    return Choice<E>::fromStored(toStdString(value));
}
// Shows `label` in the secondary text colour.
void makeSecondary(QLabel* label);
// Sets a label's text only when it differs (keeps selections and avoids relayout).
void setTextIfChanged(QLabel* label, const QString& text);
// `text` as a button or check box label shows it: "&" does not mark a mnemonic.
QString buttonText(const QString& text);
// A push button named for accessibility by its text, which Return in the window never presses (Return
// belongs to "Done").
QPushButton* button(const QString& text, QWidget* parent);
// A horizontal line of widgets with no margins.
QHBoxLayout* line(std::initializer_list<QWidget*> items, int spacing = 8);

} // namespace dorvo
