// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "DrawingRecorder.h"
#include "mascot/DorvoDrawing.h"
#include "mascot/DorvoRig.h"

#include <cmath>
#include <string>

namespace dorvo::testing {

// A complete rig of tiny pictures, each told apart by its address.
inline DorvoRig makeTestRig() {
    DorvoRig rig;
    for (int i = 0; i < 6; ++i) {
        rig.parts.emplace_back(4 + i, 4);
    }
    rig.boots.emplace_back(3, 2);
    rig.boots.emplace_back(3, 2);
    rig.neutralBody.emplace(4, 4);
    rig.expressionBody.emplace(4, 4);
    return rig;
}

inline bool isColor(const Paint& paint, const Color& color) {
    const auto* c = std::get_if<Color>(&paint);
    return c != nullptr && *c == color;
}

// A short name for what a recorded operation draws: the figure's pictures, limbs and the shadow; "" for the rest
// (leg fur strokes, arm outlines and fur strokes, props).
inline std::string layerName(const DorvoRig& rig, const DrawingRecorder::Record& r) {
    using Op = DrawingRecorder::Op;
    if (r.op == Op::Image) {
        if (r.image == &rig.parts[0]) {
            return "body";
        }
        if (r.image == &rig.parts[3]) {
            return "hand";
        }
        if (r.image == &rig.boots[0]) {
            return "bootL";
        }
        if (r.image == &rig.boots[1]) {
            return "bootR";
        }
        if (rig.neutralBody && r.image == &*rig.neutralBody) {
            return "head";
        }
        if (rig.expressionBody && r.image == &*rig.expressionBody) {
            return "face";
        }
        return "image?";
    }
    if (r.op == Op::Stroke && r.style.lineWidth == 7.8) {
        return "leg";
    }
    if (r.op == Op::Fill && std::holds_alternative<LinearGradient>(r.paint)) {
        return "arm";
    }
    if (r.op == Op::Fill && isColor(r.paint, Color::black().withOpacity(0.13))) {
        return "shadow";
    }
    return "";
}

// The figure's layers in drawing order, separated by spaces.
inline std::string layerSignature(const DorvoRig& rig, const DrawingRecorder& recorder) {
    std::string signature;
    for (const auto& record : recorder.records) {
        const std::string name = layerName(rig, record);
        if (!name.empty()) {
            signature += (signature.empty() ? "" : " ") + name;
        }
    }
    return signature;
}

// The rotation of a transform in degrees.
inline double rotationDegrees(const AffineTransform& t) {
    return std::atan2(t.b, t.a) * 180.0 / 3.14159265358979323846;
}

} // namespace dorvo::testing
