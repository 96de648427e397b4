// SPDX-License-Identifier: GPL-3.0-or-later
// dorvo-frames: a developer tool that renders the mascot to PNG.
//
//   dorvo-frames list
//   dorvo-frames frame <scene> [--time T] [--clock C] [--still] [--scale S] [--resources DIR] -o out.png
//   dorvo-frames frame state --values v0,v1,…,v34 [--clock C] [--still] [--scale S] -o out.png
//   dorvo-frames sheet [--scale S] [--resources DIR] -o out.png
//
// A frame samples a scene (a loop, a transition plan or a still pose) at time T seconds from its start; the clock
// that drives breathing, sway, blinking and flicker defaults to T. --still draws without idle motion, smoke and
// exhale, as the panel does with reduced motion. The scene "state" draws any pose given as its 35 values in field
// order. The sheet shows the standard rows of ContactSheet.h.

#include "ContactSheet.h"
#include "FrameScenes.h"
#include "mascot/DorvoRig.h"
#include "mascot/ResourceFolder.h"
#include "mascot/qt/MascotFrame.h"
#include "mascot/qt/QtArtwork.h"

#include <QGuiApplication>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

struct Options {
    std::string command;
    std::string scene;
    double time = 0;
    std::optional<double> clock;
    bool still = false;
    double scale = 2;
    std::string resources;
    std::string output;
    std::vector<double> values;
};

// Comma-separated numbers; throws std::invalid_argument on anything else.
std::vector<double> parseValues(const std::string& text) {
    std::vector<double> values;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t comma = std::min(text.find(',', start), text.size());
        std::size_t used = 0;
        const std::string item = text.substr(start, comma - start);
        values.push_back(std::stod(item, &used));
        if (used != item.size()) {
            throw std::invalid_argument(item);
        }
        start = comma + 1;
    }
    return values;
}

int usage() {
    std::cerr << "usage: dorvo-frames list\n"
                 "       dorvo-frames frame <scene> [--time T] [--clock C] [--still] [--scale S] [--resources DIR]"
                 " -o out.png\n"
                 "       dorvo-frames frame state --values v0,v1,...,v34 [--clock C] [--still] [--scale S] -o out.png\n"
                 "       dorvo-frames sheet [--scale S] [--resources DIR] -o out.png\n";
    return 64;
}

std::optional<Options> parse(const std::vector<std::string>& args) {
    Options options;
    std::size_t i = 0;
    if (i >= args.size()) {
        return std::nullopt;
    }
    options.command = args[i++];
    if (options.command == "frame") {
        if (i >= args.size()) {
            return std::nullopt;
        }
        options.scene = args[i++];
    }
    try {
        while (i < args.size()) {
            const std::string& flag = args[i++];
            auto value = [&]() -> const std::string& {
                if (i >= args.size()) {
                    throw std::invalid_argument(flag);
                }
                return args[i++];
            };
            if (flag == "--time") {
                options.time = std::stod(value());
            } else if (flag == "--clock") {
                options.clock = std::stod(value());
            } else if (flag == "--still") {
                options.still = true;
            } else if (flag == "--scale") {
                options.scale = std::stod(value());
            } else if (flag == "--values") {
                options.values = parseValues(value());
            } else if (flag == "--resources") {
                options.resources = value();
            } else if (flag == "-o" || flag == "--output") {
                options.output = value();
            } else {
                return std::nullopt;
            }
        }
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (!(options.scale > 0 && options.scale <= 16)) {
        return std::nullopt;
    }
    return options;
}

} // namespace

int main(int argc, char** argv) {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    QGuiApplication app(argc, argv);

    std::vector<std::string> args(argv + 1, argv + argc);
    const std::optional<Options> options = parse(args);
    if (!options) {
        return usage();
    }
    if (options->command == "list") {
        for (const auto& scene : dorvo::frames::scenes()) {
            std::cout << scene.name << "\t" << scene.description << "\n";
        }
        return 0;
    }
    if (options->output.empty()) {
        return usage();
    }

    const std::filesystem::path folder =
        options->resources.empty() ? dorvo::resourceFolder() : std::filesystem::path(options->resources);
    const dorvo::DorvoRig rig = dorvo::DorvoRig::build(dorvo::DorvoRig::files(folder, dorvo::decodePngWithQt));
    if (rig.parts.size() != 6 || rig.boots.size() != 2) {
        std::cerr << "dorvo-frames: no mascot atlas in " << folder << "\n";
        return 1;
    }

    QImage image;
    if (options->command == "frame") {
        std::optional<dorvo::RigState> state;
        if (options->scene == "state") {
            if (options->values.size() != dorvo::RigState::kCount) {
                std::cerr << "dorvo-frames: --values needs " << dorvo::RigState::kCount << " numbers\n";
                return 64;
            }
            state = dorvo::RigState::from(options->values);
        } else {
            state = dorvo::frames::sceneState(options->scene, options->time);
        }
        if (!state) {
            std::cerr << "dorvo-frames: unknown scene " << options->scene << " (see dorvo-frames list)\n";
            return 64;
        }
        image = dorvo::renderMascotFrame(rig, *state, options->clock.value_or(options->time), !options->still,
                                         options->scale);
    } else if (options->command == "sheet") {
        image = dorvo::frames::renderContactSheet(rig, dorvo::frames::standardSheet(), options->scale);
    } else {
        return usage();
    }
    if (!image.save(QString::fromStdString(options->output), "PNG")) {
        std::cerr << "dorvo-frames: could not write " << options->output << "\n";
        return 1;
    }
    return 0;
}
