#pragma once
// The trailer side of one video player state: turns a trailer's YouTube link into a playable
// stream URL through the YouTube stream resolver and opens it in the engine with the user's speed,
// volume and fit. The session owns the retries of a failed trailer start.
//
// resolvePlayableUri raises PlatformException "yt_manifest_error" ("Failed to load YouTube
// manifest") when the text holds no valid video id (before anything runs) or the manifest request
// of every client list failed, and "yt_no_suitable_streams_for_clients" when a manifest had neither
// HLS nor muxed streams; after all client lists failed, the last list's error is raised.
#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <chrono>
#include <memory>
#include <optional>

#include "anime_description_page/providers/player/engine/player_engine.h"

class VideoPlayerProvider;
class YoutubeStreamResolver;

class VideoPlayerYoutubeCoordinator {
public:
    using Duration = std::chrono::milliseconds;

    VideoPlayerYoutubeCoordinator(VideoPlayerProvider& state, std::shared_ptr<YoutubeStreamResolver> resolver);

    // The client lists tried in order on this platform.
    static QList<QStringList> clientLists();

    QCoro::Task<QString> resolvePlayableUri(QString linkOrId);
    QCoro::Task<void> initController(QString url, std::optional<bool> autoPlay, std::optional<Duration> startPosition,
                                     int generation);
    void toggleIosMuxedPreference() { iosPreferMuxed = !iosPreferMuxed; }
    void close();

    // Phones only: whether the muxed stream is tried before HLS.
    bool iosPreferMuxed = true;

    // A playback error reported by an engine during a trailer (engines that report them: phones).
    void handlePlaybackError(const PlayerEnginePlaybackError& error);
    static bool isRecoverablePlaybackError(const QString& message);

private:
    QCoro::Task<void> reResolve(PlayerEnginePlaybackError error, int generation);

    VideoPlayerProvider& p_;
    std::shared_ptr<YoutubeStreamResolver> resolver_;
};
