// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "settings/SettingsStore.h"
#include "support/EngineFixture.h"
#include "windows/DorvoPalette.h"
#include "windows/DorvoSettings.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QTest>
#include <memory>

namespace dorvo::testing {

// The settings window's content over a launched controller on the simulated platform, shown on the test run's
// X server in the light look. The sim's settings window is "open", so "Done" has something to close.
class SettingsFixture : public EngineFixture {
protected:
    void SetUp() override {
        applyDorvoPalette(*qApp, false);
        launch();
        controller->openSettings();
        settings = std::make_unique<DorvoSettings>(controller);
        settings->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(settings.get()));
        // Focus moves (and so a typed field commits) only in the active window.
        settings->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(settings.get()));
        clearNotifications();
    }

    void TearDown() override { settings.reset(); }

    // The one visible control of kind T named `name` on tab `tab` (selecting that tab first).
    template <class T> T* control(int tab, const QString& name) {
        settings->selectTab(tab);
        QApplication::processEvents();
        T* found = nullptr;
        for (T* candidate : settings->page(tab)->widget()->findChildren<T*>()) {
            if (candidate->isVisible() && candidate->accessibleName() == name) {
                EXPECT_EQ(found, nullptr) << "two controls named " << name.toStdString();
                found = candidate;
            }
        }
        EXPECT_NE(found, nullptr) << "no visible control named " << name.toStdString() << " on tab " << tab;
        return found;
    }

    // A genuine click in the settings window, then `button` pressed by the mouse.
    void clickInSettings(QAbstractButton* button) {
        sim.advance(0.01);
        sim.userInterface().clickIn(EventWindow::Settings);
        QTest::mouseClick(button, Qt::LeftButton);
    }

    // A click on a check box's indicator.
    static void clickBox(QAbstractButton* box) {
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
    }

    // The preferences the store holds now.
    Preferences stored() { return SettingsStore::loadPreferences(sim.defaults()); }
    std::string footer() const { return settings->messageLabel()->text().toStdString(); }

    std::unique_ptr<DorvoSettings> settings;
};

} // namespace dorvo::testing
