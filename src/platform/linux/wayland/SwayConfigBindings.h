// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/linux/posix/HotKeyCombination.h"

#include <string>
#include <string_view>
#include <vector>

namespace dorvo {

// The key bindings of a sway configuration, read the way sway reads it: the main file and every file its
// `include` lines name (expanded as sway expands them: `set` variables, then ~, environment variables and
// globs, relative to the including file's folder, each file once), `bindsym` and `bindcode` lines and blocks
// in every mode. A binding Dorvo made at runtime on such a combination would replace the user's own, and
// removing it later would leave the key with nothing.
class SwayConfigBindings {
public:
    // Reads `config`, the text sway loaded from the file `path` (its includes are read from disk now; an empty
    // path resolves relative includes against the current folder).
    SwayConfigBindings(std::string_view config, const std::string& path);

    // Whether any mode binds `combination`. A `bindcode` counts when its key code gives the combination's key
    // in the configured keyboard layouts (any key code with the same modifiers where the layouts cannot be
    // read). Where an include could not be read or expanded, every combination counts as bound.
    bool binds(const HotKeyCombination& combination) const;

    // Why every combination counts as bound; empty when the whole configuration was read.
    const std::string& unreadable() const { return unreadable_; }

private:
    struct Binding {
        bool code = false;
        std::string keys;
    };

    void read(std::string_view text, const std::string& folder);
    void line(const std::vector<std::string>& command, const std::string& folder);
    void include(const std::string& pattern, const std::string& folder);
    std::string resolve(std::string text) const;

    std::vector<std::pair<std::string, std::string>> variables_;
    std::vector<std::vector<std::string>> blocks_;
    std::vector<Binding> bindings_;
    std::vector<std::string> layouts_;
    std::vector<std::string> read_;
    std::string unreadable_;
};

// Whether the sway configuration `config` (loaded from `path`) binds `combination`.
bool swayConfigBinds(std::string_view config, const HotKeyCombination& combination, const std::string& path = {});

} // namespace dorvo
