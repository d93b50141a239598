#pragma once
// Gaussian blur of images for blurred surfaces and soft shadows. Large radii are blurred on a
// scaled-down copy (three box passes approximate the Gaussian), so a bar-sized backdrop costs
// about a millisecond.
#include <QImage>

namespace KitBlur {
// `source` blurred with standard deviation `sigma` (logical pixels times the image's device pixel
// ratio); the result has the source's size and device pixel ratio.
QImage gaussian(const QImage& source, double sigma);
} // namespace KitBlur
