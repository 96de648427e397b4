// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/AppRule.h"
#include "settings/Preferences.h"
#include "settings/Text.h"

namespace dorvo {

// Strings compare as Unicode text (canonically equivalent forms are equal), and so do the stored texts of
// choices that spell none of their values; doubles compare numerically (so 0 equals -0 and NaN equals
// nothing), arrays element by element in order.

bool operator==(const AppRule& a, const AppRule& b) {
    return a.id == b.id && Text::canonicallyEqual(a.name, b.name) && Text::canonicallyEqual(a.bundleID, b.bundleID) &&
           a.action == b.action && a.enabled == b.enabled;
}

bool operator==(const Preferences& a, const Preferences& b) {
    return a.mode == b.mode && a.displayAwake == b.displayAwake && a.idleSeconds == b.idleSeconds &&
           a.pattern == b.pattern && a.screen == b.screen && a.customRegion == b.customRegion &&
           a.regionX == b.regionX && a.regionY == b.regionY && a.regionWidth == b.regionWidth &&
           a.regionHeight == b.regionHeight && a.acOnly == b.acOnly && a.batteryCutoff == b.batteryCutoff &&
           a.respectLowPower == b.respectLowPower && a.hotkey == b.hotkey && a.notify == b.notify &&
           a.displayTrigger == b.displayTrigger && Text::canonicallyEqual(a.volumeTrigger, b.volumeTrigger) &&
           Text::canonicallyEqual(a.endWithApp, b.endWithApp) && a.rules == b.rules && a.rosters == b.rosters;
}

} // namespace dorvo
