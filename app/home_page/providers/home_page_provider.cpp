/*
 * Fills three home page rows, first from per-user cached text and then from the network. loadAll
 * reads the cache once, then runs loadRow for each row, which fetches titles, wraps them in
 * providers, writes them back to the cache and notifies. The Row value selects the state, the
 * cache entry and the request, so the three rows share one path. A generation number raised by
 * userChanged stops loads begun for the previous account from touching the rows.
 */
#include "home_page/providers/home_page_provider.h"

#include <QByteArray>
#include <QPointer>

#include "anime_description_page/models/anime_list_filter.h"
#include "anime_description_page/providers/anime_provider.h"
#include "anime_list_page/services/anime_list_service.h"
#include "home_page/models/home_row_cache.h"
#include "season_list_page/models/season_list_filter.h"
#include "season_list_page/services/season_list_service.h"
#include "utils/async.h"
#include "utils/shared_prefs.h"

namespace home_page_provider_detail {
std::shared_ptr<AnimeListFilter> makeAnonsFilter()
{
    auto f = std::make_shared<AnimeListFilter>();
    f->anons = true;
    f->ongoing = false;
    f->released = false;
    f->sort = QStringLiteral("popularity");
    f->ova = true;
    f->movie = true;
    f->tv = true;
    f->hasVideo = false;
    f->fromMyList = true; // "onlyNew" false
    return f;
}

} // namespace home_page_provider_detail

HomePageProvider::HomePageProvider(QObject* parent) : HomePageProvider(SharedPrefs::instance(), parent) {}

HomePageProvider::HomePageProvider(SharedPrefs& prefs, QObject* parent)
    : ChangeNotifier(parent),
      prefs_(prefs),
      animeListService_(std::make_unique<AnimeListService>(prefs)),
      seasonListService_(std::make_unique<SeasonListService>(prefs)),
      anonsFilter_(home_page_provider_detail::makeAnonsFilter())
{
}

HomePageProvider::~HomePageProvider() = default;

// MostCommented leaves the switch and is served by the final return, so every path returns a row.
// cachedText and storeText are built the same way.
HomePageProvider::RowState& HomePageProvider::state(Row row)
{
    switch (row) {
    case Row::Anons:
        return anons_;
    case Row::Season:
        return season_;
    case Row::MostCommented:
        break;
    }
    return mostCommented_;
}

// Every title gets a new AnimeProvider, so a reload replaces the row's holders instead of updating
// the old ones.
QList<AnimeProviderPtr> HomePageProvider::toProviders(const QList<AnimePtr>& titles)
{
    QList<AnimeProviderPtr> out;
    out.reserve(titles.size());
    for (const AnimePtr& a : titles)
        out.append(std::make_shared<AnimeProvider>(a));
    return out;
}

std::optional<QString> HomePageProvider::cachedText(Row row, const QString& userId) const
{
    switch (row) {
    case Row::Anons:
        return prefs_.homePageAnonsCache(userId);
    case Row::Season:
        return prefs_.homePageSeasonCache(userId);
    case Row::MostCommented:
        break;
    }
    return prefs_.homePageMostCommentedCache(userId);
}

QCoro::Task<bool> HomePageProvider::storeText(Row row, QString userId, QString text)
{
    switch (row) {
    case Row::Anons:
        return prefs_.setHomePageAnonsCache(userId, std::move(text));
    case Row::Season:
        return prefs_.setHomePageSeasonCache(userId, std::move(text));
    case Row::MostCommented:
        break;
    }
    return prefs_.setHomePageMostCommentedCache(userId, std::move(text));
}

void HomePageProvider::removeCached(Row row, const QString& userId)
{
    switch (row) {
    case Row::Anons:
        spawn(prefs_.removeHomePageAnonsCache(userId));
        return;
    case Row::Season:
        spawn(prefs_.removeHomePageSeasonCache(userId));
        return;
    case Row::MostCommented:
        spawn(prefs_.removeHomePageMostCommentedCache(userId));
        return;
    }
}

// Returns an empty list both when nothing is cached and when the text cannot be read. Unreadable
// text is also removed, so it is not parsed again at a later start.
QList<AnimePtr> HomePageProvider::loadList(Row row, const QString& userId)
{
    const std::optional<QString> text = cachedText(row, userId);
    if (!text)
        return {};
    auto titles = HomeRowCache::read(text->toUtf8());
    if (!titles) {
        removeCached(row, userId);
        return {};
    }
    return *titles;
}

void HomePageProvider::loadCachedLists()
{
    // Set before reading, so the cache is read at most once per provider, even when it turns out
    // empty. Later loads rely on the holders already in memory.
    cacheRead_ = true;
    prefs_.removeSharedHomePageRowCaches();
    const QString userId = prefs_.userId();
    bool any = false;
    for (Row row : {Row::Anons, Row::Season, Row::MostCommented}) {
        const QList<AnimePtr> titles = loadList(row, userId);
        // A row without cached titles keeps its state, and listeners are told once after the loop,
        // only if some row was filled.
        if (titles.isEmpty())
            continue;
        state(row).holders = toProviders(titles);
        any = true;
    }
    if (any)
        notifyListeners();
}

QCoro::Task<void> HomePageProvider::loadAll()
{
    if (!cacheRead_)
        loadCachedLists();
    // The three requests run at the same time.
    QCoro::Task<void> season = loadSeason();
    // A QCoro task starts running when it is created, so all three requests are under way before
    // the first co_await. Awaiting them in turn only decides when loadAll ends, not when each row
    // appears.
    QCoro::Task<void> anons = loadAnons();
    QCoro::Task<void> mostCommented = loadMostCommented();
    co_await std::move(season);
    co_await std::move(anons);
    co_await std::move(mostCommented);
}

QCoro::Task<void> HomePageProvider::loadAnons()
{
    return loadRow(Row::Anons);
}

QCoro::Task<void> HomePageProvider::loadSeason()
{
    return loadRow(Row::Season);
}

QCoro::Task<void> HomePageProvider::loadMostCommented()
{
    return loadRow(Row::MostCommented);
}

QCoro::Task<std::optional<QList<AnimePtr>>> HomePageProvider::fetch(Row row)
{
    // A coroutine, so the season filter lives as long as its request.
    switch (row) {
    case Row::Anons:
        co_return co_await animeListService_->getAnimeList(kRowCount, 0, *anonsFilter_);
    case Row::Season: {
        const SeasonListFilter filter; // this quarter of this year
        co_return co_await seasonListService_->getAnimeList(filter);
    }
    case Row::MostCommented:
        break;
    }
    co_return co_await animeListService_->getMostCommentedAnimes();
}

QCoro::Task<void> HomePageProvider::loadRow(Row row)
{
    QPointer<HomePageProvider> self(this);
    // Both values are taken before the wait. The generation shows afterwards whether the account
    // changed, and the user id makes the answer go into the cache of the account that asked for
    // it.
    const quint64 generation = userGeneration_;
    const QString userId = prefs_.userId();
    RowState& s = state(row);
    // Only an empty row shows as loading. A row filled from the cache or an earlier load keeps its
    // titles on screen while the request runs.
    s.loading = s.holders.isEmpty();
    notifyListeners();

    std::optional<QList<AnimePtr>> answer = co_await fetch(row);
    if (!self || generation != userGeneration_)
        co_return; // the account changed meanwhile: the new account's load fills the row
    // A failed request skips this block, so the old titles and the cached text stay and only the
    // loading flag is cleared. An empty but successful answer does replace the row.
    if (answer) {
        state(row).holders = toProviders(*answer);
        QString text = HomeRowCache::write(*answer);
        co_await storeText(row, userId, std::move(text));
        // Storing is a second wait, so the provider may have died or the account may have changed
        // again. Without this check the old load could clear the loading flag that userChanged has
        // just set.
        if (!self || generation != userGeneration_)
            co_return;
    }
    state(row).loading = false;
    notifyListeners();
}

// The generation is raised first, which makes every load in progress stale. The rows are emptied
// and marked as loading instead of idle, since the new account's load is expected to fill them. No
// request is started here.
void HomePageProvider::userChanged()
{
    ++userGeneration_;
    for (Row row : {Row::Anons, Row::Season, Row::MostCommented}) {
        state(row).holders.clear();
        state(row).loading = true;
    }
    notifyListeners();
}
