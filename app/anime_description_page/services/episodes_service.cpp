/*
 * Fetches the episode list of a dub and writes watching progress back, all through one owned
 * ApiService. Reading the list is split in two: EpisodesReader turns the JSON into a response and
 * notes why it could not, and getAnimeEpisodes logs that note once the request has finished. The
 * two progress calls only report whether the status was 200.
 */
#include "anime_description_page/services/episodes_service.h"

#include "utils/api_service.h"
#include "utils/crash_reporter.h"
#include "utils/shared_prefs.h"

namespace episodes_service_detail {
struct EpisodesReader {
    // Shared, not held by value: the reader is passed into httpGet, and the coroutine must still
    // see the text written by whichever copy ran.
    std::shared_ptr<QString> reason;
    std::optional<AnimeEpisodesResponse> operator()(const QJsonValue& v) const
    {
        if (!v.isObject()) {
            *reason = QStringLiteral("not an object");
            return std::nullopt;
        }
        return AnimeEpisodesResponse::fromJson(v.toObject(), reason.get());
    }
};
} // namespace episodes_service_detail

EpisodesService::EpisodesService() : api_(std::make_unique<ApiService>()) {}

// Defined here because the header only forward-declares ApiService, and unique_ptr needs the
// complete type to delete it.
EpisodesService::~EpisodesService() = default;

QString EpisodesService::userId() const
{
    return SharedPrefs::instance().userId();
}

QCoro::Task<std::optional<AnimeEpisodesResponse>> EpisodesService::getAnimeEpisodes(QString studioId)
{
    const QString method = QStringLiteral("Episode");
    auto reason = std::make_shared<QString>();
    QueryItems query{{QStringLiteral("studioId"), studioId}, {QStringLiteral("userId"), userId()}};
    auto result = co_await api_->httpGet(method, std::move(query), episodes_service_detail::EpisodesReader{reason});
    // The reader's reason is preferred as the more specific one; if it is empty, for instance
    // because the reader never ran, the client's own error is used. The detail is cut to 160
    // characters, the prefix not counted.
    if (result.failedToRead())
        CrashReporter::log(method + QStringLiteral(" answer unreadable: ")
                           + (reason->isEmpty() ? result.error : *reason).left(160));
    co_return result.value;
}

QCoro::Task<std::optional<AnimeEpisodesResponse>> EpisodesService::getAnimeEpisodes(qint64 studioId)
{
    co_return co_await getAnimeEpisodes(QString::number(studioId));
}

QCoro::Task<bool> EpisodesService::addLastWatched(qint64 episodeId, bool hasFinished, std::chrono::milliseconds stopped,
                                                  std::chrono::milliseconds length)
{
    using std::chrono::duration_cast;
    using std::chrono::seconds;
    OrderedJsonWriter body;
    // Unlike the comment edit, numbers and the flag are added as typed values, not text.
    // duration_cast drops the fraction: stopped = 61999 ms is sent as 61.
    body.add(QStringLiteral("episodeId"), episodeId)
        .add(QStringLiteral("userId"), userId())
        .add(QStringLiteral("hasFinished"), hasFinished)
        .add(QStringLiteral("stopped"), qint64(duration_cast<seconds>(stopped).count()))
        .add(QStringLiteral("length"), qint64(duration_cast<seconds>(length).count()));
    ApiService::Options options;
    options.shitContentTypeHeader = true;
    const auto r = co_await api_->httpPost(QStringLiteral("Episode"), QueryItems{}, ApiJsonBody(body), options);
    co_return r.statusCode == 200;
}

QCoro::Task<bool> EpisodesService::resetStatus(qint64 animeId, std::optional<qint64> episodeId)
{
    QueryItems query{{QStringLiteral("animeId"), QString::number(animeId)}};
    // The endpoint gets the id as a bracketed list, so episode 15 becomes "[15]". Leaving the item
    // out widens the reset to the whole title, so an unknown episode must not be passed as an
    // empty optional.
    if (episodeId)
        query.append({QStringLiteral("episodeIds"), QLatin1Char('[') + QString::number(*episodeId) + QLatin1Char(']')});
    const auto r = co_await api_->httpDelete(QStringLiteral("EpisodeStatus"), std::move(query));
    co_return r.statusCode == 200;
}
