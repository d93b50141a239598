// The link API's readers: its answer and the stored answer cache. The first byte picks the reader,
// the rest is the text. An answer gives links and segments or nothing with a reason; a link's
// source from "//host" always comes back with https; the cache reader keeps only entries that
// have not expired and never throws.
#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QJsonDocument>
#include <QString>
#include <cstdint>

#include "anime_description_page/providers/player/kodik_api_service.h"
#include "fuzz_check.h"
#include "fuzz_qt.h"

namespace fuzz_kodik_answers_detail {

void readAnswer(const QByteArray& body)
{
    QString error;
    const std::optional<KodikEpisodeDataResponse> answer = KodikApiService::readResponse(body, &error);
    FUZZ_CHECK(answer.has_value() == error.isEmpty());
    if (!answer)
        return;
    FUZZ_CHECK(answer->success);
    for (const KodikVideoLink& link : answer->links)
        FUZZ_CHECK(!link.src.startsWith(QLatin1String("//")));
}

void readCache(const QByteArray& text)
{
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(1'760'000'000'000, Qt::UTC);
    QHash<QString, KodikApiService::CacheEntry> entries;
    (void)KodikApiService::readStoredCache(QString::fromUtf8(text), now, entries);
    for (auto it = entries.cbegin(); it != entries.cend(); ++it)
        FUZZ_CHECK(it->expiresAt > now);
}

void readSegments(const QByteArray& text)
{
    const QJsonDocument doc = QJsonDocument::fromJson(text);
    if (doc.isObject())
        (void)KodikSegments::fromJson(doc.object());
}

} // namespace fuzz_kodik_answers_detail

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzzqt::init(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace fuzz_kodik_answers_detail;
    if (size == 0)
        return 0;
    const QByteArray text(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    switch (data[0] % 3) {
    case 0: readAnswer(text); break;
    case 1: readCache(text); break;
    default: readSegments(text); break;
    }
    return 0;
}
