// SPDX-License-Identifier: GPL-3.0-or-later
#include "WidgetLayoutCheck.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <utility>

namespace dorvo::testing {
namespace {

// Walks a widget tree and collects one line of text for each layout fault, and can enlarge the
// fonts of such a tree. clippedOrOverlapping starts the recursion at the root; each level holds
// its shown children against the parent's area, then against their own needs, descends into those
// that are not controls, and compares siblings last. All levels append to one vector, so a fault
// deep in the tree comes before the overlaps of the levels above it. Geometry is read as it
// stands, with no layout pass forced, so the window must be laid out before the call.
bool isControl(const QWidget* w) {
    return qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QComboBox*>(w) ||
           qobject_cast<const QAbstractSpinBox*>(w) || qobject_cast<const QLineEdit*>(w) ||
           qobject_cast<const QAbstractSlider*>(w);
}

// An accessible name wins over the visible text. Only the text is put in quotes, so a report tells
// the two apart: a label reading Interval becomes QLabel "Interval".
std::string describe(const QWidget* w) {
    QString name = w->accessibleName();
    if (name.isEmpty()) {
        if (const auto* label = qobject_cast<const QLabel*>(w)) {
            name = QStringLiteral("\"%1\"").arg(label->text().left(40));
        } else if (const auto* button = qobject_cast<const QAbstractButton*>(w)) {
            name = QStringLiteral("\"%1\"").arg(button->text());
        }
    }
    return std::string(w->metaObject()->className()) + (name.isEmpty() ? "" : " " + name.toStdString());
}

std::string rectText(const QRect& r) {
    return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
           std::to_string(r.height());
}

// The scroll area whose viewport `w` is, or none.
const QScrollArea* scrollAreaOfViewport(const QWidget* w) {
    // A scroll area also parents widgets other than its viewport, hence the comparison with
    // viewport(). A widget without a parent gives none, as qobject_cast passes null through.
    const auto* area = qobject_cast<const QScrollArea*>(w->parentWidget());
    return area != nullptr && area->viewport() == w ? area : nullptr;
}

void tooSmall(const QWidget* w, std::vector<std::string>& problems) {
    if (const auto* label = qobject_cast<const QLabel*>(w)) {
        if (label->text().isEmpty()) {
            return;
        }
        if (label->wordWrap()) {
            // The height a wrapping label needs depends on the width it was given, so it is asked
            // for that width: at 200 wide and needing 48, a height of 32 is reported and 48
            // passes.
            if (w->height() < label->heightForWidth(w->width())) {
                problems.push_back(describe(w) + " is " + std::to_string(w->height()) + " high for lines " +
                                   std::to_string(label->heightForWidth(w->width())) + " high");
            }
            return;
        }
    }
    if (qobject_cast<const QLabel*>(w) == nullptr && !isControl(w)) {
        return;
    }
    // A widget without a hint answers -1 by -1, which no size falls below, so it is not reported.
    const QSize need = w->minimumSizeHint();
    if (w->width() < need.width() || w->height() < need.height()) {
        problems.push_back(describe(w) + " is " + rectText(QRect(QPoint(), w->size())) + ", smaller than the " +
                           std::to_string(need.width()) + "x" + std::to_string(need.height()) + " it needs");
    }
}

void check(const QWidget* parent, std::vector<std::string>& problems) {
    std::vector<const QWidget*> shown;
    for (const QObject* object : parent->children()) {
        const auto* w = qobject_cast<const QWidget*>(object);
        // isVisibleTo asks whether the child would show if the parent did, so a root that was
        // never shown can be checked too. Child windows are skipped because their geometry is not
        // relative to the parent.
        if (w == nullptr || w->isWindow() || !w->isVisibleTo(parent)) {
            continue;
        }
        shown.push_back(w);
        const QRect box = w->geometry();
        if (const QScrollArea* area = scrollAreaOfViewport(parent); area != nullptr && area->widget() == w) {
            // A page reaches as far as the scroll bar goes.
            const int reach = parent->height() + area->verticalScrollBar()->maximum();
            // Sizes are compared, not positions, since a scrolled page has a negative top. With a
            // viewport 600 high and a scroll maximum of 300 the reach is 900: a page 900 high
            // passes, one of 901 is reported.
            if (box.width() > parent->width() || box.height() > reach) {
                problems.push_back(describe(w) + " (" + rectText(box) +
                                   ") reaches beyond what its scroll area shows (" + std::to_string(parent->width()) +
                                   " wide, " + std::to_string(reach) + " high)");
            }
        } else if (!parent->rect().contains(box)) {
            problems.push_back(describe(w) + " (" + rectText(box) + ") is cut by " + describe(parent) + " (" +
                               rectText(parent->rect()) + ")");
        }
        tooSmall(w, problems);
        if (!isControl(w)) {
            check(w, problems);
        }
    }
    for (std::size_t i = 0; i < shown.size(); ++i) {
        // Starting at i + 1 reports each pair once and never holds a widget against itself.
        for (std::size_t j = i + 1; j < shown.size(); ++j) {
            const QWidget* a = shown[i];
            const QWidget* b = shown[j];
            if (a->testAttribute(Qt::WA_TransparentForMouseEvents) ||
                b->testAttribute(Qt::WA_TransparentForMouseEvents)) {
                continue;
            }
            // Widgets that merely touch do not intersect: one at x 0 and 10 wide ends at 9, so a
            // neighbour at 10 is fine.
            if (a->geometry().intersects(b->geometry())) {
                problems.push_back(describe(a) + " overlaps " + describe(b));
            }
        }
    }
}

} // namespace

std::vector<std::string> clippedOrOverlapping(const QWidget& root) {
    std::vector<std::string> problems;
    check(&root, problems);
    return problems;
}

void scaleText(QWidget& root, qreal factor) {
    // All fonts are read before the first is set. Setting a parent's font reaches the children
    // that inherit it, so a child read afterwards would grow twice: 10 points at factor 1.5 would
    // end at 22.5 instead of 15.
    std::vector<std::pair<QWidget*, QFont>> fonts;
    fonts.emplace_back(&root, root.font());
    for (QWidget* w : root.findChildren<QWidget*>()) {
        fonts.emplace_back(w, w->font());
    }
    for (auto& [w, font] : fonts) {
        // A font sized in points reports a pixel size of -1. Pixel sizes are whole numbers, so 13
        // at factor 1.5 is rounded from 19.5 to 20.
        if (font.pixelSize() > 0) {
            font.setPixelSize(qRound(font.pixelSize() * factor));
        } else {
            font.setPointSizeF(font.pointSizeF() * factor);
        }
        w->setFont(font);
    }
}

} // namespace dorvo::testing
