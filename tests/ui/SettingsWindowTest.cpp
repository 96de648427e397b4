// SPDX-License-Identifier: GPL-3.0-or-later
#include "SettingsFixture.h"
#include "windows/SettingsControls.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <cstdlib>

namespace dorvo::testing {
namespace {

const char* const kTabNames[] = {"shift", "movement", "roster", "app-rules", "power-login", "profiles"};

// The controls a user operates on `root`: buttons, lists, steppers, fields; not the parts inside another control.
std::vector<QWidget*> controlsOf(QWidget* root) {
    auto isControl = [](QWidget* w) {
        return qobject_cast<QAbstractButton*>(w) || qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractSpinBox*>(w) ||
               qobject_cast<QLineEdit*>(w);
    };
    std::vector<QWidget*> result;
    for (QWidget* w : root->findChildren<QWidget*>()) {
        bool inner = false;
        for (QWidget* up = w->parentWidget(); up && up != root; up = up->parentWidget()) {
            inner = inner || isControl(up);
        }
        if (isControl(w) && !inner && w->isVisible()) {
            result.push_back(w);
        }
    }
    return result;
}

// Everything visible that shows something: the controls and the labels.
std::vector<QWidget*> piecesOf(QWidget* root) {
    auto pieces = controlsOf(root);
    for (QLabel* label : root->findChildren<QLabel*>()) {
        if (label->isVisible() && !label->text().isEmpty()) {
            pieces.push_back(label);
        }
    }
    return pieces;
}

class SettingsWindow : public SettingsFixture {
protected:
    // A rich state, so every kind of row and card is on screen.
    void fill() {
        setPreferences([](Preferences& p) {
            p.mode = Mode::Both;
            p.customRegion = true;
            p.endWithApp = "org.gnome.Terminal";
            p.rosters = {Roster()};
            p.rules = {AppRule("Terminal", "org.gnome.Terminal"), AppRule("ChatGPT", "com.openai.chat")};
        });
        controller->saveProfile("My shift");
        controller->saveProfile("Night shift");
        controller->setSettingsMessage("Saved Night shift.");
    }

    QImage render(QWidget* widget) {
        QImage image(widget->size() * 2, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(2);
        image.fill(Qt::transparent);
        widget->render(&image);
        return image;
    }
};

TEST_F(SettingsWindow, FrameTabsAndDone) {
    EXPECT_EQ(settings->size(), QSize(650, 650));
    EXPECT_TRUE(settings->tabButton(0)->isChecked());
    QTest::mouseClick(settings->tabButton(3), Qt::LeftButton);
    EXPECT_EQ(settings->selectedTab(), 3);
    EXPECT_TRUE(settings->tabButton(3)->isChecked());
    EXPECT_FALSE(settings->tabButton(0)->isChecked());
    EXPECT_TRUE(settings->page(3)->isVisible());
    EXPECT_FALSE(settings->page(0)->isVisible());

    // The arrow keys move between tabs.
    settings->tabButton(3)->setFocus();
    QTest::keyClick(settings->tabButton(3), Qt::Key_Right);
    EXPECT_EQ(settings->selectedTab(), 4);
    QTest::keyClick(settings->tabButton(4), Qt::Key_Left);
    EXPECT_EQ(settings->selectedTab(), 3);

    // The typed profile name and the tab survive hiding and showing.
    auto* name = control<QLineEdit>(5, "Profile name");
    name->setText("Late shift");
    settings->selectTab(2);
    settings->hide();
    settings->show();
    EXPECT_EQ(settings->selectedTab(), 2);
    EXPECT_EQ(settings->profileName(), "Late shift");

    // "Done" is the default button and closes through the controller, by click or by Return.
    EXPECT_TRUE(settings->doneButton()->isDefault());
    ASSERT_TRUE(sim.userInterface().settingsWindowVisible());
    QTest::mouseClick(settings->doneButton(), Qt::LeftButton);
    EXPECT_FALSE(sim.userInterface().settingsWindowVisible());
    controller->openSettings();
    QTest::keyClick(settings.get(), Qt::Key_Return);
    EXPECT_FALSE(sim.userInterface().settingsWindowVisible());

    // The footer shows the controller's message as it changes, even after being hidden.
    settings->hide();
    controller->setSettingsMessage("Settings exported.");
    settings->show();
    EXPECT_EQ(footer(), "Settings exported.");
}

TEST_F(SettingsWindow, EveryControlHasANameAndTakesTheKeyboard) {
    fill();
    for (int tab = 0; tab < DorvoSettings::kTabCount; ++tab) {
        settings->selectTab(tab);
        QApplication::processEvents();
        for (QWidget* w : controlsOf(settings.get())) {
            QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(w);
            ASSERT_NE(accessible, nullptr);
            EXPECT_FALSE(accessible->text(QAccessible::Name).isEmpty())
                << kTabNames[tab] << ": " << w->metaObject()->className();
            // The tab bar is one stop for Tab (the selected tab); the arrow keys move between tabs.
            const bool otherTab =
                qobject_cast<AccentButton*>(w) && w->parentWidget() == settings.get() && w != settings->tabButton(tab);
            EXPECT_TRUE(otherTab || (w->focusPolicy() & Qt::TabFocus))
                << kTabNames[tab] << ": " << accessible->text(QAccessible::Name).toStdString();
        }
    }
}

// Renders every tab in both looks (written next to the test run, and to docs/screenshots when
// DORVO_UPDATE_SCREENSHOTS is set) and fails on a broken layout: a piece outside the window or its page,
// overlapping pieces, or a label or button smaller than its text needs.
TEST_F(SettingsWindow, EveryTabRendersWithoutABrokenLayout) {
    fill();
    const QString out = QDir::temp().filePath("dorvo-settings-screens");
    QDir().mkpath(out);
    const char* update = std::getenv("DORVO_UPDATE_SCREENSHOTS");
    const char* source = std::getenv("DORVO_SOURCE_DIR");
    for (bool dark : {false, true}) {
        applyDorvoPalette(*qApp, dark);
        for (int tab = 0; tab < DorvoSettings::kTabCount; ++tab) {
            SCOPED_TRACE(kTabNames[tab]);
            settings->selectTab(tab);
            settings->page(tab)->verticalScrollBar()->setValue(0);
            QApplication::processEvents();
            QWidget* page = settings->page(tab)->widget();
            const QRect window = settings->rect();
            const int pageWidth = settings->page(tab)->viewport()->width();
            auto pieces = piecesOf(page);
            for (QWidget* w : piecesOf(settings.get())) {
                if (!page->isAncestorOf(w)) {
                    const QRect r(w->mapTo(settings.get(), QPoint(0, 0)), w->size());
                    EXPECT_TRUE(window.contains(r)) << w->metaObject()->className();
                }
            }
            for (std::size_t i = 0; i < pieces.size(); ++i) {
                QWidget* a = pieces[i];
                const QRect ra(a->mapTo(page, QPoint(0, 0)), a->size());
                const QString what =
                    a->accessibleName().isEmpty() ? a->property("text").toString() : a->accessibleName();
                EXPECT_GE(ra.left(), 0) << what.toStdString();
                EXPECT_LE(ra.right(), pageWidth) << what.toStdString();
                if (auto* label = qobject_cast<QLabel*>(a); label && label->wordWrap()) {
                    EXPECT_GE(a->height(), label->heightForWidth(a->width())) << what.toStdString();
                } else {
                    EXPECT_GE(a->width(), a->minimumSizeHint().width()) << what.toStdString();
                    EXPECT_GE(a->height(), a->minimumSizeHint().height()) << what.toStdString();
                }
                for (std::size_t j = i + 1; j < pieces.size(); ++j) {
                    QWidget* b = pieces[j];
                    if (a->isAncestorOf(b) || b->isAncestorOf(a)) {
                        continue;
                    }
                    const QRect rb(b->mapTo(page, QPoint(0, 0)), b->size());
                    EXPECT_FALSE(ra.intersects(rb))
                        << what.toStdString() << " overlaps " << b->accessibleName().toStdString()
                        << b->property("text").toString().toStdString();
                }
            }
            // No keyboard focus ring in the pictures.
            if (QWidget* focused = QApplication::focusWidget()) {
                focused->clearFocus();
            }
            const QString file = QStringLiteral("settings-%1%2.png").arg(kTabNames[tab], dark ? "-dark" : "");
            const QImage shot = render(settings.get());
            ASSERT_TRUE(shot.save(QDir(out).filePath(file)));
            // The whole page, scrolled or not, for looking at every row.
            ASSERT_TRUE(render(page).save(QDir(out).filePath(QStringLiteral("page-") + file)));
            if (update && source && (!dark || tab == 0)) {
                const QString docs = QString(source) + QStringLiteral("/docs/screenshots");
                QDir().mkpath(docs);
                ASSERT_TRUE(shot.save(QDir(docs).filePath(file)));
            }
        }
    }
    applyDorvoPalette(*qApp, false);
}

} // namespace
} // namespace dorvo::testing
