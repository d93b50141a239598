/*
 * Splits a picture into the row ranges that hold pixels and draws them back in place. Bands come
 * out from top to bottom without overlapping.
 */
#include "components/painted_bands.h"

#include <QPainter>
#include <algorithm>

QList<PaintedBand> paintedBands(const QImage& picture)
{
    // Runs of rows with something in them; runs closer than this many empty rows stay one band.
    constexpr int kJoinGap = 8;
    QList<PaintedBand> bands;
    const int width = picture.width();
    auto rowIsEmpty = [&](int y) {
        const auto* row = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
        // In premultiplied data a fully transparent pixel is 0 in every channel.
        return std::all_of(row, row + width, [](QRgb px) { return px == 0; });
    };
    const int height = picture.height();
    int y = 0;
    while (true) {
        while (y < height && rowIsEmpty(y))
            ++y;
        if (y >= height)
            break;
        const int top = y;
        int end = y + 1; // one past the last row with something in it
        // With end at 11, a painted row 19 still joins across 8 empty rows, while row 20 starts a
        // new band. Only painted rows move end, so trailing empty rows are left out.
        for (int r = end; r < height && r - end <= kJoinGap; ++r) {
            if (!rowIsEmpty(r))
                end = r + 1;
        }
        bands.append({top, picture.copy(0, top, width, end - top)});
        y = end;
    }
    return bands;
}

void drawPaintedBands(QPainter& painter, const QPointF& at, const QList<PaintedBand>& bands, qreal dpr)
{
    for (const PaintedBand& band : bands)
        painter.drawImage(at + QPointF(0, band.top / dpr), band.image);
}

qsizetype paintedBandsBytes(const QList<PaintedBand>& bands)
{
    qsizetype bytes = 0;
    for (const PaintedBand& band : bands)
        bytes += band.image.sizeInBytes();
    return bytes;
}
