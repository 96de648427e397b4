// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace dorvo {

// The message written to standard error when an argument is refused.
inline constexpr std::string_view kRejectedArgumentsMessage = "Dorvo does not accept command-line options.\n";
// The exit status after a refused argument (EX_USAGE).
inline constexpr int kRejectedArgumentsStatus = 64;

// True when the argument is a process-serial-number argument the launcher may add: "-psn_" followed
// only by numeric characters (any Unicode number, the ASCII digits among them) and "_".
bool isProcessSerialNumberArgument(std::string_view argument);

// True when every argument (without the executable's path) is acceptable.
bool acceptsArguments(std::span<const std::string> arguments);

} // namespace dorvo
