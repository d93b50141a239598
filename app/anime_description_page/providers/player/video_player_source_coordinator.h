#pragma once
// Chooses which URL a load opens and at which quality, remembers qualities that failed, and
// restarts playback when the user changes the quality or the player type. Works for one video
// player state and writes its `currentQuality`.
//
// A request steps down one quality at most (full HD → HD → SD) and takes full HD as the last
// resort; when nothing is usable, all three broken flags of the episode are set and nothing is
// chosen. URLs are opened over https: a leading "http://" (any letter case) becomes "https://".
#include <QCoroTask>
#include <QString>
#include <optional>

#include "anime_description_page/models/anime_episode.h"
#include "anime_description_page/models/episode_quality.h"

class VideoPlayerProvider;
struct ResolvedSource;

class VideoPlayerSourceCoordinator {
public:
    explicit VideoPlayerSourceCoordinator(VideoPlayerProvider& state);

    // "best" → fhd, "worst" → sd, anything else → hd.
    EpisodeQuality getUserDefaultQuality() const;
    std::optional<ResolvedSource> resolveInternalSource(EpisodeQuality requested);
    std::optional<ResolvedSource> resolveKodikSource(EpisodeQuality requested);
    std::optional<QString> getInternalPlayerUrl();
    std::optional<QString> getInternalKodikPlayerUrl();
    void markCurrentAsBroken();
    void setQuality(EpisodeQuality quality);
    void setQualityDummy(EpisodeQuality quality);
    QCoro::Task<void> setPlayerType(PlayerType type);
    QCoro::Task<void> ensureKodikLinks();

    // The URL with a leading "http://" (any case) replaced by "https://"; other URLs unchanged.
    static QString ensureHttps(const QString& url);
    // sd stays sd, fhd stays fhd, everything else is hd.
    static EpisodeQuality mapQuality(EpisodeQuality quality);

private:
    struct Usable {
        bool sd = false, hd = false, fhd = false;
    };
    std::optional<ResolvedSource> resolve(EpisodeQuality requested, bool kodik);
    std::optional<QString> applySource(bool kodik);
    bool hasAnimeVostSiteQuality(EpisodeQuality quality) const;
    // The quality the episode can give for `mapped` by the availability rule (else the current).
    void applyAvailableQuality(EpisodeQuality mapped, bool kodik);

    VideoPlayerProvider& p_;
};
