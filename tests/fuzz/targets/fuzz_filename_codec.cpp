// The file-name codec of downloads: for any display name the stored name is safe (no separator,
// no "." or "..", printable ASCII only), so it never names a path outside its folder; decoding
// it gives the display name back (in Unicode form C) unless the name already reads as an encoded
// one; storing is idempotent. Any stored name,
// from disk or an older version, decodes without failing.
#include <QByteArray>
#include <QString>
#include <cstdint>

#include "fuzz_check.h"
#include "fuzz_qt.h"
#include "utils/filename_codec.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzzqt::init(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString name = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));

    // Whatever is on disk.
    (void)FilenameCodecX::toDisplayFileName(name);
    (void)FilenameCodecX::tryDecodeLossless(name);
    (void)FilenameCodecX::extensionOf(name);
    (void)FilenameCodecX::filenameEquals(name, name.toUpper());

    const QString stored = FilenameCodecX::toStorageFileName(name);
    FUZZ_CHECK(FilenameCodecX::isSafeName(stored));
    FUZZ_CHECK(!stored.isEmpty() && stored != QLatin1String(".") && stored != QLatin1String(".."));
    for (const QChar c : stored) {
        FUZZ_CHECK(c.unicode() >= 0x20 && c.unicode() <= 0x7E);
        FUZZ_CHECK(c != QLatin1Char('/') && c != QLatin1Char('\\'));
    }
    FUZZ_CHECK(FilenameCodecX::toStorageFileName(stored) == stored);
    // A display name that is itself an encoded name is stored as it is and shows decoded: the
    // store keeps names of older versions readable, so such names are not round-trip inputs.
    // Form C may turn a name into one (U+037E becomes ";", which can start a safe extension).
    const QString display = name.normalized(QString::NormalizationForm_C);
    if (!name.isEmpty() && !FilenameCodecX::tryDecodeLossless(display)) {
        FUZZ_CHECK(FilenameCodecX::toDisplayFileName(stored) == display);
        FUZZ_CHECK(FilenameCodecX::filenameEquals(stored, name));
    }
    return 0;
}
