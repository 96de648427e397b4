#include "platform/DefaultsMap.h"

#include <charconv>

namespace dorvo {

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
        return *text == "YES" || *text == "true" || *text == "1";
    }
    return false;
}

void DefaultsMap::setData(std::string_view key, const Bytes& value) { store(key, value); }
void DefaultsMap::setString(std::string_view key, const std::string& value) { store(key, value); }
void DefaultsMap::setInteger(std::string_view key, std::int64_t value) { store(key, value); }
void DefaultsMap::setBool(std::string_view key, bool value) { store(key, value); }

void DefaultsMap::store(std::string_view key, DefaultsValue value) {
    values_.insert_or_assign(std::string(key), std::move(value));
    ++writes_;
    didWrite();
}

} // namespace dorvo
