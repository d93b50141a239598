/*
 * Keeps the dub choice of one title page: its studios, the chosen studio or trailer, the player
 * type, the episode list and the current episode. `init` ranks the studios, folds twin entries
 * into their internal studio and restores the last watched dub. Choosing a studio then sets
 * `currentStudio` and `playerType`, from which `fetchEpisodes` picks the source to load. Each
 * coroutine that changes state after a wait first checks its alive watcher, and
 * `episodesGeneration_` drops list answers that a newer request has overtaken. Downloads take a
 * separate path that fills the same fields without a request.
 */
#include "anime_description_page/providers/dubs_provider.h"

#include <algorithm>

#include "anime_description_page/models/last_watched_anime.h"
#include "anime_description_page/services/anime_description_service.h"
#include "anime_description_page/services/episodes_service.h"
#include "anime_description_page/services/title_page_services.h"
#include "utils/clock.h"
#include "utils/crash_reporter.h"
#include "utils/shared_prefs.h"

namespace dubs_provider_detail {

// The name alone is not enough: the internal studio may carry the same name, so its own id is
// excluded, otherwise a studio could be paired with itself.
bool isAnilibriaTwin(const KodikStudio& s)
{
    return (s.studioName == QLatin1String("AniLibria") || s.studioName == QLatin1String("AniLiberty (AniLibria)"))
        && s.kodikId != QLatin1String(KodikStudio::kInternalAnilibria);
}

bool isAnimeVostTwin(const KodikStudio& s)
{
    return s.studioName == QLatin1String("AnimeVost") && s.kodikId != QLatin1String(KodikStudio::kInternalAnimeVost);
}

// Gives the first match, or -1 when no studio has the id; callers treat a negative index as "this
// title has no such studio".
qsizetype indexOfKodikId(const QList<KodikStudioPtr>& list, const char* kodikId)
{
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (list.at(i)->kodikId == QLatin1String(kodikId))
            return i;
    }
    return -1;
}

template <typename Pred>
qsizetype indexWhere(const QList<KodikStudioPtr>& list, Pred pred)
{
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (pred(*list.at(i)))
            return i;
    }
    return -1;
}

// Both members of a pair get the sum of their two popularities.
template <typename IsTwin>
void sumPair(QList<KodikStudioPtr>& list, const char* internalId, IsTwin isTwin)
{
    // Does nothing unless both members are separate entries of the list. That is what keeps a
    // second run after a merge from adding the twin again.
    const qsizetype internal = indexOfKodikId(list, internalId);
    const qsizetype twin = indexWhere(list, isTwin);
    if (internal < 0 || twin < 0)
        return;
    // The sum is taken before either entry is written, since writing one first would change the
    // other's addend. With 30 and 10, both end at 40.
    const qint64 sum = list.at(internal)->popularity + list.at(twin)->popularity;
    list.at(internal)->popularity = sum;
    list.at(twin)->popularity = sum;
}

// Moves the first twin into the internal studio's `kodikTwin`.
template <typename IsTwin>
void mergePair(QList<KodikStudioPtr>& list, const char* internalId, IsTwin isTwin, bool takeLargerCount)
{
    const qsizetype internal = indexOfKodikId(list, internalId);
    if (internal < 0)
        return;
    const qsizetype twin = indexWhere(list, isTwin);
    if (twin < 0)
        return;
    // Shared pointers are taken before the removal because `removeAt` shifts the later indexes:
    // with the twin at 1 and the internal studio at 3, index 3 would afterwards name another
    // studio.
    KodikStudioPtr internalStudio = list.at(internal);
    KodikStudioPtr twinStudio = list.at(twin);
    if (takeLargerCount)
        internalStudio->episodesCount = std::max(internalStudio->episodesCount, twinStudio->episodesCount);
    list.removeAt(twin);
    internalStudio->kodikTwin = twinStudio;
}

bool hasFavoriteEntry(const FavoriteSettings& settings, qint64 studioId)
{
    // `kodikStudioId` is optional; an entry without an id compares unequal to every number and so
    // never counts as a favorite.
    for (const auto& e : settings.kodikStudios) {
        if (e.kodikStudioId == studioId)
            return true;
    }
    return false;
}

void removeFavoriteEntries(FavoriteSettings& settings, qint64 studioId)
{
    settings.kodikStudios.removeIf([studioId](const FavoriteKodikStudio& e) { return e.kodikStudioId == studioId; });
}

KodikStudioPtr firstWithId(const QList<KodikStudioPtr>& list, qint64 id)
{
    for (const auto& s : list) {
        if (s->id == id)
            return s;
    }
    return nullptr;
}

QString playerTypeText(const std::optional<PlayerType>& t)
{
    return t ? playerTypeName(*t) : QStringLiteral("null");
}

} // namespace dubs_provider_detail

using namespace dubs_provider_detail;

// `lastWatched` is kept for a single restore: `findAndSetLastWatched` moves it out on first use.
// It may be null, in which case nothing is restored.
DubsProvider::DubsProvider(qint64 id, DubsPlayerInterfaceHooks playerInterface,
                           std::shared_ptr<LastWatchedAnime> lastWatched, QObject* parent)
    : ChangeNotifier(parent), animeId(id), lastWatchedAnime(std::move(lastWatched)),
      playerInterface_(std::move(playerInterface)),
      descriptionService_(std::make_unique<AnimeDescriptionService>()),
      episodesService_(std::make_unique<EpisodesService>())
{
}

DubsProvider::~DubsProvider() = default;

// Refers to the title's own list, not a copy, so sorting, merging and flags set here stay in the
// `Anime` object and are met again by a later `init`. Before a title is set it gives the member
// `noStudios_`, so callers need no null check.
QList<KodikStudioPtr>& DubsProvider::studios()
{
    return anime_ ? anime_->kodikStudios : noStudios_;
}

const QList<KodikStudioPtr>& DubsProvider::studios() const
{
    return anime_ ? anime_->kodikStudios : noStudios_;
}

// Only ever closes the list, whatever its state. The hook is optional, so a page without a
// selector can leave it empty.
void DubsProvider::_toggleDubsSelector()
{
    if (playerInterface_.closeDubsList)
        playerInterface_.closeDubsList();
}

void DubsProvider::_toggleEpisodesSelector()
{
    if (playerInterface_.closeEpisodesSelector)
        playerInterface_.closeEpisodesSelector();
}

// ---- studios --------------------------------------------------------------------------------------

QCoro::Task<AnimeEpisodePtr> DubsProvider::init(AnimePtr anime)
{
    // Watches for the provider's destruction during the waits below; once it reports false, no
    // member may be touched.
    AliveWatcher alive = alive_.watch();
    isLoading = true;
    notifyListeners();

    anime_ = std::move(anime);
    favoriteSettings = anime_ ? anime_->favoriteSettings : nullptr;
    continueEpisode = anime_ ? anime_->continueEpisode : std::nullopt;

    // The order matters: popularity needs both members of a pair in the list, and
    // `sanitizeStudios` takes the twin out of it.
    calculateStudiosPopularityPercentage();
    sanitizeStudios();

    co_await findAndSetLastWatched();
    if (!alive)
        co_return AnimeEpisodePtr();

    // Set only after the restore has ended; until then `toggleFavoriteDub` refuses to run.
    isInitialized = true;
    isLoading = false;
    notifyListeners();
    co_return AnimeEpisodePtr(currentEpisode); // a copy: co_return moves from an lvalue
}

void DubsProvider::calculateStudiosPopularityPercentage()
{
    QList<KodikStudioPtr>& list = studios();
    if (list.isEmpty())
        return;
    // A studio that already carries its twin (a second init of the same title) already holds the
    // pair's sum: it is not added again, and the twin still counts in the total as it did the first
    // time, so the shares stay as they were.
    sumPair(list, KodikStudio::kInternalAnilibria, &isAnilibriaTwin);
    sumPair(list, KodikStudio::kInternalAnimeVost, &isAnimeVostTwin);
    // Worked example: an internal studio with 30, its twin with 10 and another with 60 become 40,
    // 40 and 60. The total is 140 and the shares are about 0.29, 0.29 and 0.43. On a second `init`
    // the twin is counted through `kodikTwin`, so the total is 140 again.
    qint64 total = 0;
    for (const auto& s : list) {
        total += s->popularity;
        if (s->kodikTwin)
            total += s->kodikTwin->popularity;
    }
    // With no popularity at all the division is skipped and the shares keep their earlier values.
    if (total != 0) {
        for (const auto& s : list)
            s->popularityShare = double(s->popularity) / double(total);
    }
    // A stable sort, so studios with equal shares keep the order they had.
    std::stable_sort(list.begin(), list.end(),
                     [](const KodikStudioPtr& a, const KodikStudioPtr& b) { return a->popularityShare > b->popularityShare; });
}

void DubsProvider::sanitizeStudios()
{
    QList<KodikStudioPtr>& list = studios();
    if (list.isEmpty()) {
        notifyListeners();
        return;
    }
    // Only the first pair takes over the larger episode count; the second keeps the internal
    // studio's own count.
    mergePair(list, KodikStudio::kInternalAnilibria, &isAnilibriaTwin, true);
    mergePair(list, KodikStudio::kInternalAnimeVost, &isAnimeVostTwin, false);
    if (continueEpisode) {
        const qint64 id = continueEpisode->studioId;
        const qsizetype i = indexWhere(list, [id](const KodikStudio& s) { return s.id == id; });
        if (i >= 0)
            list.at(i)->isLastWatchedDub = true;
    }
    // Entries without a studio id are skipped. This loop only raises `isFavoriteDub`; lowering it
    // is left to `toggleFavoriteDub`.
    if (favoriteSettings && !favoriteSettings->kodikStudios.isEmpty()) {
        for (const auto& entry : favoriteSettings->kodikStudios) {
            if (!entry.kodikStudioId)
                continue;
            for (const auto& s : list) {
                if (s->id == *entry.kodikStudioId)
                    s->isFavoriteDub = true;
            }
        }
    }
    notifyListeners();
}

// Favorites come first, then the larger share; ties keep the list's order. It works on a copy, so
// the title's list changes only when a caller assigns the result back.
QList<KodikStudioPtr> DubsProvider::sortedStudios() const
{
    QList<KodikStudioPtr> out = studios();
    std::stable_sort(out.begin(), out.end(), [](const KodikStudioPtr& a, const KodikStudioPtr& b) {
        if (a->isFavoriteDub != b->isFavoriteDub)
            return a->isFavoriteDub;
        return a->popularityShare > b->popularityShare;
    });
    return out;
}

QCoro::Task<void> DubsProvider::findAndSetLastWatched()
{
    if (!lastWatchedAnime)
        co_return;
    // Consumed once, before anything waits, so a second call cannot restore twice.
    const std::shared_ptr<LastWatchedAnime> entry = std::move(lastWatchedAnime);

    qint64 number = 0;
    const qsizetype index = findLastWatchedStudio(*entry, &number);
    if (index >= 0)
        co_await setDubWithEpisode(index, number);
}

// Finds the studio to restore and writes the episode number to `number`; on -1 for lack of an
// episode, `number` is left untouched. The search goes from the surest match to the loosest:
// studio id, then name without regard to case, then the id of a merged twin.
qsizetype DubsProvider::findLastWatchedStudio(const LastWatchedAnime& entry, qint64* number)
{
    // The next episode is preferred over the last watched one, so a viewer who finished an episode
    // resumes at the following one. A `nextEpisode` without an episode inside falls back to the
    // last watched.
    AnimeEpisodePtr next = entry.nextEpisode ? entry.nextEpisode->episode : nullptr;
    AnimeEpisodePtr source = next ? next : entry.lastWatchedEpisode;
    if (!source)
        return -1;
    // A studio id that is not a number matches no id; the name may still match.
    const std::optional<qint64> studioId = source->getStudioId();
    const QString studioName = source->studioName.toLower();
    *number = source->number;

    const QList<KodikStudioPtr>& list = studios();
    qsizetype index = -1;
    if (studioId)
        index = indexWhere(list, [&](const KodikStudio& s) { return s.id == *studioId; });
    if (index < 0)
        index = indexWhere(list, [&](const KodikStudio& s) { return s.studioName.toLower() == studioName; });
    if (index < 0 && studioId) {
        // A match here means the viewer used the twin, which no longer stands in the list. Setting
        // a Kodik player type now makes `fetchEpisodes` load from the twin instead of the internal
        // studio, because `setDubWithEpisode` keeps a type that is already set.
        index = indexWhere(list, [&](const KodikStudio& s) { return s.kodikTwin && s.kodikTwin->id == *studioId; });
        if (index >= 0)
            playerType = SharedPrefs::instance().webPlayerByDefault() ? PlayerType::externalKodik
                                                                      : PlayerType::internalKodik;
    }
    return index;
}

// A pending last watched entry wins and is used up here, even if it matches no studio. Without
// one, the first studio of the favorites-first order is chosen.
QCoro::Task<void> DubsProvider::setPreferredDub()
{
    if (lastWatchedAnime) {
        co_await findAndSetLastWatched();
        co_return;
    }
    const QList<KodikStudioPtr> sorted = sortedStudios();
    if (!sorted.isEmpty())
        co_await setDub(sorted.first());
}

// `index` refers to the current order of `studios()`. An index out of range, or the studio already
// chosen, loads nothing and only ends the loading state.
QCoro::Task<void> DubsProvider::setDubWithEpisode(qsizetype index, qint64 episodeNumber)
{
    AliveWatcher alive = alive_.watch();
    CrashReporter::log(QStringLiteral("setDubWithEpisode ") + QString::number(index) + QLatin1Char(' ')
                       + QString::number(episodeNumber));
    // `init` has already raised the flag when it gets here through the restore, so listeners are
    // not told twice.
    if (!isLoading) {
        isLoading = true;
        notifyListeners();
    }
    const QList<KodikStudioPtr>& list = studios();
    KodikStudioPtr studio = index >= 0 && index < list.size() ? list.at(index) : nullptr;
    if (studio && studio != currentStudio) {
        if (trailer) {
            // Choosing a studio ends the trailer choice; its player type no longer applies.
            trailer.reset();
            playerType.reset();
        }
        currentStudio = studio;
        // Must follow the assignment of `currentStudio`, which `getInitialPlayerType` reads. A
        // type set beforehand, such as by the twin match in `findLastWatchedStudio`, is kept.
        if (!playerType)
            playerType = getInitialPlayerType();
        _toggleDubsSelector();
        CrashReporter::log(QStringLiteral("setDubWithEpisode ") + studio->studioName + QStringLiteral(" player=")
                           + playerTypeText(playerType));
        co_await fetchEpisodes(episodeNumber);
        if (!alive)
            co_return;
    }
    isLoading = false;
    notifyListeners();
}

// Chooses a studio without asking for an episode, so `chooseEpisode` decides from the viewing
// history. The selector closes even when the call is then refused because a load is running or the
// studio is null.
QCoro::Task<void> DubsProvider::setDub(KodikStudioPtr studio)
{
    AliveWatcher alive = alive_.watch();
    CrashReporter::log(QStringLiteral("setDub"));
    _toggleDubsSelector();
    notifyListeners();
    if (isLoading || !studio)
        co_return;
    isLoading = true;
    // With the old list gone, `applyEpisodes` finds no earlier episodes and carries no stream
    // links over from the previous studio.
    episodes.clear();
    notifyListeners();

    trailer.reset(); // a studio and a trailer are alternatives
    currentStudio = studio;
    playerType = getInitialPlayerType();
    CrashReporter::log(QStringLiteral("setDub ") + studio->studioName + QStringLiteral(" player=")
                       + playerTypeText(playerType));
    co_await fetchEpisodes();
    if (!alive)
        co_return;
    isLoading = false;
    notifyListeners();
}

QCoro::Task<AnimeTrailer> DubsProvider::setTrailer(AnimeTrailer chosen)
{
    // Comes first because `resetDub` also clears `trailer`. Dropping the studio makes a list
    // request still in flight discard its answer when it returns.
    resetDub();
    trailer = chosen;
    playerType = PlayerType::internalYoutube;
    notifyListeners();
    co_return chosen;
}

void DubsProvider::resetDub()
{
    trailer.reset();
    currentStudio.reset();
    currentEpisode.reset();
    _toggleDubsSelector();
    _toggleEpisodesSelector();
    notifyListeners();
}

// An internal studio without a twin always gets the internal player, as it has no Kodik source to
// show. With a twin, or for a studio that is not internal, the web player preference decides;
// otherwise it is `internal` or `internalKodik` by the studio's kind.
PlayerType DubsProvider::getInitialPlayerType() const
{
    if (trailer)
        return PlayerType::internalYoutube;
    const bool internal = currentStudio && currentStudio->isInternal;
    const bool hasTwin = currentStudio && currentStudio->kodikTwin;
    if ((hasTwin || !internal) && SharedPrefs::instance().webPlayerByDefault())
        return PlayerType::externalKodik;
    return internal ? PlayerType::internal : PlayerType::internalKodik;
}

// A switch needs a second source: from `internal` that is the twin, from `externalKodik` the
// episode's own links. Every other type, and an unset one, answers false.
bool DubsProvider::canChangePlayerType() const
{
    if (playerType == PlayerType::internal)
        return currentStudio && currentStudio->kodikTwin;
    if (playerType == PlayerType::externalKodik)
        return currentEpisode && currentEpisode->hasOwnLinks();
    return false;
}

QCoro::Task<void> DubsProvider::toggleFavoriteDub(KodikStudioPtr studio)
{
    // `isFavoriteLoading` lets one request run at a time, so a double tap cannot send two opposite
    // changes built from the same settings.
    if (!isInitialized || isFavoriteLoading || !studio)
        co_return;
    AliveWatcher alive = alive_.watch();
    isFavoriteLoading = true;
    notifyListeners();

    const qint64 studioId = studio->id;
    // Read once before the wait: the same value shapes the request and later picks which local
    // change is applied.
    const bool isFavorite = favoriteSettings && hasFavoriteEntry(*favoriteSettings, studioId);
    // The change is sent first and applied only when the backend took it.
    FavoriteSettings wanted = favoriteSettings ? *favoriteSettings : FavoriteSettings{};
    if (isFavorite)
        removeFavoriteEntries(wanted, studioId);
    else
        wanted.kodikStudios.append(FavoriteKodikStudio{studioId});

    const bool saved = co_await descriptionService_->addNewFavorite(wanted, animeId);
    if (!alive)
        co_return;
    auto& services = TitlePageServices::instance();
    if (!saved) {
        services.showSnackBar(TitlePageServices::SnackBar::error);
    } else if (isFavorite) {
        // Changes the shared settings object in place, so other holders of the pointer, such as
        // the title, see the new list too.
        favoriteSettings->kodikStudios = wanted.kodikStudios;
        if (auto s = firstWithId(studios(), studioId))
            s->isFavoriteDub = false;
        services.unsubscribeFromDub(animeId, studioId);
    } else {
        if (!favoriteSettings) {
            favoriteSettings = std::make_shared<FavoriteSettings>(wanted);
            if (anime_ && !anime_->favoriteSettings)
                anime_->favoriteSettings = favoriteSettings; // a later init sees the same settings
        } else {
            favoriteSettings->kodikStudios = wanted.kodikStudios;
        }
        services.subscribeToDub(animeId, studioId);
        if (auto s = firstWithId(studios(), studioId))
            s->isFavoriteDub = true;
        services.showSnackBar(TitlePageServices::SnackBar::favoriteDubAdded);
        // Moves the new favorite up at once. This reorders the title's own list, so studio indexes
        // taken earlier no longer hold.
        studios() = sortedStudios();
        notifyListeners();
    }
    isFavoriteLoading = false;
    notifyListeners();
}

// ---- episodes -------------------------------------------------------------------------------------

QCoro::Task<AnimeEpisodePtr> DubsProvider::fetchEpisodes(std::optional<qint64> number)
{
    AliveWatcher alive = alive_.watch();
    if (!isEpisodesLoading) {
        isEpisodesLoading = true;
        notifyListeners();
    }
    // Cleared before the wait, so no episode of the previous source counts as current while the
    // new list loads.
    currentEpisode.reset();
    // Raised before the studio check, so even a call without a studio makes answers still on their
    // way outdated.
    const quint64 generation = ++episodesGeneration_;
    const KodikStudioPtr studio = currentStudio;
    if (!studio) {
        isEpisodesLoading = false;
        notifyListeners();
        co_return AnimeEpisodePtr();
    }
    // The twin is the source only when it exists and the player is not `internal`; a studio
    // without a twin is always its own source.
    const KodikStudioPtr source =
        (playerType == PlayerType::internal || !studio->kodikTwin) ? studio : studio->kodikTwin;

    std::optional<AnimeEpisodesResponse> answer = co_await episodesService_->getAnimeEpisodes(source->id);
    if (!alive)
        co_return AnimeEpisodePtr();
    if (generation != episodesGeneration_)
        co_return AnimeEpisodePtr(currentEpisode); // a newer request decides and clears the flag
    if (studio != currentStudio) {
        // The studio changed (reset, trailer, offline set-up) while the list was loading.
        isEpisodesLoading = false;
        notifyListeners();
        co_return AnimeEpisodePtr(currentEpisode);
    }

    // Without an answer the flag still falls, but no episode is chosen.
    if (answer)
        applyEpisodes(*answer, number);
    isEpisodesLoading = false;
    notifyListeners();
    co_return AnimeEpisodePtr(currentEpisode);
}

// An answer with no episodes leaves the list and the current episode alone, yet its `ip` is still
// taken when present.
void DubsProvider::applyEpisodes(const AnimeEpisodesResponse& answer, std::optional<qint64> number)
{
    if (!answer.episodes.isEmpty()) {
        const QList<AnimeEpisodePtr> fresh = answer.episodes;
        if (!episodes.isEmpty()) {
            // Fetched stream links survive a switch of source for equal episode numbers.
            for (const auto& e : fresh) {
                // Matching goes by number, since the two sources are separate lists. If the old
                // episode 5 has links, the new episode 5 gets them; a number with no predecessor
                // gets an empty list.
                const auto prev = std::find_if(episodes.cbegin(), episodes.cend(),
                                               [&](const AnimeEpisodePtr& p) { return p->number == e->number; });
                e->kodikLinks = prev != episodes.cend() ? (*prev)->kodikLinks : QList<KodikVideoLink>{};
            }
        }
        episodes = fresh;
        currentEpisode = chooseEpisode(episodes, number);
    }
    if (answer.ip)
        clientIp = answer.ip;
}

// Returns null only for an empty list. A requested number that is missing falls through to the
// viewing history, and without any history the first episode is chosen.
AnimeEpisodePtr DubsProvider::chooseEpisode(const QList<AnimeEpisodePtr>& list, std::optional<qint64> number)
{
    if (list.isEmpty())
        return nullptr;
    if (number) {
        for (const auto& e : list) {
            if (e->number == *number)
                return e;
        }
    }
    // The most recently visited episode (on equal times the later one), or the one after it when
    // it was finished and is not the last.
    qsizetype latest = -1;
    for (qsizetype i = 0; i < list.size(); ++i) {
        const auto& st = list.at(i)->status;
        if (!st)
            continue;
        if (latest < 0 || st->lastTimeVisited >= list.at(latest)->status->lastTimeVisited)
            latest = i;
    }
    // With episodes 1 to 3 and 2 visited last, the answer is 3 if 2 was finished and 2 if not. If
    // 3 was visited last and finished, it stays 3.
    if (latest >= 0) {
        const bool finished = list.at(latest)->status->hasFinished;
        return finished && latest + 1 < list.size() ? list.at(latest + 1) : list.at(latest);
    }
    return list.first();
}

// An index out of range changes nothing: it returns the current episode, or the first one without
// making it current. Stepping past either end relies on this.
AnimeEpisodePtr DubsProvider::setEpisode(qsizetype index)
{
    if (index >= 0 && index < episodes.size()) {
        AnimeEpisodePtr chosen = episodes.at(index);
        if (chosen != currentEpisode) {
            currentEpisode = chosen;
            notifyListeners();
        }
        return chosen;
    }
    if (currentEpisode)
        return currentEpisode;
    return episodes.isEmpty() ? nullptr : episodes.first();
}

qsizetype DubsProvider::_currentEpisodeIndex() const
{
    if (!currentEpisode)
        return -1;
    // Object identity is tried first; the id covers a current episode whose object is not the one
    // in the list.
    const qsizetype same = episodes.indexOf(currentEpisode);
    if (same >= 0)
        return same;
    for (qsizetype i = 0; i < episodes.size(); ++i) {
        if (episodes.at(i)->id == currentEpisode->id)
            return i;
    }
    return -1;
}

bool DubsProvider::canMoveForward() const
{
    if (trailer || !currentStudio || !currentEpisode)
        return false;
    const qsizetype pos = _currentEpisodeIndex();
    // The test for -1 is needed: an episode not in the list would otherwise give -1 + 1 = 0, which
    // is below the size of any filled list.
    return pos != -1 && pos + 1 < episodes.size();
}

bool DubsProvider::canMoveBackward() const
{
    if (trailer || !currentStudio || !currentEpisode)
        return false;
    return _currentEpisodeIndex() >= 1;
}

// Asking has an effect: an accepted step stores its time. A refused one does not, so repeated
// presses cannot prolong the wait.
bool DubsProvider::_canSwitchEpisodeNow()
{
    // A monotonic clock: changing the wall clock cannot block or skip steps.
    const qint64 now = Clock::instance().monotonicMs();
    if (lastEpisodeSwitchAt && now - *lastEpisodeSwitchAt < kEpisodeSwitchDebounceMs)
        return false;
    lastEpisodeSwitchAt = now;
    return true;
}

// Without a current episode any step selects the first one and skips the debounce. A refused step
// returns the current episode unchanged, so the caller cannot tell it from a step at the end of
// the list.
AnimeEpisodePtr DubsProvider::moveEpisodeBy(qsizetype step)
{
    if (!currentEpisode)
        return setEpisode(0);
    if (!_canSwitchEpisodeNow())
        return currentEpisode;
    return setEpisode(_currentEpisodeIndex() + step);
}

AnimeEpisodePtr DubsProvider::moveEpisodeForward()
{
    return moveEpisodeBy(1);
}

AnimeEpisodePtr DubsProvider::moveEpisodeBackward()
{
    return moveEpisodeBy(-1);
}

QCoro::Task<bool> DubsProvider::resetStatusForEpisode(qint64 episodeId)
{
    AliveWatcher alive = alive_.watch();
    const bool ok = co_await episodesService_->resetStatus(animeId, episodeId);
    // The provider is gone, but the server's answer is still passed to the caller.
    if (!alive)
        co_return ok;
    if (!ok) {
        TitlePageServices::instance().showSnackBar(TitlePageServices::SnackBar::error);
        co_return false;
    }
    // Searches the list as it is after the wait; if another one was loaded meanwhile and lacks
    // this id, nothing is cleared locally.
    for (const auto& e : episodes) {
        if (e->id == episodeId) {
            e->status.reset();
            break;
        }
    }
    notifyListeners();
    co_return true;
}

QCoro::Task<bool> DubsProvider::resetStatusesForCurrentDub()
{
    AliveWatcher alive = alive_.watch();
    // The copy shares the episode objects and holds them over the wait, so the statuses cleared
    // are those of the dub shown at the call, even if `episodes` is replaced meanwhile.
    const QList<AnimeEpisodePtr> list = episodes;
    const bool ok = co_await episodesService_->resetStatus(animeId);
    if (!alive)
        co_return ok;
    if (!ok) {
        TitlePageServices::instance().showSnackBar(TitlePageServices::SnackBar::error);
        co_return false;
    }
    for (const auto& e : list)
        e->status.reset();
    notifyListeners();
    co_return true;
}

// Wraps the synchronous set-up in a task and never waits itself, so the reference parameters are
// not used across a suspension.
QCoro::Task<AnimeEpisodePtr> DubsProvider::initFromDownloads(const QList<OfflineEpisodeEntry>& entries,
                                                             const OfflineEpisodeEntry& requested)
{
    co_return setUpFromDownloads(entries, requested);
}

// Builds a stand-alone studio from the requested entry's metadata and lists the downloaded
// episodes under it. Without that metadata it returns null before changing anything; it also
// returns null when no entry yields an episode.
AnimeEpisodePtr DubsProvider::setUpFromDownloads(const QList<OfflineEpisodeEntry>& entries,
                                                 const OfflineEpisodeEntry& requested)
{
    if (!requested.metadata)
        return nullptr;
    ++episodesGeneration_; // any list still loading is no longer wanted
    isLoading = true;
    notifyListeners();

    const auto& meta = *requested.metadata;
    auto studio = std::make_shared<KodikStudio>();
    studio->id = meta.studioId;
    studio->kodikId = meta.studioKodikId;
    studio->studioName = meta.studioName;
    studio->episodesCount = entries.size();
    studio->containsSpecials = std::any_of(entries.cbegin(), entries.cend(), [](const OfflineEpisodeEntry& e) {
        return e.metadata && e.metadata->isSpecial;
    });
    studio->isInternal = true;
    studio->isLastWatchedDub = true;
    studio->providerType = KodikStudio::providerTypeOf(meta.studioKodikId);

    trailer.reset();
    currentStudio = studio;
    playerType = PlayerType::localFile;

    QList<AnimeEpisodePtr> list;
    QHash<qint64, QString> paths;
    // The list and the paths are filled by separate tests, so an entry can have a path without
    // being listed. Entries without metadata are left out of both.
    for (const auto& entry : entries) {
        if (!entry.metadata)
            continue;
        if (entry.isPlayable() && entry.metadata->toAnimeEpisode) {
            if (AnimeEpisodePtr e = entry.metadata->toAnimeEpisode())
                list.append(e);
        }
        // An entry with a job needs its file playable on disk and uses the job's path; an entry
        // without a job uses its own `filePath`.
        if (entry.job && !entry.job->isPlayableOnDisk)
            continue;
        paths.insert(entry.metadata->episodeId, entry.job ? entry.job->playbackPath : entry.filePath);
    }
    episodes = list;
    localEpisodePaths = paths;

    currentEpisode.reset();
    for (const auto& e : episodes) {
        if (e->id == meta.episodeId) {
            currentEpisode = e;
            break;
        }
    }
    // The requested episode may have failed the playable test above; the first listed one then
    // takes its place.
    if (!currentEpisode && !episodes.isEmpty())
        currentEpisode = episodes.first();

    isInitialized = true;
    isLoading = false;
    notifyListeners();
    return currentEpisode;
}

// Looks up by episode id, the key `setUpFromDownloads` stored. No value means there is no current
// episode or no local file is known for it.
std::optional<QString> DubsProvider::currentLocalEpisodePath() const
{
    if (!currentEpisode)
        return std::nullopt;
    const auto it = localEpisodePaths.constFind(currentEpisode->id);
    if (it == localEpisodePaths.cend())
        return std::nullopt;
    return *it;
}
