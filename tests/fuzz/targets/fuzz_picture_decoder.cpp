// The image loader's picture reader over any body a server (or a damaged cache file) may give:
// nothing crashes or allocates past the reader's limit; every picture it gives is non-empty, in
// premultiplied ARGB32, and no wider than asked unless the picture itself is narrower.
#include <QByteArray>
#include <QImage>
#include <algorithm>
#include <cstdint>

#include "fuzz_check.h"
#include "fuzz_qt.h"
#include "utils/picture_decoder.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzzqt::init(argc, argv);
    PictureDecoder::applyLimits();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QList<int> widths{0, 1, 37, 512};
    const QHash<int, QImage> images = PictureDecoder::decode(bytes, widths);
    const QImage natural = images.value(0);
    for (auto it = images.cbegin(); it != images.cend(); ++it) {
        const QImage& image = it.value();
        FUZZ_CHECK(!image.isNull() && image.width() > 0 && image.height() > 0);
        FUZZ_CHECK(image.format() == QImage::Format_ARGB32_Premultiplied);
        if (it.key() > 0 && !natural.isNull())
            FUZZ_CHECK(image.width() <= std::max(it.key(), natural.width()));
    }
    return 0;
}
