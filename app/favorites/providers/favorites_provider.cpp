/*
 * Keeps the signed-in user's favourites as a list of title holders, filled first from a per-user
 * cache in the preferences and then from the list service. Loads are coroutines: after a wait they
 * check that the provider still exists, and they use an answer only if no newer load has begun and
 * the user is the same. An accepted answer replaces or extends the list, is marked as followed,
 * written back to the cache and then announced to listeners.
 */
#include "favorites/providers/favorites_provider.h"

#include <QPointer>

#include "anime_description_page/providers/anime_provider.h"
#include "anime_list_page/services/anime_list_service.h"
#include "utils/async.h"
#include "utils/crash_reporter.h"
#include "utils/json_read.h"
#include "utils/shared_prefs.h"

FavoritesProvider::FavoritesProvider(QObject* parent) : FavoritesProvider(SharedPrefs::instance(), true, parent) {}

FavoritesProvider::FavoritesProvider(SharedPrefs& prefs, bool loadNow, QObject* parent)
    : ChangeNotifier(parent), prefs_(prefs), service_(std::make_unique<AnimeListService>(prefs))
{
    setScroll();
    if (loadNow)
        spawn(loadList());
}

FavoritesProvider::~FavoritesProvider() = default;

// Joins the titles into one JSON array. The flag `first` drops only once a title is written, so a
// skipped leading holder leaves no stray comma: null, A, B gives [A,B], and an empty list gives
// [].
QByteArray FavoritesProvider::cacheText(const QList<AnimeProviderPtr>& holders)
{
    QByteArray text = "[";
    bool first = true;
    for (const AnimeProviderPtr& h : holders) {
        if (!h || !h->anime)
            continue;
        if (!first)
            text += ',';
        first = false;
        text += h->anime->toJsonListText();
    }
    text += ']';
    return text;
}

QList<AnimeProviderPtr> FavoritesProvider::holdersOf(const QList<AnimePtr>& titles)
{
    QList<AnimeProviderPtr> holders;
    holders.reserve(titles.size());
    QPointer<FavoritesProvider> self(this);
    for (const AnimePtr& a : titles) {
        auto holder = std::make_shared<AnimeProvider>(a);
        // The callback is stored in the holder itself, so it captures a raw pointer; a shared one
        // would make the holder keep itself alive.
        AnimeProvider* raw = holder.get();
        // Runs inside the title holder's own timer callback: the removal (which may destroy that
        // holder) waits for the next turn of the event loop.
        holder->onUnfollowed = [self, raw] {
            if (!self)
                return;
            QMetaObject::invokeMethod(
                self.data(), [self, raw] {
                    if (self)
                        self->removeHolder(raw);
                },
                Qt::QueuedConnection);
        };
        holders.append(std::move(holder));
    }
    return holders;
}

void FavoritesProvider::removeHolder(AnimeProvider* holder)
{
    // The pointer is only compared, not dereferenced: by the time the queued call runs, a reload
    // may have replaced the list and destroyed the holder.
    const auto it = std::find_if(list.begin(), list.end(), [holder](const AnimeProviderPtr& h) { return h.get() == holder; });
    if (it == list.end())
        return;
    list.erase(it);
    spawn(writeCache(prefs_.userId(), list));
    notifyListeners();
}

void FavoritesProvider::markAllFollowed()
{
    for (const AnimeProviderPtr& h : std::as_const(list))
        h->anime->isFavorite = true;
}

// The text is built during the call, before anything is awaited, so later changes to the list
// don't affect this write.
QCoro::Task<bool> FavoritesProvider::writeCache(QString userId, QList<AnimeProviderPtr> holders)
{
    return prefs_.setHomePageFavoritesCache(userId, QString::fromUtf8(cacheText(holders)));
}

void FavoritesProvider::readCache()
{
    // Set before reading, so a missing or unreadable cache isn't tried again until the account
    // changes.
    cacheRead_ = true;
    const QString userId = prefs_.userId();
    const std::optional<QString> text = prefs_.homePageFavoritesCache(userId);
    if (!text)
        return;
    QString error;
    std::optional<QList<AnimePtr>> titles;
    if (const auto array = Json::parseArray(text->toUtf8(), &error))
        titles = Anime::listFromJson(*array, &error);
    if (!titles) {
        CrashReporter::log(QStringLiteral("favorites cache unreadable, removed"));
        spawn(prefs_.removeHomePageFavoritesCache(userId));
        return;
    }
    if (titles->isEmpty())
        return;
    list = holdersOf(*titles);
    notifyListeners();
}

QCoro::Task<void> FavoritesProvider::loadList()
{
    QPointer<FavoritesProvider> self(this);
    const quint64 generation = ++generation_;
    // The list of another account (signed in before) is never shown for this one: start over
    // from this user's own cache.
    if (listOwner_ != prefs_.userId()) {
        list.clear();
        cacheRead_ = false;
        listOwner_ = prefs_.userId();
    }
    if (!prefs_.user()) {
        list.clear();
        isLoading = false; // answers of loads started before are dropped (generation)
        notifyListeners();
        co_return;
    }
    // Cached titles are shown while the request runs; `isLoading` is then true only if there were
    // none.
    if (!cacheRead_)
        readCache();
    ++pendingLoads_;
    isLoading = list.isEmpty();
    notifyListeners();
    skip = 0;
    const QString userId = prefs_.userId();

    auto answer = co_await service_->getFavorites(take, 0);
    if (!self)
        co_return;
    // If a second load starts while the first waits, the first finds generation 1 against 2 and
    // drops its answer, but still counts down `pendingLoads_` (2 to 1), so `isLoading` clears only
    // with the last one.
    if (answer && generation == generation_ && prefs_.userId() == userId) {
        list = holdersOf(*answer);
        markAllFollowed();
        co_await writeCache(userId, list);
        if (!self)
            co_return;
    }
    if (--pendingLoads_ == 0)
        isLoading = false;
    notifyListeners();
}

QCoro::Task<void> FavoritesProvider::silentReload()
{
    if (list.isEmpty()) {
        co_await loadList();
        co_return;
    }
    QPointer<FavoritesProvider> self(this);
    const quint64 generation = ++generation_;
    // One request from offset 0 covers the range up to the end of the page at `skip`: with `take`
    // 20 and `skip` 40 it asks for 60.
    const int count = skip + take;
    skip = 0;
    const QString userId = prefs_.userId();

    auto answer = co_await service_->getFavorites(count, 0);
    if (!self)
        co_return;
    // A failed or outdated answer leaves the current list on screen, with no notification.
    if (!answer || generation != generation_ || prefs_.userId() != userId)
        co_return;
    list = holdersOf(*answer);
    markAllFollowed();
    co_await writeCache(userId, list);
    if (!self)
        co_return;
    notifyListeners();
}

QCoro::Task<void> FavoritesProvider::loadMore()
{
    QPointer<FavoritesProvider> self(this);
    // Read without raising it: a page belongs to the current list, and a reload begun meanwhile
    // makes it outdated.
    const quint64 generation = generation_;
    const QString userId = prefs_.userId();

    auto answer = co_await service_->getFavorites(take, skip);
    if (!self)
        co_return;
    if (!answer || generation != generation_ || prefs_.userId() != userId)
        co_return;
    list += holdersOf(*answer);
    markAllFollowed();
    co_await writeCache(userId, list);
    if (!self)
        co_return;
    notifyListeners();
}
