// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>

namespace dorvo {

// Blurs a premultiplied ARGB32 image in place with three box passes per axis whose widths approximate a Gaussian of
// standard deviation `sigma` pixels. Pixels beyond the edges count as transparent.
void gaussianBlur(QImage& image, double sigma);

} // namespace dorvo
