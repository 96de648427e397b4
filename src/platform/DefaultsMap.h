// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Defaults.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <variant>

namespace dorvo {

// One stored value with its kind.
using DefaultsValue = std::variant<std::int64_t, bool, std::string, Bytes>;

// The key-value semantics of `Defaults` over an in-memory map: the simulated store (always loaded, never
// failing to save), and the base of the on-disk store, which saves the map after writes and sets the state.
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

    bool loaded() const override { return loaded_; }
    std::string saveProblem() const override { return saveProblem_; }
    std::unique_ptr<Subscription> observeState(std::function<void()> handler) override;
    void tryAgain() override {
        if (tryAgain_) {
            tryAgain_();
        }
    }

    // Every key with its value, in key order.
    const std::map<std::string, DefaultsValue, std::less<>>& values() const { return values_; }
    bool contains(std::string_view key) const { return values_.find(key) != values_.end(); }
    // The number of writes so far (tests check that a step wrote nothing).
    int writeCount() const { return writes_; }
    // The simulated store that cannot read its values yet, or cannot save them.
    void setStateForTesting(bool loaded, std::string saveProblem) { setState(loaded, std::move(saveProblem)); }
    // What the simulated store does when asked to try again (nothing unless set).
    void onTryAgainForTesting(std::function<void()> handler) { tryAgain_ = std::move(handler); }

protected:
    // Replaces the whole content without counting a write (loading).
    void replaceValues(std::map<std::string, DefaultsValue, std::less<>> values) { values_ = std::move(values); }
    // Runs after every write, once the value is in place.
    virtual void didWrite() {}
    // Sets what loaded() and saveProblem() answer; the state's observers run when either changed.
    void setState(bool loaded, std::string saveProblem);

private:
    void store(std::string_view key, DefaultsValue value);

    std::map<std::string, DefaultsValue, std::less<>> values_;
    int writes_ = 0;
    bool loaded_ = true;
    std::string saveProblem_;
    std::function<void()> tryAgain_;
    struct Observers {
        std::map<std::uint64_t, std::function<void()>> handlers;
        std::uint64_t next = 0;
    };
    std::shared_ptr<Observers> observers_ = std::make_shared<Observers>();
};

} // namespace dorvo
