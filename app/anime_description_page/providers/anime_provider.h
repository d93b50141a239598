#pragma once
// The change-notifying holder of one title (`Anime`) together with the user's actions on it.
//
// Every card of a list, every related and similar title, every watch-history entry and the title
// page sit in one. Holders are shared (AnimeProviderPtr): a card hands its own holder to the title
// page, so a status change on the page shows in the list at once; whoever drops the last reference
// destroys it. The title page's holder loads the full description and then starts the dub state and
// the player; list holders carry the short form and serve the cards' actions.
//
// Busy flags make repeated taps no-ops while their request runs and are cleared on every path.
// Description loads carry a request generation: only the newest answer is applied.
#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>

#include "anime_description_page/models/anime.h"
#include "anime_description_page/models/anime_episode.h"
#include "utils/async.h"
#include "utils/change_notifier.h"
#include "utils/clock.h"
#include "utils/user_anime_state.h"

class AnimeDescriptionService;
class QWidget;

class AnimeProvider : public ChangeNotifier {
public:
    // The dub start of the title page: the dub state's `init` for the loaded title; completes with
    // the chosen episode or null.
    using DubStart = std::function<QCoro::Task<AnimeEpisodePtr>(AnimePtr anime)>;
    // The player start: the page player's `initializeController` with its defaults.
    using PlayerStart = std::function<void()>;

    static constexpr int kUndoSeconds = 3;

    explicit AnimeProvider(AnimePtr anime, QObject* parent = nullptr);
    ~AnimeProvider() override;

    // ---- state (read by screens; written by this holder and its subclasses) --------------------
    AnimePtr anime;
    QList<AnimeProviderPtr> similarAnimes;
    bool isLoading = false;
    bool isLoaded = false;
    bool isStatusChanging = false;
    bool isSimilarLoading = false;
    bool isFavoriteChanging = false;
    bool isDescriptionTextShown = false;
    bool isNotFound = false;
    // Keys of the title page's collapsible similar and related sections: a rebuilt section with the
    // same key keeps whether it was open.
    const QString similarSectionKey;
    const QString relatedSectionKey;
    // Run when an unfollow's undo window closes (the favourites list drops the card).
    std::function<void()> onUnfollowed;
    ClockTimerHandle undoTimer;
    bool isUnfollowBusy = false;
    int undoSecondsLeft = 0;

    // ---- operations ----------------------------------------------------------------------------
    // First load of the title page: loads the description, then runs `dubStart` without waiting
    // and, when it chooses an episode, `playerStart`. Completes with the held title.
    QCoro::Task<AnimePtr> fetchDescription(DubStart dubStart = {}, PlayerStart playerStart = {});
    // Loads the description again (no analytics, no dub start, no advert count).
    QCoro::Task<AnimePtr> reload(bool silent = true);
    // Follows or unfollows the title.
    QCoro::Task<void> toggleFavorite();
    // Unfollows at once and opens a 3-second window in which `cancelUnfollow` follows again.
    QCoro::Task<void> startUnfollowWithUndo();
    QCoro::Task<void> cancelUnfollow();
    // Sets the list state and mark. A completed state needs a mark of 1 or more: without one the
    // backend would store a ban, so nothing is sent and the call fails (error snack bar).
    virtual QCoro::Task<void> setStatus(UserAnimeState state, std::optional<qint64> rating = std::nullopt);
    // Clears the list state and mark.
    virtual QCoro::Task<void> removeStatus();
    // Loads up to four similar titles into `similarAnimes`.
    QCoro::Task<void> loadSimilar();
    // Share text "Советую аниме «…» <link>" (tap) or the link alone (long press); on the desktop it
    // goes to the clipboard with the "copied" snack bar. `anchor` only anchors a share sheet.
    void shareAnime(QWidget* anchor = nullptr);
    void shareAnimeHold(QWidget* anchor = nullptr);
    // The share link: https://<web host>/anime/<id>.
    QString shareLink() const;
    // Opens the suggest-to-friends dialog for the title.
    void openSuggestDialog();
    void showDescriptionText();
    // Stops the undo countdown (the title stays unfollowed, `onUnfollowed` does not run).
    void dispose();

    // The service of this holder (subclasses and tests).
    AnimeDescriptionService& service();

protected:
    // Shows the error snack bar "Что-то пошло не так".
    static void showError();

    // What a list-state request of this holder came to.
    enum class StatusOutcome {
        ignored,   // another change was running, or the holder was destroyed meanwhile (leave it alone)
        failed,    // refused or not sent; the error snack bar is shown
        succeeded, // the title holds the new list state
    };
    // The list-state change every holder runs: ignored while `isStatusChanging`; otherwise sets the
    // flag and notifies, sends `state` with the mark `rating`, and on success gives the title the
    // state and the mark `storedRating` (the current title too, should a reload have replaced it
    // meanwhile), on failure shows the error snack bar; then clears the flag and notifies.
    QCoro::Task<StatusOutcome> changeListState(UserAnimeState state, std::optional<qint64> rating,
                                               std::optional<qint64> storedRating);
    // The same for clearing the list state and mark.
    QCoro::Task<StatusOutcome> clearListState();

private:
    // `state` none: remove the list state.
    QCoro::Task<StatusOutcome> runListStateRequest(std::optional<UserAnimeState> state, std::optional<qint64> rating,
                                                   std::optional<qint64> storedRating);
    QCoro::Task<AnimePtr> loadDescription(bool announce);
    static QCoro::Task<void> runDubStart(DubStart dubStart, PlayerStart playerStart, AnimePtr title);
    void startUndoTimer();
    void undoTick();
    void stopUndoTimer();
    void share(const QString& text);

    std::unique_ptr<AnimeDescriptionService> service_;
    quint64 requestedGeneration_ = 0; // description loads started
    quint64 appliedGeneration_ = 0;   // the newest description load whose answer is shown
    bool disposed_ = false;
};

// Makes a title's holder available to the widgets below `host` (a card or a title page).
// `maybeOf` walks the parent chain from a widget to the nearest scope; `of` requires one.
class AnimeProviderScope : public QObject {
    Q_OBJECT
public:
    // Attaches (or replaces) the scope of `host`. The scope lives as long as `host`.
    static AnimeProviderScope* attach(QObject* host, AnimeProviderPtr holder);
    static AnimeProviderPtr maybeOf(const QObject* element);
    // Asserts that a scope exists (a programming error otherwise); null in release builds.
    static AnimeProviderPtr of(const QObject* element);

    AnimeProviderPtr holder() const { return holder_; }
    // Dependants are told only when the held object changes identity.
    void setHolder(AnimeProviderPtr holder);

signals:
    void holderChanged();

private:
    explicit AnimeProviderScope(QObject* host);
    AnimeProviderPtr holder_;
};
