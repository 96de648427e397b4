// SPDX-License-Identifier: GPL-3.0-or-later
// The panel and every settings tab in the light and the dark look, read from what they draw at two pixels per
// point: each text at least 4.5:1 against the background behind it, each control known by its shape (a check
// box, a field, a list, a stepper, a scroll bar's handle) at least 3:1 against what surrounds it (WCAG AA), and
// every widget in the one typeface of the interface.
#include "PanelFixture.h"
#include "menubar/PanelControls.h"
#include "menubar/PanelDecor.h"
#include "menubar/PanelText.h"
#include "menubar/SettingControls.h"
#include "windows/DorvoPalette.h"
#include "windows/DorvoSettings.h"
#include "windows/DorvoTypography.h"
#include "windows/SettingsControls.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleOption>
#include <QTest>
#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace dorvo::testing {
namespace {

double luminance(QRgb rgb) {
    auto channel = [](int value) {
        const double v = value / 255.0;
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(rgb)) + 0.7152 * channel(qGreen(rgb)) + 0.0722 * channel(qBlue(rgb));
}

double contrast(QRgb a, QRgb b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QString hex(QRgb rgb) {
    return QColor(rgb).name().toUpper();
}

// A picture of what the user sees, at two pixels per point; boxes are in points.
class Picture {
public:
    explicit Picture(QImage image) : image_(std::move(image)) {}

    // The colour most of `box` has: the background behind a text or around a control.
    QRgb mostCommon(const QRect& box) const {
        std::map<QRgb, int> counts;
        forEach(box, [&](QRgb rgb) { ++counts[rgb]; });
        QRgb best = 0;
        int most = -1;
        for (const auto& [rgb, count] : counts) {
            if (count > most) {
                best = rgb;
                most = count;
            }
        }
        return best;
    }

    // The colour in `box` that stands out most from `background`: the ink of a text, the edge of a control.
    QRgb strongest(const QRect& box, QRgb background) const {
        QRgb best = background;
        forEach(box, [&](QRgb rgb) {
            if (contrast(rgb, background) > contrast(best, background)) {
                best = rgb;
            }
        });
        return best;
    }

    // The colour most of the ring `width` points wide just outside `box` has.
    QRgb around(const QRect& box, int width) const {
        std::map<QRgb, int> counts;
        const QRect outer = box.adjusted(-width, -width, width, width);
        forEach(
            outer, [&](QRgb rgb) { ++counts[rgb]; }, box);
        QRgb best = 0;
        int most = -1;
        for (const auto& [rgb, count] : counts) {
            if (count > most) {
                best = rgb;
                most = count;
            }
        }
        return best;
    }

private:
    template <class F> void forEach(const QRect& box, F&& visit, const QRect& except = {}) const {
        const QRect pixels(box.topLeft() * 2, box.size() * 2);
        const QRect skip(except.topLeft() * 2, except.size() * 2);
        const QRect inside = pixels.intersected(image_.rect());
        for (int y = inside.top(); y <= inside.bottom(); ++y) {
            for (int x = inside.left(); x <= inside.right(); ++x) {
                if (!except.isNull() && skip.contains(x, y)) {
                    continue;
                }
                visit(image_.pixel(x, y) | 0xFF000000u);
            }
        }
    }

    QImage image_;
};

// `root` drawn on `background` at two pixels per point, opaque.
QImage draw(QWidget& root, const QColor& background) {
    QImage image(root.size() * 2, QImage::Format_RGB32);
    image.setDevicePixelRatio(2);
    image.fill(background);
    root.render(&image);
    image.setDevicePixelRatio(1);
    return image;
}

bool isTextWidget(const QWidget* w) {
    if (const auto* label = qobject_cast<const QLabel*>(w)) {
        return !label->text().isEmpty();
    }
    if (const auto* text = qobject_cast<const PanelText*>(w)) {
        return !text->text().isEmpty();
    }
    if (const auto* button = qobject_cast<const QAbstractButton*>(w)) {
        return !button->text().isEmpty();
    }
    return qobject_cast<const QComboBox*>(w) || qobject_cast<const QAbstractSpinBox*>(w) ||
           qobject_cast<const SymbolLabel*>(w) || qobject_cast<const TabularValue*>(w);
}

bool insideAControl(const QWidget* w, const QWidget* root) {
    for (const QWidget* up = w->parentWidget(); up != nullptr && up != root; up = up->parentWidget()) {
        if (qobject_cast<const QAbstractButton*>(up) || qobject_cast<const QComboBox*>(up) ||
            qobject_cast<const QAbstractSpinBox*>(up)) {
            return true;
        }
    }
    return false;
}

std::string describe(const QWidget* w) {
    QString name = w->accessibleName();
    if (const auto* label = qobject_cast<const QLabel*>(w); label && name.isEmpty()) {
        name = label->text().left(40);
    }
    if (const auto* text = qobject_cast<const PanelText*>(w); text && name.isEmpty()) {
        name = text->text().left(40);
    }
    return std::string(w->metaObject()->className()) + " \"" + name.toStdString() + "\"";
}

// Every contrast below its mark in `root` as drawn (its widgets shown as they are now), one line per fault. What
// lies inside `skip` is left out (a page looked at on its own, where the window shows only part of it).
std::vector<std::string> contrastFaults(QWidget& root, const QWidget* skip = nullptr) {
    const Picture picture(draw(root, root.palette().color(QPalette::Window)));
    std::vector<std::string> faults;
    auto box = [&](const QWidget* w, QRect r) { return QRect(w->mapTo(&root, r.topLeft()), r.size()); };
    auto require = [&](const QWidget* w, const char* what, QRgb a, QRgb b, double mark) {
        const double measured = contrast(a, b);
        if (measured < mark) {
            faults.push_back(describe(w) + ": " + what + " " + hex(a).toStdString() + " on " + hex(b).toStdString() +
                             " is " + std::to_string(measured).substr(0, 4) + ":1");
        }
    };
    for (QWidget* w : root.findChildren<QWidget*>()) {
        if (!w->isVisibleTo(&root) || !w->isEnabled() || insideAControl(w, &root) ||
            (skip != nullptr && (w == skip || skip->isAncestorOf(w)))) {
            continue;
        }
        const QRect whole = box(w, w->rect());
        if (!QRect(QPoint(), root.size()).contains(whole.center())) {
            continue;
        }
        if (auto* check = qobject_cast<QCheckBox*>(w)) {
            QStyleOptionButton option;
            option.initFrom(check);
            const QRect indicator = box(w, w->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, w));
            const QRect label = box(w, w->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, w));
            const QRgb around = picture.around(indicator, 2);
            require(w, "box", picture.strongest(indicator, around), around, 3);
            const QRgb behind = picture.mostCommon(label);
            require(w, "text", picture.strongest(label, behind), behind, 4.5);
            continue;
        }
        if (qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QLineEdit*>(w)) {
            // The edge: the outer two points of the control against the two around it.
            const QRgb around = picture.around(whole, 2);
            QRgb edge = around;
            for (const QRect& side : {QRect(whole.left(), whole.top(), whole.width(), 2),
                                      QRect(whole.left(), whole.bottom() - 1, whole.width(), 2),
                                      QRect(whole.left(), whole.top(), 2, whole.height()),
                                      QRect(whole.right() - 1, whole.top(), 2, whole.height())}) {
                const QRgb strongest = picture.strongest(side, around);
                if (contrast(strongest, around) > contrast(edge, around)) {
                    edge = strongest;
                }
            }
            require(w, "edge", edge, around, 3);
        }
        if (auto* bar = qobject_cast<QScrollBar*>(w)) {
            QStyleOptionSlider option;
            option.initFrom(bar);
            option.orientation = bar->orientation();
            option.minimum = bar->minimum();
            option.maximum = bar->maximum();
            option.sliderPosition = bar->sliderPosition();
            option.sliderValue = bar->value();
            option.singleStep = bar->singleStep();
            option.pageStep = bar->pageStep();
            option.subControls = QStyle::SC_All;
            const QRect handle =
                box(w, w->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, w));
            const QRect groove =
                box(w, w->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarGroove, w));
            const QRgb trough = picture.mostCommon(groove);
            require(w, "handle", picture.strongest(handle, trough), trough, 3);
            continue;
        }
        if (isTextWidget(w)) {
            // A control's text lies on the control's own fill, inside its edge.
            const bool framed =
                qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QLineEdit*>(w);
            const QRgb behind = picture.mostCommon(framed ? whole.adjusted(3, 3, -3, -3) : whole);
            require(w, "text", picture.strongest(whole, behind), behind, 4.5);
        }
    }
    return faults;
}

// Every widget whose font is not the interface's face, one line per family found.
std::vector<std::string> otherFaces(const QWidget& root, const QString& face) {
    std::map<std::string, std::string> found;
    auto look = [&](const QWidget* w, const QFont& font) {
        const QString family = QFontInfo(font).family();
        if (family != face) {
            found.emplace(family.toStdString(), describe(w));
        }
    };
    look(&root, root.font());
    for (const QWidget* w : root.findChildren<QWidget*>()) {
        look(w, w->font());
        if (const auto* text = qobject_cast<const PanelText*>(w)) {
            look(w, text->fittedFont());
        }
    }
    std::vector<std::string> faults;
    for (const auto& [family, example] : found) {
        faults.push_back(family + " (for example " + example + ")");
    }
    return faults;
}

class LooksTest : public PanelFixture {
protected:
    // A state with every kind of row and card.
    void fill() {
        setPreferences([](Preferences& p) {
            p.customRegion = true;
            p.endWithApp = "org.gnome.Terminal";
            p.rosters = {Roster()};
            p.rules = {AppRule("Terminal", "org.gnome.Terminal")};
        });
        controller->saveProfile("My shift");
        controller->setSettingsMessage("Saved My shift.");
    }
};

TEST_F(LooksTest, EveryTextAndControlStandsOutInBothLooks) {
    fill();
    for (bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        setDark(dark);
        showPanel();
        // The panel on break (the status card with its caption), then working.
        for (const std::string& fault : contrastFaults(*panel)) {
            ADD_FAILURE() << "panel: " << fault;
        }
        activateFromPanel();
        QApplication::processEvents();
        for (const std::string& fault : contrastFaults(*panel)) {
            ADD_FAILURE() << "working panel: " << fault;
        }
        controller->pause();
        hidePanel();

        DorvoSettings settings(controller);
        settings.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&settings));
        for (int tab = 0; tab < DorvoSettings::kTabCount; ++tab) {
            settings.selectTab(tab);
            QApplication::processEvents();
            if (QWidget* focused = QApplication::focusWidget()) {
                focused->clearFocus();
            }
            const std::string name = settings.tabButton(tab)->text().toStdString();
            // The window as shown (tabs, footer, scroll bar), then the whole page, scrolled or not.
            for (const std::string& fault : contrastFaults(settings, settings.page(tab)->widget())) {
                ADD_FAILURE() << name << ": " << fault;
            }
            for (const std::string& fault : contrastFaults(*settings.page(tab)->widget())) {
                ADD_FAILURE() << name << " page: " << fault;
            }
        }
    }
}

// Row labels, tabs, buttons and lists are in the same face as the headings: Manrope where it is installed (the
// package depends on it), else the desktop's font.
TEST_F(LooksTest, OneTypefaceAcrossThePanelAndTheSettings) {
    fill();
    const QString face = QFontInfo(DorvoTypography::heading(13)).family();
    if (DorvoTypography::hasManrope()) {
        EXPECT_EQ(face, "Manrope");
    }
    showPanel();
    for (const std::string& fault : otherFaces(*panel, face)) {
        ADD_FAILURE() << "panel: " << fault;
    }
    DorvoSettings settings(controller);
    settings.show();
    for (int tab = 0; tab < DorvoSettings::kTabCount; ++tab) {
        settings.selectTab(tab);
        QApplication::processEvents();
        for (const std::string& fault : otherFaces(*settings.page(tab)->widget(), face)) {
            ADD_FAILURE() << settings.tabButton(tab)->text().toStdString() << ": " << fault;
        }
    }
    for (const std::string& fault : otherFaces(settings, face)) {
        ADD_FAILURE() << "settings window: " << fault;
    }
}

} // namespace
} // namespace dorvo::testing
