// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/ScopedEnv.h"

#include <cstdlib>

namespace dorvo::testing {

// Changes environment variables and remembers in `saved_` what each held before, with nullopt for
// one that was unset, so that the destructor can tell an empty value from a missing one.
ScopedEnv::ScopedEnv(const char* name, const char* value) {
    set(name, value);
}

ScopedEnv::~ScopedEnv() {
    for (const auto& [name, value] : saved_) {
        value ? ::setenv(name.c_str(), value->c_str(), 1) : ::unsetenv(name.c_str());
    }
}

void ScopedEnv::set(const char* name, const char* value) {
    // Only the first change saves: after setting a variable to "a" and then "b", the value from
    // before "a" comes back.
    if (!saved_.contains(name)) {
        const char* old = std::getenv(name);
        saved_[name] = old != nullptr ? std::optional<std::string>(old) : std::nullopt;
    }
    value != nullptr ? ::setenv(name, value, 1) : ::unsetenv(name);
}

} // namespace dorvo::testing
