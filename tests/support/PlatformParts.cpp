// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/PlatformParts.h"

namespace dorvo::testing {

namespace {
// Builds a platform bundle out of another one, choosing for each part between the test's
// replacement and the base's own. The choice is passed on by reference, so a bundle member such as
// the clock refers to the original object. Replacements and the base's parts must therefore
// outlive the returned bundle.
template <typename Part>
Part& either(Part* replacement, Part& own) {
    return replacement != nullptr ? *replacement : own;
}
} // namespace

// With only `.clock` set in `parts`, the result uses that clock and takes the run loop and the
// rest from `base`. The designated initializers must follow the declaration order of Platform's
// members. A new part needs a pointer in PartsInPlace and a line here, or it cannot be replaced.
Platform withParts(const Platform& base, const PartsInPlace& parts) {
    return Platform{
        .clock = either(parts.clock, base.clock),
        .runLoop = either(parts.runLoop, base.runLoop),
        .defaults = either(parts.defaults, base.defaults),
        .localeFormat = either(parts.localeFormat, base.localeFormat),
        .motionPreference = either(parts.motionPreference, base.motionPreference),
        .workspace = either(parts.workspace, base.workspace),
        .screens = either(parts.screens, base.screens),
        .volumes = either(parts.volumes, base.volumes),
        .powerSources = either(parts.powerSources, base.powerSources),
        .powerManagement = either(parts.powerManagement, base.powerManagement),
        .pointerEvents = either(parts.pointerEvents, base.pointerEvents),
        .accessibility = either(parts.accessibility, base.accessibility),
        .hotKeys = either(parts.hotKeys, base.hotKeys),
        .notifications = either(parts.notifications, base.notifications),
        .loginItems = either(parts.loginItems, base.loginItems),
        .consoleSession = either(parts.consoleSession, base.consoleSession),
        .systemEvents = either(parts.systemEvents, base.systemEvents),
        .userInterface = either(parts.userInterface, base.userInterface),
        .texts = either(parts.texts, base.texts),
    };
}

} // namespace dorvo::testing
