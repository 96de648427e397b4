#pragma once

#include "platform/PowerManagement.h"

#include <map>
#include <string>

namespace dorvo {

// A recording inhibitor: hands out identifiers 1, 2, 3, ..., keeps what is held, and can be told to refuse.
class SimPowerManagement : public PowerManagement {
public:
    struct Held {
        AssertionType type;
        std::string name;
    };

    std::optional<std::uint32_t> createAssertion(AssertionType type, std::string_view name) override {
        ++createCalls_;
        if (refuse_) {
            return std::nullopt;
        }
        std::uint32_t id = next_++;
        held_.emplace(id, Held{type, std::string(name)});
        return id;
    }
    void releaseAssertion(std::uint32_t id) override {
        ++releaseCalls_;
        held_.erase(id);
    }

    // Refuses every creation while set.
    void setRefuse(bool refuse) { refuse_ = refuse; }
    // The assertions held now, by identifier.
    const std::map<std::uint32_t, Held>& held() const { return held_; }
    int createCalls() const { return createCalls_; }
    int releaseCalls() const { return releaseCalls_; }

private:
    std::map<std::uint32_t, Held> held_;
    std::uint32_t next_ = 1;
    bool refuse_ = false;
    int createCalls_ = 0;
    int releaseCalls_ = 0;
};

} // namespace dorvo
