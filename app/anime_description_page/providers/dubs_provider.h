#pragma once
// The per-page holder between the title page and playback: the dub studios of the title (merged,
// ranked and marked), the user's choice of one studio or one trailer, the player type that follows,
// the studio's episode list and the chosen episode. One per open title page (and one per offline
// player page). It never starts playback itself: the video player state reads `currentStudio`,
// `currentEpisode`, `episodes`, `playerType`, `trailer`, `clientIp` and `animeId`.
//
// `studios` is the title record's own `kodikStudios` list: merging removes Kodik twins from the
// record as well. The studio objects are shared with the record.
//
// Late answers never overwrite newer ones: every episode request carries a generation and its
// answer is applied only while it is the newest request and its studio is still the current one.
#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "anime_description_page/models/anime.h"
#include "anime_description_page/models/anime_episode.h"
#include "anime_description_page/models/episode_quality.h"
#include "anime_description_page/models/kodik_studio.h"
#include "utils/async.h"
#include "utils/change_notifier.h"

class AnimeDescriptionService;
class EpisodesService;
class LastWatchedAnime;
class SharedPrefs;

// What the dub state asks of the page's player-interface holder. The page binds these to its
// holder (looked up each time, never stored); unset hooks do nothing.
struct DubsPlayerInterfaceHooks {
    std::function<void()> closeDubsList;         // toggleDubsList(false)
    std::function<void()> closeEpisodesSelector; // toggleEpisodesSelector
};

// One downloaded episode as the offline set-up reads it.
struct OfflineEpisodeEntry {
    QString filePath;
    // The stored metadata, or none.
    struct Metadata {
        qint64 episodeId = 0;
        qint64 studioId = 0;
        QString studioName;
        QString studioKodikId;
        bool isSpecial = false;
        // Builds the episode (with its local watch status when known).
        std::function<AnimeEpisodePtr()> toAnimeEpisode;
    };
    std::optional<Metadata> metadata;
    // The entry's download job: none, or whether it is playable on disk and its playback path.
    struct Job {
        bool isPlayableOnDisk = false;
        QString playbackPath;
    };
    std::optional<Job> job;

    bool isPlayable() const { return !job || job->isPlayableOnDisk; }
};

class DubsProvider : public ChangeNotifier {
public:
    static constexpr qint64 kEpisodeSwitchDebounceMs = 250;

    // `lastWatchedAnime`: the watch-history entry the page was opened from (consumed once).
    DubsProvider(qint64 animeId, DubsPlayerInterfaceHooks playerInterface = {},
                 std::shared_ptr<LastWatchedAnime> lastWatchedAnime = nullptr, QObject* parent = nullptr);
    ~DubsProvider() override;

    // ---- state -----------------------------------------------------------------------------------
    const qint64 animeId;
    FavoriteSettingsPtr favoriteSettings;
    std::optional<QString> clientIp;
    bool isLoading = false;
    bool isInitialized = false;
    bool isFavoriteLoading = false;
    bool isEpisodesLoading = false;
    std::optional<AnimeTrailer> trailer;
    KodikStudioPtr currentStudio;
    QList<AnimeEpisodePtr> episodes;
    AnimeEpisodePtr currentEpisode;
    // Also written by the video player state when the user switches source.
    std::optional<PlayerType> playerType;
    std::shared_ptr<LastWatchedAnime> lastWatchedAnime;
    std::optional<ContinueEpisode> continueEpisode;
    QHash<qint64, QString> localEpisodePaths; // offline mode: episode id -> file path
    // Monotonic milliseconds of the last accepted episode step.
    std::optional<qint64> lastEpisodeSwitchAt;

    // The title's studio list (the record's own list; empty before `init`).
    QList<KodikStudioPtr>& studios();
    const QList<KodikStudioPtr>& studios() const;

    // ---- studios ---------------------------------------------------------------------------------
    // Runs the studio pipeline and the watch-history restore; completes with `currentEpisode`.
    QCoro::Task<AnimeEpisodePtr> init(AnimePtr anime);
    void calculateStudiosPopularityPercentage();
    void sanitizeStudios();
    // Favourites first, then by share, highest first (a new list of the same objects).
    QList<KodikStudioPtr> sortedStudios() const;
    QCoro::Task<void> findAndSetLastWatched();
    QCoro::Task<void> setPreferredDub();
    QCoro::Task<void> setDub(KodikStudioPtr studio);
    QCoro::Task<void> setDubWithEpisode(qsizetype index, qint64 episodeNumber);
    QCoro::Task<AnimeTrailer> setTrailer(AnimeTrailer trailer);
    void resetDub();
    PlayerType getInitialPlayerType() const;
    bool canChangePlayerType() const;
    QCoro::Task<void> toggleFavoriteDub(KodikStudioPtr studio);

    // ---- episodes --------------------------------------------------------------------------------
    QCoro::Task<AnimeEpisodePtr> fetchEpisodes(std::optional<qint64> number = std::nullopt);
    AnimeEpisodePtr setEpisode(qsizetype index);
    AnimeEpisodePtr moveEpisodeForward();
    AnimeEpisodePtr moveEpisodeBackward();
    bool canMoveForward() const;
    bool canMoveBackward() const;
    // Clear watch statuses on the backend and, once it accepted, here (error snack bar otherwise).
    // True on success.
    QCoro::Task<bool> resetStatusForEpisode(qint64 episodeId);
    QCoro::Task<bool> resetStatusesForCurrentDub();
    // Offline set-up from a downloaded folder (`entries`, in folder order) for `requested`.
    QCoro::Task<AnimeEpisodePtr> initFromDownloads(const QList<OfflineEpisodeEntry>& entries,
                                                   const OfflineEpisodeEntry& requested);
    std::optional<QString> currentLocalEpisodePath() const;

    // The episode a freshly loaded list opens with: the asked number, else the one after the most
    // recently visited finished episode (or that episode itself), else the first.
    static AnimeEpisodePtr chooseEpisode(const QList<AnimeEpisodePtr>& list, std::optional<qint64> number);

    // The services of this holder (tests).
    AnimeDescriptionService& descriptionService() { return *descriptionService_; }
    EpisodesService& episodesService() { return *episodesService_; }

private:
    qsizetype _currentEpisodeIndex() const;
    // The studio of a watch-history entry (index in `studios()`, or -1) and its episode number.
    qsizetype findLastWatchedStudio(const LastWatchedAnime& entry, qint64* number);
    void applyEpisodes(const AnimeEpisodesResponse& answer, std::optional<qint64> number);
    AnimeEpisodePtr setUpFromDownloads(const QList<OfflineEpisodeEntry>& entries, const OfflineEpisodeEntry& requested);
    bool _canSwitchEpisodeNow();
    // The episode `step` places from the current one (the first when none is current), at most one
    // switch per debounce interval.
    AnimeEpisodePtr moveEpisodeBy(qsizetype step);
    void _toggleDubsSelector();
    void _toggleEpisodesSelector();

    DubsPlayerInterfaceHooks playerInterface_;
    std::unique_ptr<AnimeDescriptionService> descriptionService_;
    std::unique_ptr<EpisodesService> episodesService_;
    AnimePtr anime_;                  // the title whose list `studios()` is
    QList<KodikStudioPtr> noStudios_; // `studios()` before init / in offline mode
    quint64 episodesGeneration_ = 0;
    AliveFlag alive_;
};
