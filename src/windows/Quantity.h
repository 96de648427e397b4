// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <cstdint>

namespace dorvo {

// A count with its unit, the number written as the user's locale writes numbers and the unit in the singular for
// exactly one ("1 point", "20 points", "1,440 minutes" in US English). The units are English words, as all of
// Dorvo's texts are, so English's rule of one and many decides the form.
QString quantity(std::int64_t count, const char* one, const char* many);

} // namespace dorvo
