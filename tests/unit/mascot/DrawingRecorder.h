// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "mascot/Canvas.h"

#include <cmath>
#include <vector>

namespace dorvo::testing {

// A Canvas that draws nothing and records every drawing operation with the state it was made in, so that tests
// can check what the mascot draws, in which order, where and how.
class DrawingRecorder final : public Canvas {
public:
    // Transform, clip, opacity and blur calls only change a current state, and each fill, stroke
    // or image call appends a record holding a copy of it. Later state changes therefore leave
    // earlier records alone. save and restore push and pop that state as a real canvas would,
    // while their counters let a test check that the calls balance. Tests read the public records
    // directly or search them with find.
    enum class Op { Fill, Stroke, Image };

    // Keeps the transform in force when the clip was set, because the path is in those coordinates
    // and later transforms do not move it.
    struct Clip {
        Path path;
        AffineTransform transform;
    };

    struct Record {
        Op op = Op::Fill;
        Path path;
        Paint paint;
        StrokeStyle style;
        // Not owned and null for fills and strokes. Tests compare the address, so the picture must
        // outlive the record's use.
        const RgbaImage* image = nullptr;
        Rect rect;
        AffineTransform transform;
        double opacity = 1;
        double blur = 0;
        // Outermost first, so the last entry is the most recent clip.
        std::vector<Clip> clips;
    };

    std::vector<Record> records;
    int saves = 0;
    int restores = 0;

    void save() override {
        ++saves;
        stack_.push_back(state_);
    }
    void restore() override {
        // Counted even with nothing saved, so a surplus restore shows in the totals while the
        // state stays as it was.
        ++restores;
        if (!stack_.empty()) {
            state_ = stack_.back();
            stack_.pop_back();
        }
    }
    void scale(double sx, double sy) override { state_.transform = state_.transform.scaled(sx, sy); }
    void translate(double dx, double dy) override { state_.transform = state_.transform.translated(dx, dy); }
    void rotate(double radians) override { state_.transform = state_.transform.rotated(radians); }
    void concatenate(const AffineTransform& t) override { state_.transform = t.concatenated(state_.transform); }
    void clip(const Path& path) override { state_.clips.push_back(Clip{path, state_.transform}); }
    double opacity() const override { return state_.opacity; }
    // Replaces the opacity instead of multiplying it; a caller that nests fades has to multiply by
    // opacity() itself.
    void setOpacity(double opacity) override { state_.opacity = opacity; }
    // Successive Gaussian blurs add by their squares, so radii 3 and 4 make 5, not 7.
    void addBlur(double radius) override { state_.blur = std::hypot(state_.blur, radius); }

    void fill(const Path& path, const Paint& paint) override { record(Op::Fill, path, paint, {}, nullptr, {}); }
    void stroke(const Path& path, const Paint& paint, const StrokeStyle& style) override {
        record(Op::Stroke, path, paint, style, nullptr, {});
    }
    void drawImage(const RgbaImage& image, Rect rect) override { record(Op::Image, {}, Paint{}, {}, &image, rect); }

    // Indices of the records that match `predicate`.
    template <class Predicate> std::vector<std::size_t> find(Predicate predicate) const {
        std::vector<std::size_t> found;
        for (std::size_t i = 0; i < records.size(); ++i) {
            if (predicate(records[i])) {
                found.push_back(i);
            }
        }
        return found;
    }

private:
    struct State {
        AffineTransform transform;
        double opacity = 1;
        double blur = 0;
        std::vector<Clip> clips;
    };

    void record(Op op, const Path& path, const Paint& paint, const StrokeStyle& style, const RgbaImage* image,
                Rect rect) {
        records.push_back(
            Record{op, path, paint, style, image, rect, state_.transform, state_.opacity, state_.blur, state_.clips});
    }

    State state_;
    std::vector<State> stack_;
};

} // namespace dorvo::testing
