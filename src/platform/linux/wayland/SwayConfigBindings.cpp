// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/wayland/SwayConfigBindings.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <wordexp.h>

#if DORVO_HAVE_XKBCOMMON
#include <xkbcommon/xkbcommon.h>
#endif

namespace dorvo {

namespace {

// More files than any configuration has: a bound on a pattern that matches a whole disk.
constexpr std::size_t kMaxFiles = 512;

// Characters go through unsigned char because tolower is undefined for negative values, which
// bytes above 0x7f have where char is signed.
std::string lower(std::string_view text) {
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return result;
}

// The words of a command as sway splits them: at blanks, a quoted part ("…" or '…') staying one word.
std::vector<std::string> words(std::string_view line) {
    std::vector<std::string> result;
    std::size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && std::isspace(static_cast<unsigned char>(line[at]))) {
            ++at;
        }
        if (at >= line.size()) {
            break;
        }
        std::string word;
        char quote = 0;
        while (at < line.size() && (quote != 0 || !std::isspace(static_cast<unsigned char>(line[at])))) {
            char c = line[at++];
            // A quote opens only outside a quoted part, so the other kind of quote inside one is
            // an ordinary character; the part ends at the kind that opened it.
            if (quote == 0 && (c == '"' || c == '\'')) {
                quote = c;
            } else if (c == quote) {
                quote = 0;
            } else if (c == '\\' && at < line.size()) {
                // The character after a backslash is taken as it is, inside quotes too. A
                // backslash that ends the text has nothing to escape and stays in the word.
                word += line[at++];
            } else {
                word += c;
            }
        }
        result.push_back(std::move(word));
    }
    return result;
}

// "/etc/sway/config" gives "/etc/sway", "/config" gives "/", and a bare name gives an empty
// string, which the callers take as the current folder.
std::string folderOf(const std::string& path) {
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return {};
    }
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// The keys named after a binding command's flags (`bindsym --release --to-code Ctrl+w ...`).
std::string keysAfterFlags(const std::vector<std::string>& command, std::size_t from) {
    // A command with nothing but flags gives an empty string, and line() then records no binding.
    for (std::size_t i = from; i < command.size(); ++i) {
        if (!command[i].starts_with("--")) {
            return command[i];
        }
    }
    return {};
}

// What split() makes of a binding's keys. `key` is in lower case; the first part that is not Ctrl,
// Alt or Shift lands there, even when it is a modifier such as Mod4.
struct Parts {
    bool control = false;
    bool alt = false;
    bool shift = false;
    bool other = false; // another modifier, or a second key
    std::string key;
};

// Sorts the parts between plus signs, whatever their order or case. "Ctrl+Shift+W" gives control,
// shift and the key "w". "Ctrl+Mod4+w" puts "mod4" into `key`, so that "w" then sets `other`, and
// sameModifiers() rejects the whole.
Parts split(const std::string& keys) {
    Parts parts;
    std::size_t at = 0;
    // The last part has no plus sign after it: `end` becomes the size, and `at` then passes it by
    // one, which ends the loop.
    while (at <= keys.size()) {
        std::size_t end = keys.find('+', at);
        if (end == std::string::npos) {
            end = keys.size();
        }
        std::string part = lower(std::string_view(keys).substr(at, end - at));
        if (part == "ctrl" || part == "control") {
            parts.control = true;
        } else if (part == "alt" || part == "mod1") {
            parts.alt = true;
        } else if (part == "shift") {
            parts.shift = true;
        } else if (parts.key.empty()) {
            parts.key = part;
        } else {
            parts.other = true;
        }
        at = end + 1;
    }
    return parts;
}

// The modifiers must match exactly in both directions: Ctrl+Shift+w is a different binding from
// Ctrl+w and does not stand in its way.
bool sameModifiers(const Parts& parts, const HotKeyCombination& combination) {
    return !parts.other && parts.control == combination.control && parts.alt == combination.alt &&
           parts.shift == combination.shift;
}

// The key codes (X's, as `bindcode` takes them) that give the combination's key in one of the layouts (each
// alone, and in each variant), or in the keymap sway makes without an input configuration. None when the
// keymaps cannot be made.
std::optional<std::set<long>> keyCodes(HotKeyCombination::Key key, const std::vector<std::string>& layouts,
                                       const std::vector<std::string>& variants) {
#if DORVO_HAVE_XKBCOMMON
    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    if (context == nullptr) {
        return std::nullopt;
    }
    // The empty pair stands for the default keymap, which is checked even when layouts are
    // configured.
    std::vector<std::pair<std::string, std::string>> maps{{"", ""}};
    for (const std::string& layout : layouts) {
        maps.emplace_back(layout, "");
        // The gathered lists do not tell which variant belongs to which layout, so each layout is
        // tried with each variant. A pair the library cannot compile is passed over below.
        for (const std::string& variant : variants) {
            maps.emplace_back(layout, variant);
        }
    }
    const xkb_keysym_t wanted[] = {
        static_cast<xkb_keysym_t>(key == HotKeyCombination::Key::W ? XKB_KEY_w : XKB_KEY_space),
        static_cast<xkb_keysym_t>(key == HotKeyCombination::Key::W ? XKB_KEY_W : XKB_KEY_space)};
    std::set<long> codes;
    bool any = false;
    for (const auto& [layout, variant] : maps) {
        xkb_rule_names names{};
        // A null name makes libxkbcommon use its default; an empty layout must not reach it as a
        // name of its own.
        names.layout = layout.empty() ? nullptr : layout.c_str();
        names.variant = variant.empty() ? nullptr : variant.c_str();
        xkb_keymap* keymap = xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
        if (keymap == nullptr) {
            continue;
        }
        any = true;
        for (xkb_keycode_t code = xkb_keymap_min_keycode(keymap); code <= xkb_keymap_max_keycode(keymap); ++code) {
            for (xkb_layout_index_t group = 0; group < xkb_keymap_num_layouts_for_key(keymap, code); ++group) {
                const xkb_keysym_t* symbols = nullptr;
                // Level 0 is the key without Shift. With the layouts us and fr, W is found at code
                // 25 in the first and 52 in the second, so the set holds both, and a bindcode on
                // either counts as the key.
                int count = xkb_keymap_key_get_syms_by_level(keymap, code, group, 0, &symbols);
                for (int i = 0; i < count; ++i) {
                    if (symbols[i] == wanted[0] || symbols[i] == wanted[1]) {
                        codes.insert(static_cast<long>(code));
                    }
                }
            }
        }
        xkb_keymap_unref(keymap);
    }
    xkb_context_unref(context);
    // An empty set from keymaps that compiled means that no key gives the symbol; no keymap at all
    // means that nothing is known, and binds() must tell the two apart.
    if (!any) {
        return std::nullopt;
    }
    return codes;
#else
    (void)key;
    (void)layouts;
    (void)variants;
    return std::nullopt;
#endif
}

// Empty items are dropped: "us,,fr" gives "us" and "fr". The position in the list is therefore not
// kept.
std::vector<std::string> commaList(const std::string& text) {
    std::vector<std::string> items;
    std::stringstream stream(text);
    std::string item;
    while (std::getline(stream, item, ',')) {
        if (!item.empty()) {
            items.push_back(item);
        }
    }
    return items;
}

} // namespace

// The main file goes into read_ first, under its resolved path, so that an include that leads back
// to it is skipped. It also counts towards kMaxFiles. With an empty path read_ starts empty and
// there is no folder to anchor includes to.
SwayConfigBindings::SwayConfigBindings(std::string_view config, const std::string& path) {
    if (!path.empty()) {
        char* real = ::realpath(path.c_str(), nullptr);
        read_.emplace_back(real != nullptr ? real : path);
        std::free(real);
    }
    read(config, read_.empty() ? std::string() : folderOf(read_.front()));
}

std::string SwayConfigBindings::resolve(std::string text) const {
    // Longest names first, so that $mod does not eat into $modifier.
    for (const auto& [name, value] : variables_) {
        // The search goes on behind the inserted value, so a value that contains its own name is
        // not expanded again without end. Names start with "$" and are never empty, which the
        // search also relies on.
        for (std::size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + value.size())) {
            text.replace(at, name.size(), value);
        }
    }
    return text;
}

void SwayConfigBindings::read(std::string_view text, const std::string& folder) {
    // Blocks that are already open belong to the including file. Lines here may close only what
    // was opened above this depth.
    const std::size_t depth = blocks_.size();
    std::string pending;
    std::size_t at = 0;
    // The comparison includes the size so that a last line without a newline is still read; after
    // it `at` is one past the size.
    while (at <= text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        std::string_view piece = text.substr(at, end - at);
        at = end + 1;
        // A line ending in a backslash goes on in the next one.
        if (!piece.empty() && piece.back() == '\\') {
            pending.append(piece.substr(0, piece.size() - 1));
            continue;
        }
        pending.append(piece);
        std::vector<std::string> command = words(pending);
        const bool comment = [&pending] {
            std::size_t first = pending.find_first_not_of(" \t");
            return first != std::string::npos && pending[first] == '#';
        }();
        pending.clear();
        if (command.empty() || comment) {
            continue;
        }
        if (command.front() == "}") {
            // A closing brace too many is ignored instead of ending a block of the including file.
            if (blocks_.size() > depth) {
                blocks_.pop_back();
            }
            continue;
        }
        // The words before the brace are kept as the block's prefix: `mode resize {` pushes "mode"
        // and "resize", and a line `bindsym w nop` inside is later seen as `mode resize bindsym w
        // nop`. Nested blocks add their words in order.
        if (command.back() == "{") {
            command.pop_back();
            blocks_.push_back(std::move(command));
            continue;
        }
        line(command, folder);
    }
    // A file's blocks end with it.
    blocks_.resize(std::min(blocks_.size(), depth));
}

// Sorts one command into variables, includes, keyboard layouts or bindings, and ignores the rest.
// `words` must not be empty, as the first word is looked at without a check; read() skips empty
// lines before calling.
void SwayConfigBindings::line(const std::vector<std::string>& words, const std::string& folder) {
    // Inside a block each line is the block's words followed by its own, as sway joins them.
    std::vector<std::string> command;
    for (const auto& block : blocks_) {
        command.insert(command.end(), block.begin(), block.end());
    }
    command.insert(command.end(), words.begin(), words.end());

    if (command.front() == "set" && command.size() >= 3 && command[1].starts_with("$")) {
        std::string value = command[2];
        for (std::size_t i = 3; i < command.size(); ++i) {
            value += " " + command[i];
        }
        // The value is expanded when it is set, so a later change to a variable used in it does
        // not reach back. Commands are likewise resolved in the order read, with the values that
        // hold at that point.
        value = resolve(value);
        auto found = std::find_if(variables_.begin(), variables_.end(),
                                  [&](const auto& variable) { return variable.first == command[1]; });
        if (found != variables_.end()) {
            found->second = value;
        } else {
            variables_.emplace_back(command[1], value);
            // Keeps the longest names first, the order that resolve() relies on; changing the
            // value of a known name needs no new sort.
            std::stable_sort(variables_.begin(), variables_.end(),
                             [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
        }
        return;
    }
    if (command.front() == "include" && command.size() == 2) {
        include(resolve(command[1]), folder);
        return;
    }
    // Block and single-line forms arrive alike: `input * { xkb_layout us,fr }` spread over lines
    // gives the same four words as `input * xkb_layout us,fr`. The input's identifier in the
    // second word is not compared, so layouts of all inputs are gathered.
    if (command.front() == "input" && command.size() >= 4 &&
        (command[2] == "xkb_layout" || command[2] == "xkb_variant" || command[2] == "xkb_file")) {
        // The entry made here has neither the "layout:" nor the "variant:" prefix. binds()
        // recognises it by that and then counts any key code with the same modifiers as bound.
        if (command[2] == "xkb_file") {
            // A keymap file of the user's own: its key codes are not worked out here.
            layouts_.emplace_back("\x01file");
            return;
        }
        const std::string prefix = command[2] == "xkb_layout" ? "layout:" : "variant:";
        for (const std::string& name : commaList(resolve(command[3]))) {
            layouts_.push_back(prefix + name);
        }
        return;
    }
    // Bindings of any mode: `mode [--pango_markup] NAME bindsym ...`.
    std::size_t first = 0;
    // Steps over mode prefixes to the command itself: two words for `mode NAME`, three with the
    // markup flag. A short command can push `first` past the end, hence the check after the loop.
    while (first + 1 < command.size() && command[first] == "mode") {
        first += command[first + 1] == "--pango_markup" ? 3 : 2;
    }
    if (first >= command.size()) {
        return;
    }
    if (command[first] == "bindsym" || command[first] == "bindcode") {
        // Variables are expanded after the keys are picked out, so `$mod+w` with $mod set to Mod1
        // is kept as "Mod1+w".
        std::string keys = resolve(keysAfterFlags(command, first + 1));
        if (!keys.empty()) {
            bindings_.push_back(Binding{command[first] == "bindcode", keys});
        }
    }
}

// Expands one include pattern and reads each file it names through read(), which may come back
// here for nested includes. Files share the variables, layouts and bindings gathered so far. What
// cannot be known is written to unreadable_, and that makes binds() answer true for every
// combination.
void SwayConfigBindings::include(const std::string& pattern, const std::string& folder) {
    // sway expands the pattern in the including file's folder: ~, environment variables and globs. Commands
    // in it are not run here; what they would name is not known.
    wordexp_t expanded{};
    std::string anchored = pattern;
    if (!folder.empty() && !pattern.empty() && pattern.front() != '/' && pattern.front() != '~' &&
        pattern.front() != '$') {
        // wordexp works in the current folder: a relative pattern gets the including file's folder in front,
        // its characters taken as they are.
        std::string escaped;
        for (char c : folder) {
            if (std::strchr(" \t\n|&;<>(){}$`\\\"'*?[]~#%=", c) != nullptr) {
                escaped += '\\';
            }
            escaped += c;
        }
        anchored = escaped + "/" + pattern;
    }
    const int result = ::wordexp(anchored.c_str(), &expanded, WRDE_NOCMD);
    if (result == WRDE_CMDSUB) {
        // sway would run the command and include what it prints: not known here.
        unreadable_ = "the include \"" + pattern + "\" runs a command";
        return;
    }
    if (result != 0) {
        // sway includes nothing for a pattern it cannot expand either.
        if (result == WRDE_NOSPACE) {
            ::wordfree(&expanded);
        }
        return;
    }
    for (std::size_t i = 0; i < expanded.we_wordc; ++i) {
        std::string path = expanded.we_wordv[i];
        // A pattern that starts with a variable was not anchored above, so its expansion can still
        // be relative.
        if (!path.empty() && path.front() != '/' && !folder.empty()) {
            path = folder + "/" + path;
        }
        char* real = ::realpath(path.c_str(), nullptr);
        if (real == nullptr) {
            // sway skips a file that is not there, and so does a glob that matched nothing.
            continue;
        }
        std::string realPath = real;
        std::free(real);
        // Resolved paths are compared, so the same file reached through a link or another spelling
        // is read once.
        if (std::find(read_.begin(), read_.end(), realPath) != read_.end()) {
            continue;
        }
        if (read_.size() >= kMaxFiles) {
            unreadable_ = "the includes name more than " + std::to_string(kMaxFiles) + " files";
            break;
        }
        // Entered before its text is read, so that a file that includes itself, directly or
        // through others, ends the recursion.
        read_.push_back(realPath);
        std::ifstream file(realPath, std::ios::binary);
        if (!file) {
            unreadable_ = "the included file " + realPath + " cannot be read: " + std::strerror(errno);
            continue;
        }
        std::stringstream text;
        text << file.rdbuf();
        read(text.str(), folderOf(realPath));
    }
    ::wordfree(&expanded);
}

// Modifiers are compared first, then the key: by name for bindsym, by key code for bindcode. Doubt
// is resolved towards true, because a wrong "free" would let a runtime binding replace the user's
// own.
bool SwayConfigBindings::binds(const HotKeyCombination& combination) const {
    if (!unreadable_.empty()) {
        return true;
    }
    const char* wanted = combination.key == HotKeyCombination::Key::W ? "w" : "space";
    // The outer optional tells whether the key codes were worked out yet, the inner one whether
    // that succeeded. Keymaps are compiled only at the first bindcode with the right modifiers,
    // and once for all that follow, even when the result is "not known".
    std::optional<std::optional<std::set<long>>> codes;
    for (const Binding& binding : bindings_) {
        Parts parts = split(binding.keys);
        if (!sameModifiers(parts, combination)) {
            continue;
        }
        if (!binding.code) {
            if (parts.key == wanted) {
                return true;
            }
            continue;
        }
        if (!codes) {
            std::vector<std::string> layouts;
            std::vector<std::string> variants;
            bool ownFile = false;
            for (const std::string& entry : layouts_) {
                if (entry.starts_with("layout:")) {
                    layouts.push_back(entry.substr(7));
                } else if (entry.starts_with("variant:")) {
                    variants.push_back(entry.substr(8));
                } else {
                    ownFile = true;
                }
            }
            codes = ownFile ? std::nullopt : keyCodes(combination.key, layouts, variants);
        }
        char* end = nullptr;
        errno = 0;
        // The whole key must be a decimal number. Text that is no number, or one that overflows,
        // counts as bound like an unknown keymap.
        long code = std::strtol(parts.key.c_str(), &end, 10);
        const bool number = !parts.key.empty() && end != nullptr && *end == '\0' && errno == 0;
        // Without the keymaps any key code might be the key.
        if (!*codes || !number || (*codes)->count(code) != 0) {
            return true;
        }
    }
    return false;
}

// Reads the configuration anew at each call; to ask about several combinations, keep one
// SwayConfigBindings.
bool swayConfigBinds(std::string_view config, const HotKeyCombination& combination, const std::string& path) {
    return SwayConfigBindings(config, path).binds(combination);
}

} // namespace dorvo
