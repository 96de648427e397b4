// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/DefaultsMap.h"

#include <charconv>
#include <vector>

namespace dorvo {

// Reads and writes settings in one in-memory map, where each value carries its kind. A getter
// tries the requested kind first, then the conversions it allows, and falls back to absent, 0 or
// false. Every setter goes through `store`, which places the value, counts the write and then
// calls `didWrite`. Separately, `setState` records whether loading and saving work and runs the
// handlers registered through `observeState`.
std::optional<Bytes> DefaultsMap::data(std::string_view key) const {
    auto found = values_.find(key);
    if (found == values_.end()) {
        return std::nullopt;
    }
    if (const auto* bytes = std::get_if<Bytes>(&found->second)) {
        return *bytes;
    }
    return std::nullopt;
}

std::optional<std::string> DefaultsMap::string(std::string_view key) const {
    auto found = values_.find(key);
    if (found == values_.end()) {
        return std::nullopt;
    }
    if (const auto* text = std::get_if<std::string>(&found->second)) {
        return *text;
    }
    // Only integers convert to text; a bool or a blob under the key reads as absent.
    if (const auto* number = std::get_if<std::int64_t>(&found->second)) {
        return std::to_string(*number);
    }
    return std::nullopt;
}

std::int64_t DefaultsMap::integer(std::string_view key) const {
    auto found = values_.find(key);
    if (found == values_.end()) {
        return 0;
    }
    if (const auto* number = std::get_if<std::int64_t>(&found->second)) {
        return *number;
    }
    if (const auto* flag = std::get_if<bool>(&found->second)) {
        return *flag ? 1 : 0;
    }
    if (const auto* text = std::get_if<std::string>(&found->second)) {
        std::int64_t value = 0;
        auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
        // The whole text must be a number in range: "42" gives 42, while "42px", " 42", "+42" and
        // an empty string give 0.
        return error == std::errc{} && end == text->data() + text->size() ? value : 0;
    }
    return 0;
}

bool DefaultsMap::boolean(std::string_view key) const {
    auto found = values_.find(key);
    if (found == values_.end()) {
        return false;
    }
    if (const auto* flag = std::get_if<bool>(&found->second)) {
        return *flag;
    }
    if (const auto* number = std::get_if<std::int64_t>(&found->second)) {
        return *number != 0;
    }
    if (const auto* text = std::get_if<std::string>(&found->second)) {
        // The match is exact and case-sensitive, so "yes" and "2" read as false, although
        // `integer` reads "2" as 2.
        return *text == "YES" || *text == "true" || *text == "1";
    }
    return false;
}

void DefaultsMap::setData(std::string_view key, const Bytes& value) { store(key, value); }
void DefaultsMap::setString(std::string_view key, const std::string& value) { store(key, value); }
void DefaultsMap::setInteger(std::string_view key, std::int64_t value) { store(key, value); }
void DefaultsMap::setBool(std::string_view key, bool value) { store(key, value); }

std::unique_ptr<Subscription> DefaultsMap::observeState(std::function<void()> handler) {
    auto id = observers_->next++;
    observers_->handlers.emplace(id, std::move(handler));
    // The weak pointer lets a subscription outlive the map; ending it then does nothing.
    return std::make_unique<CallbackSubscription>([weak = std::weak_ptr<Observers>(observers_), id] {
        if (auto observers = weak.lock()) {
            observers->handlers.erase(id);
        }
    });
}

void DefaultsMap::setState(bool loaded, std::string saveProblem) {
    if (loaded == loaded_ && saveProblem == saveProblem_) {
        return;
    }
    loaded_ = loaded;
    saveProblem_ = std::move(saveProblem);
    // A handler may end its own or another's observation while this runs.
    auto observers = observers_;
    // Iterating over copied ids keeps the loop valid when handlers change the table; one added
    // meanwhile waits for the next change.
    std::vector<std::uint64_t> ids;
    for (const auto& [id, handler] : observers->handlers) {
        ids.push_back(id);
    }
    for (auto id : ids) {
        auto found = observers->handlers.find(id);
        if (found != observers->handlers.end()) {
            // The copy keeps the function alive if the handler erases its own entry while running.
            auto handler = found->second;
            handler();
        }
    }
}

void DefaultsMap::store(std::string_view key, DefaultsValue value) {
    // Replaces the old value together with its kind; writing an equal value still counts.
    values_.insert_or_assign(std::string(key), std::move(value));
    ++writes_;
    didWrite();
}

} // namespace dorvo
