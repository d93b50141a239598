// The one query and form encoder: decoding any text never fails, and for any items, encoding
// then parsing gives the same items back, in order (both the percent and the HTML form flavour).
// The input is split into items at bytes 0x00 (item) and 0x01 (key/value); the whole input is
// also decoded as a query.
#include <QByteArray>
#include <QList>
#include <QString>
#include <cstdint>

#include "fuzz_check.h"
#include "fuzz_qt.h"
#include "utils/url_encoder.h"

namespace fuzz_url_encoder_detail {

QueryItems itemsOf(const QByteArray& bytes)
{
    QueryItems items;
    for (const QByteArray& part : bytes.split('\0')) {
        const qsizetype cut = part.indexOf('\1');
        if (cut < 0)
            items.append({QString::fromUtf8(part), QString()});
        else
            items.append({QString::fromUtf8(part.left(cut)), QString::fromUtf8(part.mid(cut + 1))});
    }
    return items;
}

// Texts that do not come back as they were written are not round-trip inputs: UTF-8 decoding
// replaced an invalid sequence or a lone surrogate.
bool isCleanText(const QString& text)
{
    return QString::fromUtf8(text.toUtf8()) == text;
}

} // namespace fuzz_url_encoder_detail

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzzqt::init(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace fuzz_url_encoder_detail;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString asText = QString::fromUtf8(bytes);
    (void)UrlEncoder::parseQuery(asText);
    (void)UrlEncoder::decodeComponent(asText);

    const QueryItems items = itemsOf(bytes);
    for (const auto& [key, value] : items) {
        FUZZ_CHECK(UrlEncoder::decodeComponent(UrlEncoder::encode(value)) == value);
        FUZZ_CHECK(UrlEncoder::decodeComponent(UrlEncoder::encodeFormComponent(value)) == value);
        FUZZ_CHECK(isCleanText(value));
    }
    const QString query = UrlEncoder::encodeQuery(items);
    // Every byte outside the unreserved set is escaped: nothing can split an item.
    for (const QChar c : query)
        FUZZ_CHECK(c.unicode() < 0x80 && c != QLatin1Char('+') && c != QLatin1Char('#'));
    FUZZ_CHECK(UrlEncoder::parseQuery(query) == items);
    FUZZ_CHECK(UrlEncoder::parseQuery(UrlEncoder::encodeFormQuery(items)) == items);
    FUZZ_CHECK(QString::fromUtf8(UrlEncoder::encodeForm(items)) == query);
    return 0;
}
