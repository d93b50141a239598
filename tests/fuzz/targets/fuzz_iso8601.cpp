// The ISO-8601 reader of backend dates and stored caches: any text gives a date-time or nothing;
// a date-time it gives is valid, and writing it and reading it back gives the same instant.
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <cstdint>

#include "fuzz_check.h"
#include "fuzz_qt.h"
#include "utils/iso8601.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzzqt::init(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto parsed = Iso8601::parse(text);
    if (!parsed)
        return 0;
    FUZZ_CHECK(parsed->isValid());
    const QString written = Iso8601::toIsoString(*parsed);
    const auto again = Iso8601::parse(written);
    FUZZ_CHECK(again.has_value());
    FUZZ_CHECK(again->toMSecsSinceEpoch() == parsed->toMSecsSinceEpoch());
    FUZZ_CHECK(Iso8601::toIsoString(*again) == written);
    (void)Iso8601::toDateString(parsed->date());
    return 0;
}
