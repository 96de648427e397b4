#include "LogindFixture.h"

#include <X11/Xlib.h>

namespace dorvo::testing {

void LogindFixture::TearDown() {
    if (display != nullptr) {
        // Leaves the shared X server's screen saver off for the next test.
        xset({"s", "reset"});
        XCloseDisplay(display);
    }
}

Display* LogindFixture::xDisplay() {
    if (display == nullptr) {
        display = XOpenDisplay(nullptr);
    }
    return display;
}

} // namespace dorvo::testing
