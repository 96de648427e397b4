// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/LocaleFormat.h"

#include <QLocale>

namespace dorvo {

// Date and time formats of the user's locale (LC_TIME / LANG, through QLocale). Main thread only.
class QtLocaleFormat : public LocaleFormat {
public:
    explicit QtLocaleFormat(QLocale locale = QLocale::system()) : locale_(std::move(locale)) {}

    // The locale's short time without seconds ("3:45 PM" in US English, "15:45" in German and in the C locale).
    std::string shortTime(const LocalDateTime& time) const override;
    // The locale's medium date with the short time: "Dec 14, 2026 at 9:00 AM" in English, "14. Dez. 2026,
    // 09:00" in German, "14 Dec 2026, 09:00" in the C locale.
    std::string abbreviatedDateTime(const LocalDateTime& time) const override;
    // The pattern of abbreviatedDateTime ("MMM d, yyyy 'at' h:mm AP" in US English).
    std::string dateTimeFieldFormat() const override;

private:
    QLocale locale_;
};

} // namespace dorvo
