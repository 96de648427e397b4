// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <map>
#include <optional>
#include <string>

namespace dorvo::testing {

// Changes environment variables for the life of the object and puts every old value (or its absence) back
// when it goes away, so no test leaves its environment to the next.
class ScopedEnv {
public:
    ScopedEnv() = default;
    // Sets `name` to `value` at once; nullptr unsets it.
    ScopedEnv(const char* name, const char* value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

    // Sets `name` to `value`; nullptr unsets it. The value before the first change is what is restored.
    void set(const char* name, const char* value);

private:
    std::map<std::string, std::optional<std::string>> saved_;
};

} // namespace dorvo::testing
