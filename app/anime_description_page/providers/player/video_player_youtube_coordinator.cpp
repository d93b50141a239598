/*
 * Opens trailers in the engine and repairs them once when playback breaks. initController receives
 * a stream URL that is already resolved, opens it and installs the error handler; a recoverable
 * error then leads through reResolve back to resolvePlayableUri for a fresh URL. Both opening
 * paths carry the load generation they began with and give up once the state is gone or a newer
 * load has replaced theirs. `trailerReResolved` in the player state limits the repair to one per
 * initController call.
 */
#include "anime_description_page/providers/player/video_player_youtube_coordinator.h"

#include <QDebug>
#include <QUrl>

#include "anime_description_page/providers/player/engine/platform_exception.h"
#include "anime_description_page/providers/player/video_player_playback_coordinator.h"
#include "anime_description_page/providers/player/video_player_progress_coordinator.h"
#include "anime_description_page/providers/player/video_player_provider.h"
#include "anime_description_page/providers/player/video_player_session_coordinator.h"
#include "anime_description_page/providers/player/youtube_stream_resolver.h"
#include "utils/async.h"
#include "utils/crash_reporter.h"

namespace video_player_youtube_coordinator_detail {
const QString kManifestError = QStringLiteral("yt_manifest_error");
const QString kManifestMessage = QStringLiteral("Failed to load YouTube manifest");
const QString kNoStreams = QStringLiteral("yt_no_suitable_streams_for_clients");
} // namespace video_player_youtube_coordinator_detail

using namespace video_player_youtube_coordinator_detail;

VideoPlayerYoutubeCoordinator::VideoPlayerYoutubeCoordinator(VideoPlayerProvider& state,
                                                             std::shared_ptr<YoutubeStreamResolver> resolver)
    : p_(state), resolver_(std::move(resolver))
{
}

QList<QStringList> VideoPlayerYoutubeCoordinator::clientLists()
{
    // The second list repeats MWEB alone, as a narrower attempt for when the combined request
    // failed or gave neither HLS nor muxed streams.
    return {{QStringLiteral("ANDROID"), QStringLiteral("MWEB")}, {QStringLiteral("MWEB")}};
}

void VideoPlayerYoutubeCoordinator::close()
{
    if (resolver_)
        resolver_->close();
}

QCoro::Task<QString> VideoPlayerYoutubeCoordinator::resolvePlayableUri(QString linkOrId)
{
    const auto videoId = YoutubeStreamResolver::parseVideoId(linkOrId);
    if (!videoId)
        throw PlatformException(kManifestError, kManifestMessage, QStringLiteral("not a YouTube video link or id"));
    // This copy keeps the resolver alive while the coroutine is suspended. From here on the loop
    // uses locals and static functions only, not members of the coordinator.
    auto resolver = resolver_;
    std::optional<PlatformException> last;
    for (const QStringList& clients : clientLists()) {
        const QString clientText = clients.join(QLatin1Char(','));
        YoutubeStreamManifest manifest;
        std::exception_ptr error;
        try {
            manifest = co_await resolver->manifest(*videoId, clients);
        } catch (...) {
            error = std::current_exception();
        }
        if (error) {
            // Replaces the error of the previous list. If the first request fails and the second
            // returns video-only streams, the caller sees yt_no_suitable_streams_for_clients, not
            // the manifest error.
            last.emplace(kManifestError, kManifestMessage, ReportedError::fromExceptionPtr(error).text);
            continue;
        }
        qDebug().noquote() << QStringLiteral("[YT] clients=%1 muxed=%2 hls=%3 videoOnly=%4 audioOnly=%5")
                                  .arg(clientText)
                                  .arg(manifest.muxed.size())
                                  .arg(manifest.hls.size())
                                  .arg(manifest.videoOnly.size())
                                  .arg(manifest.audioOnly.size());
        // HLS wins over muxed whenever there is any, and the last entry in the resolver's order is
        // taken: with two HLS and three muxed streams the second HLS URL is returned.
        if (!manifest.hls.isEmpty()) {
            const QString url = manifest.hls.last();
            qDebug().noquote() << "[YT] choose hls " + QUrl(url).host();
            co_return url;
        }
        if (const auto muxed = manifest.highestBitrateMuxed()) {
            qDebug().noquote() << "[YT] choose muxed " + QUrl(muxed->url).host();
            co_return muxed->url;
        }
        last.emplace(kNoStreams, QStringLiteral("No suitable streams for clients=") + clientText);
    }
    // `last` is set by now: there is at least one client list, and each pass either returns a URL
    // or stores an error.
    throw *last;
}

QCoro::Task<void> VideoPlayerYoutubeCoordinator::initController(QString url, std::optional<bool> autoPlay,
                                                                std::optional<Duration> startPosition, int generation)
{
    AliveWatcher alive = p_.alive_.watch();
    // The order matters: `alive` is tested first, so the session is not reached through `p_` once
    // the state is gone. It is called after each wait below, since going on would apply this
    // trailer's settings to a newer load.
    const auto stale = [&] { return !alive || p_.session().isStaleLoad(generation); };
    // Gives the new load its own single re-resolve, even if the previous trailer used its one up.
    p_.trailerReResolved = false;
    co_await p_.applyAnimeEnhancementPreference();
    if (stale())
        co_return;
    const PlayerEngineOpenOptions plain;
    // Without values from the caller the trailer opens paused at position 0.
    co_await p_.engine().initialize(autoPlay.value_or(false), startPosition.value_or(Duration{0}), url, plain);
    if (stale())
        co_return;
    auto engine = p_.engineHost().engine();
    co_await engine->setRate(p_.playbackSpeed);
    if (stale())
        co_return;
    p_.playback().applyVolume();
    p_.playback().setPreferredStretch();
    VideoPlayerYoutubeCoordinator* self = this;
    // The handler holds a plain pointer to this coordinator, so the coordinator must live as long
    // as the engine may still report errors.
    p_.engine().setPlaybackErrorHandler([self](const PlayerEnginePlaybackError& e) { self->handlePlaybackError(e); });
    p_.isMarkedInitialized = true;
    p_.safeNotify();
    p_.progress().startProgressWatcher();
    p_.showControls();
}

bool VideoPlayerYoutubeCoordinator::isRecoverablePlaybackError(const QString& message)
{
    // Case-sensitive substring search: "HTTP error 403" and "Forbidden" match, "forbidden" does
    // not.
    for (const char* word : {"403", "Forbidden", "CoreMediaErrorDomain", "You do not have permission", "No video tracks",
                             "#-8", "#-9"})
        if (message.contains(QLatin1String(word)))
            return true;
    return false;
}

void VideoPlayerYoutubeCoordinator::handlePlaybackError(const PlayerEnginePlaybackError& error)
{
    if (p_.trailerReResolved || !isRecoverablePlaybackError(error.message))
        return;
    // Set before the task is spawned, so a second error arriving while the first is still being
    // resolved is dropped. The generation is read now, at the time of the error, so that reResolve
    // can notice a load started later.
    p_.trailerReResolved = true;
    spawn(reResolve(error, p_.session().loadGeneration));
}

QCoro::Task<void> VideoPlayerYoutubeCoordinator::reResolve(PlayerEnginePlaybackError error, int generation)
{
    AliveWatcher alive = p_.alive_.watch();
    const auto stale = [&] { return !alive || p_.session().isStaleLoad(generation); };
    std::exception_ptr failure;
    try {
        const QString m = error.message;
        if (m.contains(QLatin1String("No video tracks")) || m.contains(QLatin1String("#-8")) || m.contains(QLatin1String("#-9")))
            toggleIosMuxedPreference();
        const auto trailer = p_.currentTrailerOrNull();
        if (!trailer)
            co_return;
        const QString url = co_await resolvePlayableUri(trailer->url);
        if (stale())
            co_return;
        co_await p_.applyAnimeEnhancementPreference();
        const PlayerEngineOpenOptions plain;
        // Resumes where the error struck and always plays, unlike initController with its
        // caller-given values. The error flag stays set, so another failure of this trailer is not
        // repaired again.
        co_await p_.engine().initialize(true, error.position, url, plain);
        if (stale())
            co_return;
        auto engine = p_.engineHost().engine();
        co_await engine->setRate(p_.playbackSpeed);
        if (stale())
            co_return;
        p_.playback().applyVolume();
        p_.playback().setPreferredStretch();
        p_.safeNotify();
    } catch (...) {
        failure = std::current_exception();
    }
    // The failure goes no further than the log. This point can be reached after the state is gone,
    // so nothing here touches `p_`.
    if (failure)
        qDebug().noquote() << "Re-resolve failed: " + ReportedError::fromExceptionPtr(failure).text;
}
