/*
 * Holds one title, runs the user's actions on it as coroutines, and lets widgets below a host
 * object find that holder. An action typically raises a busy flag, notifies, waits for the
 * service, writes the result to the title, lowers the flag and notifies again. A reload can
 * replace the title during the wait, so the follow and list-state actions write both to the record
 * they started with and to the one held now. The holder itself may also be destroyed during a
 * wait, so a guarded pointer is checked before members are used again.
 */
#include "anime_description_page/providers/anime_provider.h"

#include "anime_description_page/services/anime_description_service.h"
#include "anime_description_page/services/title_page_services.h"
#include "utils/build_settings.h"

// A null title is replaced by a description record with id 0, so the methods can dereference
// `anime` without a check. The section keys contain this object's address in hexadecimal, for
// example "similar_1f40" for address 8000, and so differ between holders that exist at the same
// time.
AnimeProvider::AnimeProvider(AnimePtr a, QObject* parent)
    : ChangeNotifier(parent),
      anime(a ? std::move(a) : Anime::forDescription(0)),
      similarSectionKey(QStringLiteral("similar_%1").arg(quintptr(this), 0, 16)),
      relatedSectionKey(QStringLiteral("related_%1").arg(quintptr(this), 0, 16))
{
}

AnimeProvider::~AnimeProvider()
{
    stopUndoTimer();
}

AnimeDescriptionService& AnimeProvider::service()
{
    // Made on first use: list holders that never act cost no REST client.
    if (!service_)
        service_ = std::make_unique<AnimeDescriptionService>();
    return *service_;
}

void AnimeProvider::showError()
{
    TitlePageServices::instance().showSnackBar(TitlePageServices::SnackBar::error);
}

// ---- description ----------------------------------------------------------------------------------

QCoro::Task<AnimePtr> AnimeProvider::loadDescription(bool announce)
{
    QPointer<AnimeProvider> self(this);
    // Numbers the loads so that answers can arrive in any order. If loads 1 and 2 are running and
    // 2 answers first, the applied number becomes 2 and answer 1 is dropped because 1 < 2. If 1
    // answers first it is shown, but `isLoading` stays set until 2 arrives.
    const quint64 generation = ++requestedGeneration_;
    // The id is read before the wait, because `anime` may point to another record afterwards.
    const qint64 animeId = anime->animeId;
    if (announce) {
        isLoading = true;
        isNotFound = false;
        notifyListeners();
    }
    AnimePtr loaded = co_await service().getAnimeDescription(animeId);
    if (!self)
        co_return AnimePtr();
    if (generation < appliedGeneration_) {
        // A newer answer is already shown: this late one must not replace it.
        co_return isLoaded ? anime : nullptr;
    }
    appliedGeneration_ = generation;
    if (!loaded) {
        // `anime` keeps the previous record on a failed load, so screens still have a title to
        // read while `isNotFound` is set.
        isLoaded = false;
        isNotFound = true;
    } else {
        anime = loaded;
        isLoaded = true;
        isNotFound = false;
    }
    if (generation == requestedGeneration_)
        isLoading = false; // an older answer leaves the flag to the newest request
    notifyListeners();
    co_return loaded;
}

// Static and with its arguments taken by value: it is spawned without being awaited and may
// outlive the holder, so the coroutine must own everything it uses. A null episode ends it without
// starting the player.
QCoro::Task<void> AnimeProvider::runDubStart(DubStart dubStart, PlayerStart playerStart, AnimePtr title)
{
    AnimeEpisodePtr episode = co_await dubStart(std::move(title));
    if (episode && playerStart)
        playerStart();
}

QCoro::Task<AnimePtr> AnimeProvider::fetchDescription(DubStart dubStart, PlayerStart playerStart)
{
    QPointer<AnimeProvider> self(this);
    const qint64 animeId = anime->animeId;
    TitlePageServices::instance().analyticsSetAnime(animeId);
    AnimePtr loaded = co_await loadDescription(true);
    // Comes before the holder check and needs no member, so the count also rises when the load
    // failed or the holder is gone.
    TitlePageServices::instance().incrementDescriptionAdvertisementCount();
    if (!self)
        co_return loaded;
    if (loaded && dubStart) {
        // The dub start runs on its own; the player starts only when it chose an episode.
        spawn(runDubStart(std::move(dubStart), std::move(playerStart), loaded));
    }
    co_return AnimePtr(anime); // a copy: co_return moves from an lvalue
}

QCoro::Task<AnimePtr> AnimeProvider::reload(bool silent)
{
    QPointer<AnimeProvider> self(this);
    // Silent means that the loading flag is not raised and no notification goes out at the start;
    // the one after the answer is still sent.
    AnimePtr loaded = co_await loadDescription(!silent);
    if (!self)
        co_return loaded;
    co_return AnimePtr(anime); // a copy: co_return moves from an lvalue
}

// ---- following ------------------------------------------------------------------------------------

QCoro::Task<void> AnimeProvider::toggleFavorite()
{
    // Following waits for a running description load as well, since the answer brings a new record
    // with its own follow state.
    if (isLoading || isFavoriteChanging)
        co_return;
    QPointer<AnimeProvider> self(this);
    AnimePtr title = anime;
    const qint64 animeId = title->animeId;
    const bool wasFollowed = title->isFavorite;
    isFavoriteChanging = true;
    notifyListeners();

    const bool ok = wasFollowed ? co_await service().removeFavorite(animeId) : co_await service().addFavorite(animeId);
    if (!self)
        co_return;
    auto& services = TitlePageServices::instance();
    if (ok) {
        // The old record is updated too, because others may still share it after a reload.
        // Notifications are subscribed or unsubscribed only once the backend has accepted the
        // change.
        title->isFavorite = !wasFollowed;
        anime->isFavorite = !wasFollowed; // the record may have been reloaded meanwhile
        if (!wasFollowed) {
            services.subscribeToAnime(animeId);
            services.showSnackBar(TitlePageServices::SnackBar::favoriteAdded);
        } else {
            services.unsubscribeFromAnime(animeId);
        }
    } else {
        showError();
    }
    isFavoriteChanging = false;
    notifyListeners();
}

// The unfollow request is sent first and the undo window opens only after it succeeds, so undoing
// means following again with a second request. During the window both busy flags are down, and the
// held `undoTimer` is what keeps a second call from starting.
QCoro::Task<void> AnimeProvider::startUnfollowWithUndo()
{
    if (isLoading || isFavoriteChanging || isUnfollowBusy || undoTimer || disposed_)
        co_return;
    QPointer<AnimeProvider> self(this);
    AnimePtr title = anime;
    const qint64 animeId = title->animeId;
    isUnfollowBusy = true;
    isFavoriteChanging = true;
    notifyListeners();

    const bool ok = co_await service().removeFavorite(animeId);
    if (!self)
        co_return;
    isFavoriteChanging = false;
    isUnfollowBusy = false;
    if (ok) {
        title->isFavorite = false;
        anime->isFavorite = false;
        TitlePageServices::instance().unsubscribeFromAnime(animeId);
        undoSecondsLeft = kUndoSeconds;
        // `dispose` may have been called while the request ran; the unfollow then still counts,
        // but no countdown starts.
        if (!disposed_)
            startUndoTimer();
    } else {
        showError();
    }
    notifyListeners();
}

// Schedules one tick, and `undoTick` asks for the next, so the countdown goes on only as long as
// each tick renews it. The guarded pointer keeps a tick from reaching a destroyed holder.
void AnimeProvider::startUndoTimer()
{
    QPointer<AnimeProvider> self(this);
    undoTimer = Clock::instance().schedule(1000, this, [self] {
        if (self)
            self->undoTick();
    });
}

// With a 3-second window the ticks leave 2, 1 and 0. The first two schedule another tick and
// notify; the third clears the timer, notifies and closes the window.
void AnimeProvider::undoTick()
{
    undoSecondsLeft -= 1;
    if (undoSecondsLeft > 0) {
        startUndoTimer();
        notifyListeners();
        return;
    }
    undoSecondsLeft = 0;
    stopUndoTimer();
    notifyListeners();
    // Comes last because the callback may drop the card and with it the last reference to this
    // holder; no member is touched after it.
    if (onUnfollowed)
        onUnfollowed();
}

void AnimeProvider::stopUndoTimer()
{
    // Resetting the handle matters as much as cancelling, since a held `undoTimer` is what marks
    // the undo window as open. Calling this without a timer does nothing.
    if (undoTimer) {
        undoTimer->cancel();
        undoTimer.reset();
    }
}

QCoro::Task<void> AnimeProvider::cancelUnfollow()
{
    // Undo is possible only while the window is open; before it, or after the last tick, the call
    // does nothing.
    if (!undoTimer)
        co_return;
    QPointer<AnimeProvider> self(this);
    AnimePtr title = anime;
    const qint64 animeId = title->animeId;
    isUnfollowBusy = true;
    // The countdown stops before the request is sent, so the window cannot close and run
    // `onUnfollowed` while the title is being followed again. `isUnfollowBusy` takes over from the
    // timer in blocking a new unfollow.
    stopUndoTimer();
    undoSecondsLeft = 0;
    isFavoriteChanging = true;
    notifyListeners();

    const bool ok = co_await service().addFavorite(animeId);
    if (!self)
        co_return;
    if (ok) {
        title->isFavorite = true;
        anime->isFavorite = true;
        TitlePageServices::instance().subscribeToAnime(animeId);
    } else {
        showError();
    }
    isFavoriteChanging = false;
    isUnfollowBusy = false;
    notifyListeners();
}

// ---- list state -----------------------------------------------------------------------------------

QCoro::Task<void> AnimeProvider::setStatus(UserAnimeState state, std::optional<qint64> rating)
{
    // The mark that is sent is also the one stored in the title. Subclasses that need the two to
    // differ call `changeListState` themselves.
    co_await changeListState(state, rating, rating);
}

QCoro::Task<void> AnimeProvider::removeStatus()
{
    co_await clearListState();
}

QCoro::Task<AnimeProvider::StatusOutcome> AnimeProvider::changeListState(UserAnimeState state,
                                                                         std::optional<qint64> rating,
                                                                         std::optional<qint64> storedRating)
{
    return runListStateRequest(state, rating, storedRating);
}

QCoro::Task<AnimeProvider::StatusOutcome> AnimeProvider::clearListState()
{
    return runListStateRequest(std::nullopt, std::nullopt, std::nullopt);
}

QCoro::Task<AnimeProvider::StatusOutcome> AnimeProvider::runListStateRequest(std::optional<UserAnimeState> state,
                                                                             std::optional<qint64> rating,
                                                                             std::optional<qint64> storedRating)
{
    if (isStatusChanging)
        co_return StatusOutcome::ignored;
    QPointer<AnimeProvider> self(this);
    AnimePtr title = anime;
    isStatusChanging = true;
    notifyListeners();

    // The service refuses a completed state without a mark (it would be stored as a ban) and the
    // suggested state (no request exists for it).
    bool ok = false;
    if (state)
        ok = co_await service().changeStatus(title->animeId, *state, rating);
    else
        ok = co_await service().removeStatus(title->animeId);
    // The caller gets `ignored` here, although a request was sent, so that it leaves the destroyed
    // holder alone.
    if (!self)
        co_return StatusOutcome::ignored;
    if (ok) {
        // Both pointers usually name the same record, and writing it twice does no harm. When the
        // state is cleared, `state` is empty, and the mark is emptied along with it.
        for (const AnimePtr& a : {title, anime}) {
            a->userState = state;
            a->userRating = state ? storedRating : std::nullopt;
        }
    } else {
        showError();
    }
    isStatusChanging = false;
    notifyListeners();
    co_return ok ? StatusOutcome::succeeded : StatusOutcome::failed;
}

// ---- similar titles -------------------------------------------------------------------------------

QCoro::Task<void> AnimeProvider::loadSimilar()
{
    QPointer<AnimeProvider> self(this);
    isSimilarLoading = true;
    notifyListeners();
    // An unreadable answer is a failed load: the section shows an empty list and asks again on the
    // next toggle.
    const std::optional<QList<AnimePtr>> answer = co_await service().getSimilarAnime(anime->animeId);
    if (!self)
        co_return;
    const QList<AnimePtr> titles = answer.value_or(QList<AnimePtr>{});
    QList<AnimeProviderPtr> holders;
    holders.reserve(titles.size());
    // Each title gets its own holder, so the cards have separate busy flags. The holders are made
    // without a QObject parent because the shared pointers own them, and a parent would delete
    // them a second time.
    for (const auto& t : titles)
        holders.append(std::make_shared<AnimeProvider>(t));
    similarAnimes = std::move(holders);
    isSimilarLoading = false;
    notifyListeners();
}

// ---- sharing and small actions --------------------------------------------------------------------

QString AnimeProvider::shareLink() const
{
    return QStringLiteral("https://") + BuildSettings::instance().webHost + QStringLiteral("/anime/")
        + QString::number(anime->animeId);
}

void AnimeProvider::share(const QString& text)
{
    // Desktop: the clipboard instead of a share sheet.
    auto& services = TitlePageServices::instance();
    services.copyToClipboard(text);
    services.showSnackBar(TitlePageServices::SnackBar::copiedToClipboard);
    services.analyticsShare(QStringLiteral("anime"), anime->animeId, anime->russianName);
}

void AnimeProvider::shareAnime(QWidget* anchor)
{
    Q_UNUSED(anchor);
    share(QStringLiteral("Советую аниме «") + anime->russianName + QStringLiteral("» ") + shareLink());
}

void AnimeProvider::shareAnimeHold(QWidget* anchor)
{
    Q_UNUSED(anchor);
    share(shareLink());
}

void AnimeProvider::openSuggestDialog()
{
    TitlePageServices::instance().openSuggestDialog(anime->animeId);
}

void AnimeProvider::showDescriptionText()
{
    isDescriptionTextShown = true;
    notifyListeners();
}

void AnimeProvider::dispose()
{
    // Read by `startUnfollowWithUndo` when its answer comes in after this call, so that no new
    // countdown begins.
    disposed_ = true;
    stopUndoTimer();
    isUnfollowBusy = false;
    // Cuts every receiver off from `changed`, so a request that is still running can finish
    // without reaching a screen that has let go.
    disconnect(this, &ChangeNotifier::changed, nullptr, nullptr);
}

// ---- scope ----------------------------------------------------------------------------------------

namespace anime_provider_detail {
const char* const kScopeName = "AnimeProviderScope";
}

AnimeProviderScope::AnimeProviderScope(QObject* host) : QObject(host)
{
    setObjectName(QLatin1String(anime_provider_detail::kScopeName));
}

AnimeProviderScope* AnimeProviderScope::attach(QObject* host, AnimeProviderPtr holder)
{
    Q_ASSERT(host);
    // Only direct children are searched; otherwise the scope of a nested card could be taken for
    // the host's own and given the wrong title.
    auto* scope = host->findChild<AnimeProviderScope*>(QLatin1String(anime_provider_detail::kScopeName),
                                                       Qt::FindDirectChildrenOnly);
    if (!scope)
        scope = new AnimeProviderScope(host);
    scope->setHolder(std::move(holder));
    return scope;
}

// Looks for a scope among the direct children of the element, then of its parent, and so on up.
// For a button in a card on a title page, the card's scope is met before the page's, so the
// nearest title wins.
AnimeProviderPtr AnimeProviderScope::maybeOf(const QObject* element)
{
    for (const QObject* o = element; o; o = o->parent()) {
        auto* scope = o->findChild<AnimeProviderScope*>(QLatin1String(anime_provider_detail::kScopeName),
                                                        Qt::FindDirectChildrenOnly);
        // A scope whose holder is null does not end the search, so a scope further up can still
        // answer.
        if (scope && scope->holder_)
            return scope->holder_;
    }
    return nullptr;
}

AnimeProviderPtr AnimeProviderScope::of(const QObject* element)
{
    AnimeProviderPtr holder = maybeOf(element);
    Q_ASSERT_X(holder, "AnimeProviderScope::of", "no AnimeProviderScope above this element");
    return holder;
}

void AnimeProviderScope::setHolder(AnimeProviderPtr holder)
{
    if (holder_ == holder)
        return;
    holder_ = std::move(holder);
    emit holderChanged();
}
