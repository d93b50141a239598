#pragma once
// The casting state of one player page: owns the protocol clients, collects the targets they find,
// opens a session on the target the user picks, hands it the episode the page's video player state
// is playing, mirrors the receiver's position and play state for the cast screens, saves watch
// progress at 33 %, 51 % and 81 % of the episode, and, when casting stops, moves the in-app player
// to where the receiver was.
//
// Rules: every change a screen shows ends with a notification, none after `dispose`. Late
// callbacks (status, errors and end of an older session, play/pause answers overtaken by a newer
// command) change nothing. A failed start leaves no device and no wake-lock owner "cast". Progress
// saves never overlap and `isSavingProgress` is cleared on every path. On this desktop build the
// state holds only its DLNA client and discovery never starts (no control opens the cast screens).
// Failures reach the user as snack bars or a dialog through GlobalNavigator; nothing here throws.
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <QCoroTask>

#include "anime_description_page/models/anime_episode.h"
#include "anime_description_page/models/episode_quality.h"
#include "anime_description_page/providers/cast/cast_model.h"
#include "utils/async.h"
#include "utils/change_notifier.h"
#include "utils/clock.h"

class EpisodesService;
class VideoPlayerProvider;

class CastProvider : public ChangeNotifier {
    Q_OBJECT
public:
    using Duration = std::chrono::milliseconds;
    using ClientList = std::vector<std::unique_ptr<CastProtocolClient>>;

    static constexpr const char* kWakelockOwner = "cast";
    static constexpr qint64 kDiscoveryStopMs = 20'000;
    static constexpr qint64 kMinStartSeconds = 6;   // a start position below this starts from 0
    static constexpr qint64 kMinResumeSeconds = 5;  // the in-app player follows only beyond this
    static constexpr double kFinishedShare = 0.8;
    static constexpr double kVolumeStep = 0.1;
    static constexpr double kProgressMarks[] = {0.33, 0.51, 0.81};
    static constexpr const char* kConnectError = "Ошибка подключения";
    static constexpr const char* kInterruptedError = "Трансляция прервана";

    // The page's video player state (outlives this state). The clients of this platform: an
    // AirPlay client first on iOS, then a DLNA client.
    explicit CastProvider(VideoPlayerProvider* player, QObject* parent = nullptr);
    // With the given clients, in order (tests).
    CastProvider(VideoPlayerProvider* player, ClientList clients, QObject* parent = nullptr);
    ~CastProvider() override;

    static ClientList defaultClients();

    // ---- read by screens ----
    CastDevicePtr device() const { return device_; }
    std::optional<CastPlaybackStatus> status() const { return status_; }
    bool isConnecting() const { return isConnecting_; }
    bool isDiscovering() const { return isDiscovering_; }
    bool isPlaying() const { return isPlaying_; }
    bool isSavingProgress() const { return isSavingProgress_; }
    bool isDisposed() const { return isDisposed_; }
    EpisodeQuality quality() const { return quality_; }
    AnimeEpisodePtr episode() const { return episode_; }
    std::optional<PlayerType> playerType() const { return playerType_; }
    int progressMarksReached() const { return progressMarksReached_; }
    int visibleListCount() const { return visibleListCount_; }
    // Every client's last list, in the order of the clients.
    QList<CastDevicePtr> devices() const;
    const ClientList& clients() const { return clients_; }
    CastSessionPtr session() const { return session_; }
    VideoPlayerProvider* player() const { return player_; }

    // ---- operations ----
    void startDiscoveryIfNeeded();
    QCoro::Task<void> refreshDevices();
    void setDevicesListVisible(bool visible);
    QCoro::Task<void> castCurrentPlayback(CastDevicePtr device, AnimeEpisodePtr episode, PlayerType playerType);
    QCoro::Task<void> startCasting(CastDevicePtr device, AnimeEpisodePtr episode, PlayerType playerType,
                                   std::optional<Duration> startPosition, std::optional<EpisodeQuality> quality,
                                   bool firstCast);
    void setQuality(EpisodeQuality quality);
    void play();
    void pause();
    QCoro::Task<void> seekTo(Duration position);
    QCoro::Task<void> seekBy(Duration change);
    void volumeUp();
    void volumeDown();
    QCoro::Task<void> stopCasting();
    QCoro::Task<void> addLastWatched();
    void dispose();

private:
    QCoro::Task<void> runDiscovery();
    QCoro::Task<void> startClientDiscovery(CastProtocolClient* client);
    QCoro::Task<std::optional<std::pair<EpisodeQuality, QString>>> resolveSource(PlayerType playerType);
    QCoro::Task<CastSessionPtr> connectTo(CastDevicePtr device);
    QCoro::Task<void> abortCasting();
    void releaseSession();
    void onPlaybackStatus(const CastPlaybackStatus& status);
    QCoro::Task<void> onSessionFailed(CastSession* session, std::exception_ptr error);
    QCoro::Task<void> onSessionEnded(CastSession* session);
    void reportPlaybackFailure(std::exception_ptr error);
    QCoro::Task<void> runPlaybackCommand(bool play);
    QCoro::Task<void> changeVolume(double change);
    void notify();

    VideoPlayerProvider* player_;
    ClientList clients_;
    std::shared_ptr<EpisodesService> episodesService_; // shared with saves in flight
    std::map<CastProtocol, QList<CastDevicePtr>> devicesByProtocol_;
    QList<QMetaObject::Connection> deviceSubscriptions_;
    ClockTimerHandle discoveryStopTimer_;
    bool discoveryStarted_ = false;
    int visibleListCount_ = 0;
    bool isDisposed_ = false;
    CastDevicePtr device_;
    CastSessionPtr session_;
    QList<QMetaObject::Connection> statusSubscription_;
    std::optional<CastPlaybackStatus> status_;
    bool isConnecting_ = false;
    bool isDiscovering_ = false;
    bool isPlaying_ = false;
    bool isSavingProgress_ = false;
    int progressMarksReached_ = 0;
    quint64 playbackCommandSeq_ = 0;
    AnimeEpisodePtr episode_;
    std::optional<PlayerType> playerType_;
    EpisodeQuality quality_ = EpisodeQuality::hd;
};

// Makes a page's cast state available to the widgets below `host`. `maybeOf` walks the parent
// chain to the nearest scope; dependants are told only when the held state changes identity.
class CastProviderScope : public QObject {
    Q_OBJECT
public:
    static CastProviderScope* attach(QObject* host, CastProvider* holder);
    static CastProvider* maybeOf(const QObject* element);
    // Asserts that a scope exists (a programming error otherwise); null in release builds.
    static CastProvider* of(const QObject* element);

    CastProvider* holder() const { return holder_; }
    void setHolder(CastProvider* holder);

signals:
    void holderChanged();

private:
    explicit CastProviderScope(QObject* host);
    QPointer<CastProvider> holder_;
};
