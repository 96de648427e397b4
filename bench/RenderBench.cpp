// SPDX-License-Identifier: GPL-3.0-or-later
// Renders mascot frames offscreen with the QPainter canvas (paintMascotFrame), as the panel does up to 60 times a
// second, and prints the median time per frame. Scenes: the dance, the smoking loop while exhaling (smoke wisps and
// puffs, all blurred), and the flick transition with the thrown cigarette; each at 1× (156 × 156 pixels) and 2×
// (312 × 312). Frames keep the pictures of the figure's fixed parts between them, as the panel does. Beside them, the
// reference workload: 300 antialiased path fills into a 312 × 312 image (ellipses of 16 to 64 pixels all over it),
// whose cost scales with the machine as the frames' does. Each case runs 7 repetitions; read the CPU column of the
// "_median" rows (CPU time of all threads per frame; the wall time also counts waiting for a busy machine).
// bench/dance-cost.sh runs this on one core and prints each 2× frame as a share of the reference; the aim is at most
// 0.2 of it.

#include "mascot/DanceCycle.h"
#include "mascot/DorvoDrawing.h"
#include "mascot/DorvoRig.h"
#include "mascot/RigPlan.h"
#include "mascot/SmokeCycle.h"
#include "mascot/qt/MascotFrame.h"
#include "mascot/qt/QtArtwork.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cmath>
#include <filesystem>
#include <vector>

namespace {

using namespace dorvo;

const DorvoRig& rig() {
    static const DorvoRig shared =
        DorvoRig::build(DorvoRig::files(std::filesystem::path(DORVO_SOURCE_DIR) / "resources", decodePngWithQt));
    return shared;
}

enum class Scene { Dance, Smoking, Flick };

RigState stateAt(Scene scene, double t) {
    switch (scene) {
    case Scene::Dance:
        return DanceCycle::sample(1.8 + std::fmod(t, 1.8));
    case Scene::Smoking: {
        // Inside the exhale: both wisps and up to nine puffs.
        const double g = 3.0 + std::fmod(t, 1.5);
        RigState state = SmokeCycle::plan().raw(g);
        state.exhaleAge = g - 3;
        return state;
    }
    case Scene::Flick: {
        static const RigPlan plan = RigPlan::shift(true, RigState::smokingPose());
        const double p = std::fmod(t, plan.duration());
        return plan.sample(p, p);
    }
    }
    return RigState{};
}

void renderFrames(benchmark::State& bench, Scene scene, int scale) {
    if (rig().parts.size() != 6) {
        bench.SkipWithError("the mascot atlas is missing");
        return;
    }
    const int side = 156 * scale;
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    CanvasPartCache parts;
    double t = 0;
    for (auto _ : bench) {
        const RigState state = stateAt(scene, t);
        paintMascotFrame(image, rig(), state, t, true, &parts);
        benchmark::DoNotOptimize(image.constBits());
        t += 1.0 / 60;
    }
    bench.SetItemsProcessed(bench.iterations());
}

void registerScene(const char* name, Scene scene) {
    for (const int scale : {1, 2}) {
        benchmark::RegisterBenchmark((std::string(name) + "/" + std::to_string(scale) + "x").c_str(),
                                     [scene, scale](benchmark::State& bench) { renderFrames(bench, scene, scale); })
            ->Unit(benchmark::kMicrosecond)
            // Qt's raster engine may hand parts of large fills to helper threads: count their time too, so that
            // the CPU column is what a frame costs on one core.
            ->MeasureProcessCPUTime()
            ->MinTime(0.2)
            ->Repetitions(7)
            ->ReportAggregatesOnly(true);
    }
}

// 300 antialiased fills of ellipse paths, 16 to 64 pixels across, spread over a 312 × 312 image.
void referenceWorkload(benchmark::State& bench) {
    QImage image(312, 312, QImage::Format_ARGB32_Premultiplied);
    std::vector<QPainterPath> paths(300);
    for (int i = 0; i < 300; ++i) {
        const double size = 16 + (i * 37) % 49;
        paths[i].addEllipse(QRectF((i * 97) % (312 - 64), (i * 61) % (312 - 64), size, size * 0.75));
    }
    for (auto _ : bench) {
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing, true);
        int i = 0;
        for (const QPainterPath& path : paths) {
            painter.fillPath(path, QColor::fromHsv((i++ * 7) % 360, 200, 220, 200));
        }
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
    bench.SetItemsProcessed(bench.iterations());
}

} // namespace

int main(int argc, char** argv) {
    benchmark::RegisterBenchmark("Reference/300PathFills", referenceWorkload)
        ->Unit(benchmark::kMicrosecond)
        ->MeasureProcessCPUTime()
        ->MinTime(0.2)
        ->Repetitions(7)
        ->ReportAggregatesOnly(true);
    registerScene("Dance", Scene::Dance);
    registerScene("SmokingWithPuffs", Scene::Smoking);
    registerScene("FlickTransition", Scene::Flick);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
