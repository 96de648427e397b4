// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "mascot/Canvas.h"

#include <QImage>
#include <QRectF>
#include <cstdint>
#include <vector>

namespace dorvo {

// Pictures of a drawing's fixed parts (CanvasPart), rendered once by a QPainterCanvas at the density of the frames
// and placed again in later frames. They hold for one look: the pictures the parts are cut from, the density and the
// desktop's appearance; a change of any of these drops them all. Of each part the latest two variants are kept (a
// smile that opens over a few frames does not pile up pictures). One thread at a time.
class CanvasPartCache {
public:
    struct Look {
        std::uint64_t pictures = 0; // identity of the pictures the parts are drawn from
        double density = 0;         // device pixels per user point of the parts; 0 keeps nothing
        bool dark = false;          // the desktop's appearance

        friend bool operator==(const Look&, const Look&) = default;
    };

    // A rendered part: the image and the rectangle it covers, in the part's user points relative to the top-left
    // corner of the bounds it was drawn in.
    struct Picture {
        QImage image;
        QRectF area;
    };

    // Readies the cache for a frame drawn from `pictures` at `density`: the pictures stay when they were made for
    // these.
    void prepare(std::uint64_t pictures, double density);
    // The desktop's appearance changed to dark or light.
    void setDark(bool dark);
    const Look& look() const { return look_; }
    // Drops every picture.
    void clear();

    // The picture of `part`, or none.
    const Picture* find(const CanvasPart& part) const;
    // Keeps `picture` as `part`'s; it stays valid until the next change of the cache.
    const Picture& insert(const CanvasPart& part, Picture picture);

    std::size_t size() const { return pictures_.size(); }
    // How many parts were rendered into pictures so far (a test sees the cache dropped and filled again).
    int renderedForTesting() const { return rendered_; }

private:
    void change(const Look& look);

    Look look_;
    std::vector<std::pair<CanvasPart, Picture>> pictures_;
    int rendered_ = 0;
};

} // namespace dorvo
