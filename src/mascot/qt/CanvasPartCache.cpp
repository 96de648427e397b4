// SPDX-License-Identifier: GPL-3.0-or-later
#include "mascot/qt/CanvasPartCache.h"

#include <algorithm>

namespace dorvo {

namespace {

// Variants kept of one part.
constexpr int kVariants = 2;

} // namespace

void CanvasPartCache::prepare(std::uint64_t pictures, double density) {
    // Carries the appearance over, as setDark() carries over the other two fields, so neither call
    // undoes the other's setting.
    change(Look{pictures, density, look_.dark});
}

void CanvasPartCache::setDark(bool dark) {
    change(Look{look_.pictures, look_.density, dark});
}

void CanvasPartCache::change(const Look& look) {
    // An unchanged look must return early, or preparing each frame would empty the cache.
    if (look == look_) {
        return;
    }
    clear();
    look_ = look;
}

void CanvasPartCache::clear() {
    pictures_.clear();
    // Clearing alone would keep the vector's capacity; this asks for that memory back too.
    pictures_.shrink_to_fit();
}

const CanvasPartCache::Picture* CanvasPartCache::find(const CanvasPart& part) const {
    const auto found =
        std::find_if(pictures_.begin(), pictures_.end(), [&](const auto& entry) { return entry.first == part; });
    return found == pictures_.end() ? nullptr : &found->second;
}

const CanvasPartCache::Picture& CanvasPartCache::insert(const CanvasPart& part, Picture picture) {
    // The oldest variant of the same part makes room.
    const auto sameId = [&](const auto& entry) { return entry.first.id == part.id; };
    // New entries go to the back, so the first match is the oldest: with two variants of an id
    // stored, a third evicts the earlier one and leaves other ids alone.
    if (std::count_if(pictures_.begin(), pictures_.end(), sameId) >= kVariants) {
        pictures_.erase(std::find_if(pictures_.begin(), pictures_.end(), sameId));
    }
    pictures_.emplace_back(part, std::move(picture));
    ++rendered_;
    return pictures_.back().second;
}

} // namespace dorvo
