// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string_view>

namespace dorvo {

// Dorvo's application identifier on the Linux desktop: the name of its desktop entry, AppStream component,
// icon, autostart entry and D-Bus name.
constexpr std::string_view kAppId = "app.dorvo.Dorvo";

} // namespace dorvo
