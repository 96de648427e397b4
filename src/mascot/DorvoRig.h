// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "mascot/RgbaImage.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dorvo {

// Loads one of the program's pictures by name ("DorvoRig", "DorvoFaceClean", "DorvoExpression"); none when the
// picture is missing or cannot be read.
using ArtworkSource = std::function<std::optional<RgbaImage>(std::string_view name)>;

// Decodes the PNG file at a path; none when it is missing or unreadable.
using PngDecoder = std::function<std::optional<RgbaImage>(const std::filesystem::path& file)>;

// The mascot's picture parts, cut once from the atlas: cell 0 the torso with head, cell 3 a hand, cells 4 and 5 the
// left and right legs whose lower 51 % are the boots; cells 1 and 2 are kept but not drawn. The face variants are
// cut to cell 0's trim rectangle so that they line up with it exactly.
class DorvoRig {
public:
    // 6 entries when the atlas loads, otherwise empty.
    std::vector<RgbaImage> parts;
    // 2 entries when the atlas loads, otherwise empty.
    std::vector<RgbaImage> boots;
    // The face without mouth details ("DorvoFaceClean").
    std::optional<RgbaImage> neutralBody;
    // Closed eyes and a puckered mouth ("DorvoExpression").
    std::optional<RgbaImage> expressionBody;

    // Cuts the rig from the pictures `source` gives. A missing "DorvoRig" gives an empty rig.
    static DorvoRig build(const ArtworkSource& source);

    // The cell trimmed to the bounds of its pixels with alpha above 16, plus a 2-pixel margin kept inside the cell;
    // the whole cell when no pixel counts.
    static PixelRect trimRect(const RgbaImage& cell);

    // The pictures of a folder: <folder>/<name>.png read by `decoder`.
    static ArtworkSource files(std::filesystem::path folder, PngDecoder decoder);

    // The program's one rig, built on first use from the source set by `setSharedSource` (an empty rig when none was
    // set) and kept until `releaseShared`; a missing atlas is not retried until then. Thread-safe.
    static std::shared_ptr<const DorvoRig> shared();
    // Lets the program's rig go once its last holder does (the panel's mascot holds it while it lives); the next
    // `shared` cuts it again from the same source. Thread-safe.
    static void releaseShared();
    // Where `shared` takes its pictures from. Only the first call before `shared` is first used has an effect.
    static void setSharedSource(ArtworkSource source);
};

} // namespace dorvo
