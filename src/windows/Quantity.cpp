// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/Quantity.h"

#include <QLocale>

namespace dorvo {

// Joins the default locale's number, a space and the unit; 0 and -1 take `many`.
QString quantity(std::int64_t count, const char* one, const char* many) {
    return QLocale().toString(static_cast<qlonglong>(count)) + QLatin1Char(' ') +
           QString::fromUtf8(count == 1 ? one : many);
}

} // namespace dorvo
