// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Subscription.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dorvo {

using Bytes = std::vector<std::uint8_t>;

// The per-user key-value store that keeps settings across launches. Values have kinds (integer,
// bool, string, byte blob); reading a key of another kind converts where the kinds allow it, as a
// user-defaults store does. Main thread only.
class Defaults {
public:
    virtual ~Defaults() = default;
    // The byte blob under `key`; absent when the key is missing or holds another kind.
    virtual std::optional<Bytes> data(std::string_view key) const = 0;
    // The string under `key` (an integer reads as its decimal form); absent otherwise.
    virtual std::optional<std::string> string(std::string_view key) const = 0;
    // The integer under `key` (a bool reads as 0/1, a decimal string as its value); 0 when absent.
    virtual std::int64_t integer(std::string_view key) const = 0;
    // The bool under `key` (a non-zero integer reads as true, "YES"/"true"/"1" strings too); false when absent.
    virtual bool boolean(std::string_view key) const = 0;

    virtual void setData(std::string_view key, const Bytes& value) = 0;
    virtual void setString(std::string_view key, const std::string& value) = 0;
    virtual void setInteger(std::string_view key, std::int64_t value) = 0;
    virtual void setBool(std::string_view key, bool value) = 0;

    // Whether the values the user stored are in memory. False while the store could not read them (no
    // permission, a stale network mount, an I/O error: anything but "there are none yet"): what it answers then
    // is not what the user stored, and nothing written then replaces what is stored. The store keeps trying;
    // observeState() tells when it got them.
    virtual bool loaded() const { return true; }
    // Why the values written are not saved, as one sentence for the user (the place and the system's
    // reason, a read that failed included); empty when nothing stands in the way. Values written stay in
    // memory meanwhile.
    virtual std::string saveProblem() const { return {}; }
    // Tries the failed read or save again now (the user asked, or the folder changed); nothing when none failed.
    virtual void tryAgain() {}
    // Runs `handler` after loaded() or saveProblem() changed, until the result is destroyed.
    virtual std::unique_ptr<Subscription> observeState(std::function<void()> handler) = 0;
};

} // namespace dorvo
