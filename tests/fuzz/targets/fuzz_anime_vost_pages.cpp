// The AnimeVost page readers over any page text: the player frame page (URLs by quality label) and
// the link page (unlabelled URLs). Every URL they give starts with "https://" (any case), names an outside
// host and appears once per list; the episode filter keeps only "<n>.mp4" files.
#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <cstdint>

#include "anime_description_page/providers/player/anime_vost_fallback_resolver.h"
#include "fuzz_check.h"
#include "fuzz_qt.h"

namespace fuzz_anime_vost_pages_detail {

void checkUrls(const QStringList& urls)
{
    FUZZ_CHECK(QSet<QString>(urls.begin(), urls.end()).size() == urls.size());
    for (const QString& url : urls) {
        FUZZ_CHECK(url.startsWith(QLatin1String("https://"), Qt::CaseInsensitive));
        FUZZ_CHECK(AnimeVostFallbackResolver::isOutsideWebUrl(QUrl(url, QUrl::StrictMode)));
    }
}

} // namespace fuzz_anime_vost_pages_detail

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzzqt::init(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace fuzz_anime_vost_pages_detail;
    const QString page = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString episode = QStringLiteral("2147");

    const auto byQuality = AnimeVostFallbackResolver::parsePlayerJsFile(page);
    for (const auto& [quality, urls] : byQuality)
        checkUrls(urls);
    const QStringList unlabelled = AnimeVostFallbackResolver::extractUrls(page);
    checkUrls(unlabelled);

    for (const auto& [quality, urls] : AnimeVostFallbackResolver::filterVideoUrlsByEpisode(byQuality, episode)) {
        FUZZ_CHECK(!urls.isEmpty());
        for (const QString& url : urls)
            FUZZ_CHECK(AnimeVostFallbackResolver::isEpisodeVideoUrl(url, episode));
    }
    for (const QString& url : AnimeVostFallbackResolver::filterVideoUrls(unlabelled, episode))
        FUZZ_CHECK(AnimeVostFallbackResolver::isEpisodeVideoUrl(url, episode));
    (void)AnimeVostFallbackResolver::extractEpisodeIdFromUrl(page);
    return 0;
}
