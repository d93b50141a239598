/*
 * Decodes the same bytes afresh for each width, checking the declared size before any pixels are
 * read. A width that fails is skipped without stopping the others.
 */
#include "utils/picture_decoder.h"

#include <QBuffer>
#include <QImageReader>
#include <QSize>
#include <algorithm>

namespace PictureDecoder {

void applyLimits()
{
    QImageReader::setAllocationLimit(kAllocationLimitMb);
}

QHash<int, QImage> decode(const QByteArray& bytes, const QList<int>& widths)
{
    QHash<int, QImage> out;
    for (int width : widths) {
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        reader.setAutoTransform(true);
        const QSize natural = reader.size();
        if (!natural.isValid() || natural.isEmpty())
            continue;
        // The area is a separate limit: 8192 x 8192 passes the side test but exceeds kMaxPixels.
        // The 64-bit product cannot overflow.
        if (natural.width() > kMaxSide || natural.height() > kMaxSide
            || qint64(natural.width()) * natural.height() > kMaxPixels)
            continue;
        if (width > 0 && width < natural.width()) {
            // 3000 x 2000 at width 300 gives height 200; a very flat picture would round to 0,
            // hence the minimum of 1.
            const int height = std::max(1, int(qint64(natural.height()) * width / natural.width()));
            reader.setScaledSize(QSize(width, height));
        }
        QImage image = reader.read();
        if (!image.isNull())
            out.insert(width, image.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    }
    return out;
}

} // namespace PictureDecoder
