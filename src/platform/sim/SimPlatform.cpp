// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/sim/SimPlatform.h"

namespace dorvo {

// Members are built in the order the class declares them, whatever the order here. The bundle is
// filled by position, so its entries must stay in the order Platform expects.
SimPlatform::SimPlatform(Date start, std::string timeZone)
    : clock_(start, std::move(timeZone)), runLoop_(clock_), pointerEvents_(clock_), userInterface_(clock_),
      texts_(PlatformTexts::macOS()),
      platform_{clock_,          runLoop_,       defaults_,      localeFormat_,  motionPreference_,
                workspace_,      screens_,       volumes_,       powerSources_,  powerManagement_,
                pointerEvents_,  accessibility_, hotKeys_,       notifications_, loginItems_,
                consoleSession_, systemEvents_,  userInterface_, texts_} {}

} // namespace dorvo
