#pragma once
// The web-player side of one video player state: plays a dub through the Kodik service's own
// embeddable player in the in-app web view (player type externalKodik). It builds the wrapper page
// URL, keeps a load asked for before the web view existed (one slot; a later load replaces it),
// posts commands into the page and applies each page message to the player state.
//
// Page messages are checked before anything changes: a message without a key is ignored; one whose
// value has the wrong type, or a time that is not a finite number of seconds in 0..24 h, is
// rejected and changes nothing. Commands go only to the page's own origin.
#include "anime_description_page/providers/player/web_player_message.h"
#include <QCoroTask>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <chrono>
#include <optional>

#include "anime_description_page/models/anime_episode.h"

class VideoPlayerProvider;

class VideoPlayerWebCoordinator {
public:
    using Duration = std::chrono::milliseconds;

    static constexpr const char* kWrapperPath = "/player/kodik.html";
    static constexpr const char* kCommandMarker = "__VELMORA_CMD__";
    static constexpr qint64 kSeekDelayMs = 100;
    static constexpr double kMaxPageSeconds = WebPlayerMessage::kMaxPageSeconds;

    explicit VideoPlayerWebCoordinator(VideoPlayerProvider& state);

    QCoro::Task<void> loadExternalKodik(std::optional<Duration> startPosition);
    // "https://<web host>/player/kodik.html?src=<the episode's Kodik link over https with
    // translations=false>".
    static QString buildWrapperUrlForEpisode(const AnimeEpisode& episode);
    std::optional<QString> consumePendingWrapperUrl();
    // Posts the command envelope into the page; nothing without a web view.
    QCoro::Task<void> kodikCommand(QVariantMap command);
    void kodikPause();
    // Applies one page message ("key", "value"). False when the message was rejected.
    bool handleWebPlayerMessage(const QVariantMap& message);

    // The Kodik link made an https URI: "http(s)://" kept, "//" gets "https:", anything else
    // "https://"; another scheme after parsing becomes "https".
    static QString ensureHttpsUri(const QString& link);
    // A finite number of seconds in 0..24 h, else nothing (strings, booleans, NaN, negatives, …).
    static std::optional<double> pageSeconds(const QVariant& value);

private:
    VideoPlayerProvider& p_;
    std::optional<QString> pendingWrapperUrl_;
};
