// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace dorvo {

// The controls another program may ask the running Dorvo for (its application actions on the session bus, which
// scripts and the desktop's key bindings reach).
enum class ScriptedControl {
    Toggle,   // the panel's main button
    Activate, // start a shift (for a given number of minutes, or the shift setting's length)
    Pause,    // end the shift, as "Pause Dorvo" does
    Smoko,    // a break of some minutes
    Settings, // the settings window
};

} // namespace dorvo
