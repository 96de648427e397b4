// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "mascot/DorvoRig.h"

#include <QImage>
#include <string>
#include <vector>

namespace dorvo::frames {

// One row of a contact sheet: a scene sampled from `start` every `step` seconds, `count` frames.
struct SheetRow {
    std::string scene;
    std::string title;
    double start = 0;
    double step = 0;
    int count = 0;
};

// The rows of the standard sheet: the dance over one step, the smoking loop every 0.4 s, the flick-stomp-grind
// transition every 0.25 s, and going to break every 0.25 s.
std::vector<SheetRow> standardSheet();

// Renders the rows under one another on a light background, each frame labelled with its time.
QImage renderContactSheet(const DorvoRig& rig, const std::vector<SheetRow>& rows, double scale);

} // namespace dorvo::frames
