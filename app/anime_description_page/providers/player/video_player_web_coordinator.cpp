/*
 * Drives the Kodik page inside the in-app web view. A load turns the episode's link into a wrapper
 * URL and either opens it in the web view or parks it until one exists and takes it through
 * consumePendingWrapperUrl; both ways end by starting the progress watcher. In the other
 * direction, a page message is typed and checked by WebPlayerMessage::read, and only then written
 * to the player state. The load can outlive that state, so it looks at its alive watcher after
 * each wait before touching `p_` again.
 */
#include "anime_description_page/providers/player/video_player_web_coordinator.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <QUrl>
#include <cmath>

#include "anime_description_page/providers/player/video_player_progress_coordinator.h"
#include "anime_description_page/providers/player/video_player_provider.h"
#include "anime_description_page/providers/player/web_player_message.h"
#include "anime_description_page/providers/player/web_player_view_controller.h"
#include "anime_description_page/providers/player_interface_provider.h"
#include "utils/async.h"
#include "utils/build_settings.h"

namespace video_player_web_coordinator_detail {
// Takes the task by value, so the wrapper's own frame owns it until it finishes. Because a failed
// page load ends here, loadExternalKodik still goes on to the seek and the progress watcher.
QCoro::Task<void> quietly(QCoro::Task<void> task)
{
    try {
        co_await std::move(task);
    } catch (...) {
        // A failed page load or script run is not reported; the page reports its own progress.
    }
}
} // namespace video_player_web_coordinator_detail

using namespace video_player_web_coordinator_detail;

VideoPlayerWebCoordinator::VideoPlayerWebCoordinator(VideoPlayerProvider& state) : p_(state) {}

QString VideoPlayerWebCoordinator::ensureHttpsUri(const QString& link)
{
    QString text = link;
    if (text.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
        || text.startsWith(QLatin1String("https://"), Qt::CaseInsensitive)) {
        // kept
    } else if (text.startsWith(QLatin1String("//"))) {
        text = QStringLiteral("https:") + text;
    } else {
        text = QStringLiteral("https://") + text;
    }
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    if (colon > 0 && text.left(colon).toLower() != QLatin1String("https"))
        text = QStringLiteral("https") + text.mid(colon);
    return text;
}

QString VideoPlayerWebCoordinator::buildWrapperUrlForEpisode(const AnimeEpisode& episode)
{
    const QString uri = ensureHttpsUri(episode.hd.value_or(QString()));
    // The link's own query items, raw and in order, with "translations" set to "false".
    const qsizetype fragmentAt = uri.indexOf(QLatin1Char('#'));
    const QString withoutFragment = fragmentAt >= 0 ? uri.left(fragmentAt) : uri;
    const QString fragment = fragmentAt >= 0 ? uri.mid(fragmentAt) : QString();
    const qsizetype queryAt = withoutFragment.indexOf(QLatin1Char('?'));
    const QString base = queryAt >= 0 ? withoutFragment.left(queryAt) : withoutFragment;
    QStringList items = queryAt >= 0 ? withoutFragment.mid(queryAt + 1).split(QLatin1Char('&'), Qt::SkipEmptyParts)
                                     : QStringList{};
    bool replaced = false;
    for (QString& item : items) {
        // Compares the name in front of the first '=', so a bare "translations" matches too. The
        // loop does not stop at a hit: repeated items all become false, and none is left that
        // could contradict the others.
        if (item.section(QLatin1Char('='), 0, 0) == QLatin1String("translations")) {
            item = QStringLiteral("translations=false");
            replaced = true;
        }
    }
    if (!replaced)
        items << QStringLiteral("translations=false");
    const QString src = base + QLatin1Char('?') + items.join(QLatin1Char('&')) + fragment;
    const BuildSettings& settings = BuildSettings::instance();
    // The whole link is percent-encoded, otherwise its own '?', '&' and '#' would end the `src`
    // parameter early. The encoded bytes are plain ASCII, so the Latin-1 conversion loses nothing.
    return settings.webPlayerScheme + QStringLiteral("://") + settings.webHost + QLatin1String(kWrapperPath)
        + QStringLiteral("?src=") + QString::fromLatin1(QUrl::toPercentEncoding(src));
}

std::optional<QString> VideoPlayerWebCoordinator::consumePendingWrapperUrl()
{
    auto url = std::move(pendingWrapperUrl_);
    // Moving from an optional leaves it engaged, so without this reset a second call would return
    // a moved-from string instead of nothing.
    pendingWrapperUrl_.reset();
    return url;
}

QCoro::Task<void> VideoPlayerWebCoordinator::loadExternalKodik(std::optional<Duration> startPosition)
{
    // Set before anything can suspend. This method does not clear it again; the play, loaded and
    // loading messages of the page do that in handleWebPlayerMessage.
    p_.setIsWebPlayerLoading(true);
    const auto episode = p_.currentEpisodeOrNull();
    const QString url = episode ? buildWrapperUrlForEpisode(*episode) : buildWrapperUrlForEpisode(AnimeEpisode());
    AliveWatcher alive = p_.alive_.watch();
    if (!p_.webViewController) {
        pendingWrapperUrl_ = url;
    } else {
        WebPlayerViewController* view = p_.webViewController;
        const QUrl target(url);
        co_await video_player_web_coordinator_detail::quietly(view->load(target));
        if (!alive)
            co_return;
        if (startPosition) {
            // Whole seconds, cut rather than rounded: 83900 ms seeks to 83.
            const qint64 seconds = startPosition->count() / 1000;
            // load() completes when the request was accepted, not when the page is ready, so the
            // seek waits a little longer. The web view may go away meanwhile, which is why the
            // pointer is read again from the state instead of using `view`.
            co_await sleepFor(kSeekDelayMs);
            if (!alive || !p_.webViewController)
                co_return;
            const QString script = QStringLiteral("window.postMessage({ type: 'seek', seconds: %1 }, window.location.origin);")
                                       .arg(seconds);
            co_await video_player_web_coordinator_detail::quietly(p_.webViewController->runScript(script));
            if (!alive)
                co_return;
        }
        p_.safeNotify();
    }
    p_.progress_->startProgressWatcher();
}

// A command {"method":"pause"} becomes the message
// {"__VELMORA_CMD__":true,"cmd":{"method":"pause"}}. Marker and command are filled in by one arg
// call, so a "%1" inside the command's own text is not replaced. A script failure passes through
// to the awaiting caller.
QCoro::Task<void> VideoPlayerWebCoordinator::kodikCommand(QVariantMap command)
{
    if (!p_.webViewController)
        co_return;
    const QByteArray cmd = QJsonDocument(QJsonObject::fromVariantMap(command)).toJson(QJsonDocument::Compact);
    // Written by hand: the marker comes first, and QJsonObject would sort the keys.
    const QString envelope = QStringLiteral("{\"%1\":true,\"cmd\":%2}").arg(QLatin1String(kCommandMarker), QString::fromUtf8(cmd));
    const QString script = QStringLiteral("window.postMessage(") + envelope + QStringLiteral(", window.location.origin);");
    co_await p_.webViewController->runScript(script);
}

void VideoPlayerWebCoordinator::kodikPause()
{
    QVariantMap pause{{QStringLiteral("method"), QStringLiteral("pause")}};
    // Nobody awaits the spawned task, so quietly has to absorb a failure of the script run.
    spawn(video_player_web_coordinator_detail::quietly(kodikCommand(std::move(pause))));
}

std::optional<double> VideoPlayerWebCoordinator::pageSeconds(const QVariant& value)
{
    return WebPlayerMessage::pageSeconds(value);
}

bool VideoPlayerWebCoordinator::handleWebPlayerMessage(const QVariantMap& message)
{
    using Kind = WebPlayerMessage::Kind;
    // All checks on key and value happen in this call, so the cases below can use `time` and
    // `flag` as they are. Ignored and unknown messages also return true; only a rejected one gives
    // false.
    const WebPlayerMessage m = WebPlayerMessage::read(message);
    switch (m.kind) {
    case Kind::noKey:
    case Kind::durationAbsent:
        return true;
    case Kind::rejected:
        return false;
    case Kind::timeUpdate:
        p_.webPlayerPosition = m.time;
        break;
    case Kind::durationUpdate:
        p_.webPlayerDuration = m.time;
        break;
    case Kind::play:
        p_.isPlaying = true;
        // Playback proves that the page is up, so the loading state ends here even if no loaded
        // message came first.
        if (p_.isWebPlayerLoading())
            p_.setIsWebPlayerLoading(false);
        p_.safeNotify();
        if (auto* ui = p_.playerInterface(); ui && !p_.isDisposed)
            ui->togglePlayerSettings(false);
        break;
    case Kind::pause:
        p_.isPlaying = false;
        p_.safeNotify();
        if (p_.closeFloatingPlayer)
            p_.closeFloatingPlayer();
        break;
    case Kind::videoEnded:
        // Spawned because this handler is synchronous and cannot await the task.
        spawn(p_.addLastWatched());
        break;
    case Kind::videoStarted:
        p_.setHasStarted(true);
        break;
    case Kind::loaded:
        p_.setIsWebPlayerLoading(false);
        break;
    case Kind::loading:
        p_.setIsWebPlayerLoading(m.flag);
        break;
    case Kind::unknown:
        qDebug().noquote() << "Unhandled message key: " + m.key;
        break;
    }
    return true;
}
