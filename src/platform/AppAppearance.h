// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace dorvo {

// The application-wide look.
enum class AppAppearance {
    System, // follow the desktop's light or dark setting
    Light,
    Dark,
};

} // namespace dorvo
