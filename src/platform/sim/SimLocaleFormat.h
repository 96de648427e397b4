// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/LocaleFormat.h"

namespace dorvo {

// US English formats: "3:45 PM" and "Dec 14, 2026 at 9:00 AM".
class SimLocaleFormat : public LocaleFormat {
public:
    std::string shortTime(const LocalDateTime& time) const override;
    std::string abbreviatedDateTime(const LocalDateTime& time) const override;
    std::string dateTimeFieldFormat() const override { return "MMM d, yyyy 'at' h:mm AP"; }
};

} // namespace dorvo
