#pragma once

#include "platform/Defaults.h"

#include <functional>
#include <map>
#include <variant>

namespace dorvo {

// One stored value with its kind.
using DefaultsValue = std::variant<std::int64_t, bool, std::string, Bytes>;

// The key-value semantics of `Defaults` over an in-memory map: the simulated store, and the base of
// the on-disk store, which saves the map after every write.
class DefaultsMap : public Defaults {
public:
    std::optional<Bytes> data(std::string_view key) const override;
    std::optional<std::string> string(std::string_view key) const override;
    std::int64_t integer(std::string_view key) const override;
    bool boolean(std::string_view key) const override;

    void setData(std::string_view key, const Bytes& value) override;
    void setString(std::string_view key, const std::string& value) override;
    void setInteger(std::string_view key, std::int64_t value) override;
    void setBool(std::string_view key, bool value) override;

    // Every key with its value, in key order.
    const std::map<std::string, DefaultsValue, std::less<>>& values() const { return values_; }
    bool contains(std::string_view key) const { return values_.find(key) != values_.end(); }
    // The number of writes so far (tests check that a step wrote nothing).
    int writeCount() const { return writes_; }

protected:
    // Replaces the whole content without counting a write (loading).
    void replaceValues(std::map<std::string, DefaultsValue, std::less<>> values) { values_ = std::move(values); }
    // Runs after every write, once the value is in place.
    virtual void didWrite() {}

private:
    void store(std::string_view key, DefaultsValue value);

    std::map<std::string, DefaultsValue, std::less<>> values_;
    int writes_ = 0;
};

} // namespace dorvo
