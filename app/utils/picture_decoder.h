#pragma once
// The picture reader of the image loader, a plain function over bytes: decodes a downloaded or
// cached body at each asked width (0: the picture's own size; a width at or above the natural one
// also keeps it), keeping the aspect ratio. Bodies that are not pictures, are cut short or declare
// sizes beyond the limits below give no image for that width. Safe on any thread.
#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QList>

namespace PictureDecoder {

// Largest decoded picture, in megabytes (Qt's image reader refuses bigger ones).
constexpr int kAllocationLimitMb = 128;
// Declared sizes beyond these are refused before decoding: a body of a few bytes can declare a
// picture that takes seconds to expand and scale. Posters and screenshots stay far below.
constexpr int kMaxSide = 8192;
constexpr qint64 kMaxPixels = 16LL * 1024 * 1024;

// Sets the process-wide reader limits (once, before the first decode).
void applyLimits();
// Width → decoded picture (premultiplied ARGB32); widths that did not decode are absent.
QHash<int, QImage> decode(const QByteArray& bytes, const QList<int>& widths);

} // namespace PictureDecoder
