#pragma once
// Current file links of an AnimeVost episode, read from the AnimeVost site itself.
//
// The backend's AnimeVost links (file name = the AnimeVost episode number + ".mp4") go stale, so
// the player and the download engine ask the site: each mirror of the build's list, strictly one
// after another, first the old player frame page ("/frame5.php?play=<n>&old=1", URLs labelled
// [SD]/[HD]/[FHD]) and then the link page ("/getlink.php?id=<n>", unlabelled URLs). Only URLs whose
// file name is the wanted episode's number + ".mp4" are kept. Every page request is limited to
// 8 s and 2 MiB.
//
// Scraped URLs are only ever upgraded at their start ("http://", any case, becomes "https://");
// URLs that do not name an outside host (loopback, private or link-local addresses, "localhost")
// are dropped.
//
// `resolve` never raises: network and page faults are counted and the next page is tried; it gives
// nothing when no page gave a URL. Breadcrumbs go through PlayerCrashlyticsLogger. `dispose` is
// final: requests under way are abandoned and later calls give nothing at once.
//
// The page readers (parsePlayerJsFile, extractUrls, …) are plain functions over text.
#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "anime_description_page/models/anime_episode.h"
#include "anime_description_page/models/episode_quality.h"
#include "utils/async.h"
#include "utils/my_client.h"

// Which page gave the URLs. `backendApi` marks the backend's own link (made by the player session).
enum class AnimeVostFallbackStrategy { frame5Old, getLink, backendApi };

// "frame5Old", "getLink", "backendApi".
QString animeVostFallbackStrategyName(AnimeVostFallbackStrategy strategy);

struct AnimeVostFallbackCandidate;

struct AnimeVostFallbackResult {
    QString episodeId; // the AnimeVost episode number asked for
    QString mirror;    // base URL of the mirror that answered
    AnimeVostFallbackStrategy strategy = AnimeVostFallbackStrategy::frame5Old;
    // Labelled URLs (frame page only); sd, hd, fhd; never an empty list.
    std::map<EpisodeQuality, QStringList> urlsByQuality;
    // URLs without a label (link page only).
    QStringList unlabelledUrls;

    int candidateCount() const;
    // For a wanted quality: the quality lists in the order fhd→hd→sd (wanted fhd), sd→hd→fhd
    // (wanted sd) or hd→fhd→sd (anything else), then the unlabelled URLs; each URL once, at its
    // first place.
    QList<AnimeVostFallbackCandidate> candidatesFor(EpisodeQuality wanted) const;
};
using AnimeVostFallbackResultPtr = std::shared_ptr<const AnimeVostFallbackResult>;

struct AnimeVostFallbackCandidate {
    QString url;
    std::optional<EpisodeQuality> quality; // none for an unlabelled URL
    AnimeVostFallbackResultPtr result;
};

// The URLs a download tries in order: the backend's link, then the candidates.
struct AnimeVostUrlPlan {
    QString primaryUrl;
    QList<AnimeVostFallbackCandidate> candidates;

    // `primaryUrl`, then each candidate URL not yet listed, in candidate order.
    QStringList allUrls() const;
    bool hasFallbacks() const { return !candidates.isEmpty(); }
};

class AnimeVostFallbackResolver {
public:
    static constexpr qint64 kPageTimeoutMs = 8'000;
    static constexpr qsizetype kMaxPageBytes = 2 * 1024 * 1024;

    // Mirrors from BuildSettings::instance().animeVostMirrors (";"-separated, in order).
    AnimeVostFallbackResolver();
    // Given mirrors (https base URLs, in order); one trailing "/" is dropped from each.
    explicit AnimeVostFallbackResolver(QStringList mirrors);
    ~AnimeVostFallbackResolver();
    AnimeVostFallbackResolver(const AnimeVostFallbackResolver&) = delete;
    AnimeVostFallbackResolver& operator=(const AnimeVostFallbackResolver&) = delete;

    const QStringList& mirrors() const { return mirrors_; }

    // The current URLs of AnimeVost episode `episodeId` (at least one), or nothing.
    QCoro::Task<AnimeVostFallbackResultPtr> resolve(QString episodeId);
    // The backend's link first, then the candidates of `resolve` for `wanted` (none when it gives
    // nothing).
    QCoro::Task<AnimeVostUrlPlan> resolveUrlPlan(QString episodeId, EpisodeQuality wanted, QString primaryUrl);
    // Final: later calls give nothing; requests under way are abandoned.
    void dispose();
    bool isDisposed() const;

    // The episode number of a backend link: the digits of a last path segment "<digits>.mp4" (any
    // case), else nothing.
    static std::optional<QString> extractEpisodeIdFromUrl(const std::optional<QString>& url);
    // The number from the episode's fhd, hd, then sd link: the first one found.
    static std::optional<QString> extractEpisodeId(const AnimeEpisode& episode);

    // --- page readers (plain functions over text) ---
    // The labelled URLs of every "file":"…" member of a frame page, by quality, each URL once per
    // quality in first-seen order. Values without a [SD]/[HD]/[FHD] label give nothing.
    static std::map<EpisodeQuality, QStringList> parsePlayerJsFile(const QString& page);
    // "\/" → "/", "\"" → '"', "&amp;" and "&#038;" → "&", in that order.
    static QString decodeJsString(const QString& text);
    // http(s) URLs found in the (decoded) text, cleaned, upgraded to https, outside hosts only, each
    // once in first-seen order.
    static QStringList extractUrls(const QString& text);
    // Entities replaced, trailing ",])]; and blanks removed, trimmed.
    static QString cleanUrl(const QString& url);
    // True when the URL's last path segment, lower-cased, is `episodeId` + ".mp4".
    static bool isEpisodeVideoUrl(const QString& url, const QString& episodeId);
    static QStringList filterVideoUrls(const QStringList& urls, const QString& episodeId);
    // filterVideoUrls on each quality; qualities left empty are dropped.
    static std::map<EpisodeQuality, QStringList> filterVideoUrlsByEpisode(
        const std::map<EpisodeQuality, QStringList>& byQuality, const QString& episodeId);
    // False for URLs that are not http(s) or name loopback, private or link-local hosts.
    static bool isOutsideWebUrl(const QUrl& url);

private:
    struct Shared; // the disposed flag and the page requests under way
    // One page of one mirror; failures are added to `errors` (the list of one resolve call).
    QCoro::Task<AnimeVostFallbackResultPtr> _resolveFrame5Old(QString mirror, QString episodeId,
                                                               std::shared_ptr<QStringList> errors);
    QCoro::Task<AnimeVostFallbackResultPtr> _resolveGetLink(QString mirror, QString episodeId,
                                                            std::shared_ptr<QStringList> errors);
    // GET with the page limits; the outcome, or nothing when the resolver was disposed meanwhile.
    QCoro::Task<std::optional<HttpOutcome>> fetchPage(QUrl url);
    // One strategy's page as text: nothing when the resolver went away, the fetch failed, the
    // status was not 2xx ("<statusLabel> <status> <mirror>" joins `errors`) or the page was too large.
    QCoro::Task<std::optional<QString>> fetchStrategyPage(QUrl url, QString mirror, QString strategy,
                                                          QString statusLabel, std::shared_ptr<QStringList> errors);
    void noteFailure(const QString& mirror, const QString& strategy, const QString& error, QStringList& errors) const;

    QStringList mirrors_;
    std::shared_ptr<Shared> shared_;
    AliveFlag alive_;
};
