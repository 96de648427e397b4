// SPDX-License-Identifier: GPL-3.0-or-later
#include "LogindFixture.h"

namespace dorvo::testing {

void LogindFixture::TearDown() {
    if (screenSaver != nullptr) {
        // Leaves the shared X server's screen saver off for the next test.
        xset({"s", "reset"});
        screenSaver.reset();
    }
}

ScreenSaverState* LogindFixture::xScreenSaver() {
    if (screenSaver == nullptr) {
        screenSaver = std::make_unique<X11ScreenSaverWatch>(QByteArray());
    }
    return screenSaver.get();
}

} // namespace dorvo::testing
