#pragma once
// The start of an AnimeVost dub episode inside a backend-source load: ask the AnimeVost site for
// the episode's current links first, try every candidate URL with up to three attempts each, and
// keep the backend's own URL as the last candidate. Obeys the load's stale check: when the state is
// disposed or a newer load started, it stops at once and changes nothing.
//
// Only the end of the whole rotation shows an error ("Не удалось подключиться к источнику") and
// marks the episode broken; a single candidate's failures are breadcrumbs only.
#include <QCoroTask>
#include <QList>
#include <QString>
#include <chrono>
#include <optional>

#include "anime_description_page/models/episode_quality.h"
#include "anime_description_page/providers/player/anime_vost_fallback_resolver.h"

class VideoPlayerProvider;

class AnimeVostStart {
public:
    using Duration = std::chrono::milliseconds;

    static constexpr int kAttemptsPerCandidate = 3;

    explicit AnimeVostStart(VideoPlayerProvider& state);

    QCoro::Task<void> run(std::optional<bool> autoPlay, EpisodeQuality chosenQuality,
                          std::optional<Duration> initialPosition, int generation, EpisodeQuality requestedQuality,
                          QString backendUrl);

    // The backend's own link as a candidate of mirror "backend".
    static AnimeVostFallbackCandidate backendCandidate(const QString& episodeId, const QString& backendUrl,
                                                       EpisodeQuality quality);
    // The first candidate of each URL stays, in order.
    static QList<AnimeVostFallbackCandidate> deduplicate(const QList<AnimeVostFallbackCandidate>& candidates);

private:
    std::optional<QString> resolveEpisodeId(const QString& backendUrl) const;
    QCoro::Task<bool> tryCandidate(std::optional<bool> autoPlay, AnimeVostFallbackCandidate candidate, int count,
                                   int index, std::optional<Duration> initialPosition, int generation);
    QCoro::Task<void> backendOnly(std::optional<bool> autoPlay, std::optional<Duration> initialPosition,
                                  int generation, QString backendUrl);
    void setSiteQualities(const QSet<EpisodeQuality>& qualities);
    void markCurrentEpisodeBroken();

    VideoPlayerProvider& p_;
};
