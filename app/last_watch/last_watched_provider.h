#pragma once
// The watch history of the signed-in user (app-lifetime): the titles watched most recently, newest
// first, each with its last watched episode and, once looked up, the next episode. It shows the
// user's cached copy at once, refreshes the first page from the backend, pages 100 entries at a
// time, looks up next episodes, hides entries with undoable removals, and keeps the selection and
// the remove mode of the small-screen row.
//
// Policy:
// - A guest has an empty history and sends nothing.
// - A failed history request keeps the current list without a message; a failed hide or undo
//   shows the error snack bar and keeps the local change.
// - reload runs one at a time; calls while one runs, and for 5 s after it ends, are dropped.
// - The cache is per user ("home_page_last_watched_cache_key_<id>"); it is read once per run and
//   written after every successful page; "[]" is ignored and an unreadable value removed.
// - When the signed-in account changes (userChanged) the list, the undo stack, the position and
//   the remove mode clear at once, the reload guard is lifted, and answers of requests made for
//   the previous account are dropped.
// Nothing here throws.
#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "anime_description_page/models/last_watched_anime.h"
#include "components/infinite_scroll.h"
#include "utils/change_notifier.h"
#include "utils/clock.h"

class AnimeListService;
class SharedPrefs;

using LastWatchedAnimePtr = std::shared_ptr<LastWatchedAnime>;

class LastWatchedProvider : public ChangeNotifier, public InfiniteScroll {
    Q_OBJECT
public:
    static constexpr qint64 kReloadCooldownMs = 5000;

    struct RemovedEntry {
        LastWatchedAnimePtr anime;
        int index = 0;
    };

    explicit LastWatchedProvider(QObject* parent = nullptr);
    explicit LastWatchedProvider(SharedPrefs& prefs, QObject* parent = nullptr);
    ~LastWatchedProvider() override;

    QList<LastWatchedAnimePtr> items;
    int position = 0;
    bool isLoading = true;
    // Registered by the small-screen row while it is shown: brings a restored entry into view.
    std::function<QCoro::Task<void>(int index, LastWatchedAnimePtr entry)> onRestored;

    bool removeMode() const { return isRemoveMode_; }
    bool canUndoRemove() const { return !removedStack_.isEmpty(); }
    int length() const override { return int(items.size()); }

    // Full load: cache (first time), first page, then the next-episode lookup.
    QCoro::Task<void> loadLastWatchedAnime();
    // Refresh of the first page; dropped while one runs and for 5 s after.
    QCoro::Task<void> reload();
    QCoro::Task<void> loadMore() override;
    QCoro::Task<void> loadNextEpisodes();
    // Hides `entry` (by title id), or without one the selected entry.
    QCoro::Task<void> removeFromHistory(LastWatchedAnimePtr entry = nullptr);
    QCoro::Task<void> undoLastRemove();
    void toggleRemoveMode();
    void disableRemoveMode();
    void setPosition(int index);

    // The signed-in account changed: everything of the previous user goes at once.
    void userChanged();

    // Display rules shared by the history views.
    // 1 for a finished episode; else stopped / length (0 for no status or a zero length).
    static double watchedFraction(const LastWatchedAnime& entry);
    // "--" without a date; else whole days from `now` (truncated towards zero): "сегодня",
    // "завтра", n + " дня" for 2..4, n + " дней" otherwise.
    static QString daysUntilNewEpisode(const std::optional<QDateTime>& date, const QDateTime& now);
    // "nextEpisodeAt" read as a date-time; nothing when absent or unreadable.
    static std::optional<QDateTime> nextEpisodeDate(const NextEpisode& next);

private:
    QCoro::Task<void> fullLoad();
    QCoro::Task<void> reloadSteps();
    void loadCachedList();
    QCoro::Task<void> saveList(QList<LastWatchedAnimePtr> list, QString userId);
    void releaseReloadGuard();

    SharedPrefs& prefs_;
    std::unique_ptr<AnimeListService> service_;
    QList<RemovedEntry> removedStack_;
    bool isRemoveMode_ = false;
    bool isReloading_ = false;
    bool cacheLoaded_ = false;
    quint64 userGeneration_ = 0;
    ClockTimerHandle guardRelease_;
};
