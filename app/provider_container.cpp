/*
 * Builds the app-lifetime holders on demand and tears them down in reverse. An accessor hands its
 * slot in Holders to lazy, which creates the holder if the slot is empty, records how to release
 * it and then runs its first load or wiring. Creation lambdas read other accessors, so what a
 * holder is constructed with is recorded before it. The session is the widest case: it pulls in
 * five holders and later passes a change of user on to holders that exist. The process has one
 * container, which the shell callbacks look up on each call.
 */
#include "provider_container.h"

#include "admin_page/providers/app_on_review_status_provider.h"
#include "admin_page/providers/donate_pay_admin_provider.h"
#include "anime_description_page/models/anime_list_filter.h"
#include "anime_list_page/providers/anime_list_provider.h"
#include "anime_list_page/providers/filter_provider.h"
#include "anime_list_page/providers/filter_provider_scope.h"
#include "anime_list_page/providers/genres_provider.h"
#include "anime_logs_page/providers/anime_logs_provider.h"
#include "calendar_page/providers/calendar_provider.h"
#include "downloads/providers/download_provider.h"
#include "favorites/providers/favorites_provider.h"
#include "season_list_page/providers/season_list_provider.h"
#include "user_anime_list_page/providers/user_anime_list_provider.h"
#include "downloads/providers/watch_offline_provider.h"
#include "friends/providers/friends_list_provider.h"
#include "home_page/providers/auth_provider.h"
#include "home_page/providers/feed_provider.h"
#include "home_page/providers/home_page_provider.h"
#include "home_page/providers/update_provider.h"
#include "last_watch/last_watched_provider.h"
#include "navigation/nav_session.h"
#include "season_list_page/providers/years_provider.h"
#include "user_profile_page/providers/profile_provider.h"
#include "utils/app_rating_provider.h"
#include "utils/async.h"
#include "utils/connectivity_provider.h"
#include "utils/list_layout_provider.h"
#include "utils/shared_prefs.h"
#include "utils/theme_provider.h"

#include <QWidget>
#include <functional>
#include <vector>

// A null slot means the holder has not been read yet; lazy fills it and adds its release entry.
struct ProviderContainer::Holders {
    std::unique_ptr<ConnectivityProvider> connectivity;
    std::unique_ptr<ThemeProvider> theme;
    std::unique_ptr<DownloadProvider> download;
    std::unique_ptr<WatchOfflineProvider> watchOffline;
    std::unique_ptr<LastWatchedProvider> lastWatched;
    std::unique_ptr<HomePageProvider> homePage;
    std::unique_ptr<FeedProvider> feed;
    std::unique_ptr<AppRatingProvider> appRating;
    std::unique_ptr<UpdateProvider> update;
    std::unique_ptr<FriendsListProvider> friends;
    std::unique_ptr<ProfileProvider> profile;
    std::unique_ptr<YearsProvider> years;
    std::unique_ptr<CalendarProvider> calendar;
    std::unique_ptr<AppOnReviewStatusProvider> review;
    std::unique_ptr<ListLayoutProvider> listLayout;
    std::unique_ptr<DonatePayAdminProvider> donatePayAdmin;
    std::unique_ptr<AnimeListProvider> animeList;
    std::unique_ptr<FilterProvider> animeListFilter;
    std::unique_ptr<AnimeLogsProvider> animeLogs;
    std::unique_ptr<GenresProvider> genres;
    std::unique_ptr<SeasonListProvider> seasonList;
    std::unique_ptr<FavoritesProvider> favorites;
    std::unique_ptr<UserAnimeListProvider> userAnimeList;
    std::unique_ptr<AuthProvider> auth;
    // Empties the slots in creation order; run backwards, so a holder goes before those it was
    // handed when it was made.
    std::vector<std::function<void()>> releaseInCreationOrder;

    // Runs before the members' own destructors, which would otherwise follow the reverse of
    // declaration order. If the session is the first thing read, its creation lambda records feed,
    // profile, homePage, lastWatched and favorites before auth, so auth is released first and feed
    // last of the six.
    ~Holders()
    {
        for (auto it = releaseInCreationOrder.rbegin(); it != releaseInCreationOrder.rend(); ++it)
            (*it)();
    }
};

namespace providers_detail {
// Creates the holder on first read: `create` makes it, `then` runs its creation steps after it is
// stored (so the steps may read it back through the container).
template <typename T, typename Create, typename Then>
T* lazy(std::vector<std::function<void()>>& order, std::unique_ptr<T>& slot, Create create, Then then)
{
    // The slot stays null while `create` runs, so `create` must not read its own holder: that
    // would start a second creation. Other holders it reads are stored and recorded ahead of this
    // one.
    if (!slot) {
        slot = create();
        // The entry captures the slot, not the object, so it releases whatever the slot holds at
        // the end; seasonListProvider relies on this when it swaps its list. The reference stays
        // valid because the slot and this vector are members of the same heap-allocated Holders.
        order.push_back([&slot] { slot.reset(); });
        then(slot.get());
    }
    return slot.get();
}
// For holders with a default constructor and nothing to start or wire after creation.
template <typename T>
T* lazy(std::vector<std::function<void()>>& order, std::unique_ptr<T>& slot)
{
    return lazy(order, slot, [] { return std::make_unique<T>(); }, [](T*) {});
}

std::unique_ptr<ProviderContainer>& instanceSlot()
{
    static std::unique_ptr<ProviderContainer> container;
    return container;
}
// What the shells show of the holders, read from the process's container when asked (navigation
// names no feature).
void installShellSources()
{
    // Each callback calls providers() when it runs instead of capturing a container, so it follows
    // resetProvidersForTests to the new one. The first callback to need a holder also creates it.
    NavSession::ShellSources sources;
    sources.isReviewMode = [] { return providers().appOnReviewStatusRiverpod()->isOnReview(); };
    sources.isConnected = [] { return providers().connectivityRiverpod()->isConnected(); };
    sources.bottomBarWatches = [] {
        return QList<ChangeNotifier*>{providers().appOnReviewStatusRiverpod(), providers().connectivityRiverpod()};
    };
    sources.attachCatalogueFilter = [](QWidget* scope) { FilterProviderScope::attach(scope, providers().animeListFilter()); };
    sources.historyRemoveMode = [] { return providers().lastWatchedProvider()->removeMode(); };
    sources.toggleHistoryRemoveMode = [] { providers().lastWatchedProvider()->toggleRemoveMode(); };
    sources.selectNextTheme = [] { providers().themeProvider()->selectNextTheme(); };
    NavSession::setShellSources(std::move(sources));
}
} // namespace providers_detail

using providers_detail::lazy;

ProviderContainer::ProviderContainer() : h_(std::make_unique<Holders>())
{
    // providers() stores the container only after this constructor returns, so nothing here may
    // call providers(): it would find an empty slot and build another container. The callbacks
    // look the container up when they are run.
    providers_detail::installShellSources();
}
// Defaulted here, where Holders is complete: the header only declares it, and unique_ptr needs the
// full type to delete it.
ProviderContainer::~ProviderContainer() = default;

ConnectivityProvider* ProviderContainer::connectivityRiverpod()
{
    // The check is started and not awaited, so the first caller may get the holder before its
    // result is in. The other loads spawned in creation steps work the same way.
    return lazy(h_->releaseInCreationOrder, h_->connectivity, [] { return std::make_unique<ConnectivityProvider>(); },
                [](ConnectivityProvider* p) { spawn(p->checkConnection()); });
}

ThemeProvider* ProviderContainer::themeProvider()
{
    return lazy(h_->releaseInCreationOrder, h_->theme, [] { return std::make_unique<ThemeProvider>(SharedPrefs::instance()); },
                [](ThemeProvider*) {});
}

DownloadProvider* ProviderContainer::downloadRiverpod()
{
    return lazy(h_->releaseInCreationOrder, h_->download);
}

OfflineProgressStore* ProviderContainer::offlineProgressStore()
{
    return watchOfflineRiverpod();
}

WatchOfflineProvider* ProviderContainer::watchOfflineRiverpod()
{
    return lazy(
        h_->releaseInCreationOrder, h_->watchOffline,
        [this] {
            // Read inside the creation lambda so that both are recorded before the library and
            // released after it; the reload callback keeps a raw pointer to the history holder and
            // needs it to outlive the library.
            auto* connectivity = connectivityRiverpod();
            auto* lastWatched = lastWatchedProvider();
            return std::make_unique<WatchOfflineProvider>(connectivity, [lastWatched] { return lastWatched->reload(); });
        },
        [this](WatchOfflineProvider* p) {
            auto* downloads = downloadRiverpod();
            p->setFolderCancelHook([downloads](AnimeFolderPtr folder) { return downloads->cancelFolderDownloads(std::move(folder)); });
        });
}

LastWatchedProvider* ProviderContainer::lastWatchedProvider()
{
    return lazy(h_->releaseInCreationOrder, h_->lastWatched, [] { return std::make_unique<LastWatchedProvider>(); },
                [](LastWatchedProvider* p) { spawn(p->loadLastWatchedAnime()); });
}

void ProviderContainer::reloadLastWatched()
{
    // A holder made by this call loads as it is made: that load is the reload.
    if (h_->lastWatched)
        spawn(h_->lastWatched->reload());
    else
        lastWatchedProvider();
}

HomePageProvider* ProviderContainer::homePageProvider()
{
    return lazy(h_->releaseInCreationOrder, h_->homePage, [] { return std::make_unique<HomePageProvider>(); },
                [](HomePageProvider* p) { spawn(p->loadAll()); });
}

FeedProvider* ProviderContainer::feedProvider()
{
    return lazy(h_->releaseInCreationOrder, h_->feed, [] { return std::make_unique<FeedProvider>(); },
                [](FeedProvider* p) { spawn(p->loadFeed()); });
}

AppRatingProvider* ProviderContainer::appRatingProvider()
{
    return lazy(h_->releaseInCreationOrder, h_->appRating);
}

UpdateProvider* ProviderContainer::updateProvider()
{
    return lazy(h_->releaseInCreationOrder, h_->update, [] { return std::make_unique<UpdateProvider>(); },
                [](UpdateProvider* p) { spawn(p->checkForUpdates()); });
}

FriendsListProvider* ProviderContainer::userFriendsRiverpod()
{
    return lazy(h_->releaseInCreationOrder, h_->friends);
}

ProfileProvider* ProviderContainer::userProfileProvider()
{
    return lazy(h_->releaseInCreationOrder, h_->profile);
}

YearsProvider* ProviderContainer::yearsProvider()
{
    return lazy(h_->releaseInCreationOrder, h_->years, [] { return std::make_unique<YearsProvider>(); },
                [](YearsProvider* p) { spawn(p->loadYears()); });
}

CalendarProvider* ProviderContainer::calendarProvider()
{
    return lazy(h_->releaseInCreationOrder, h_->calendar);
}

AppOnReviewStatusProvider* ProviderContainer::appOnReviewStatusRiverpod()
{
    return lazy(h_->releaseInCreationOrder, h_->review);
}

ListLayoutProvider* ProviderContainer::listLayoutProvider()
{
    return lazy(h_->releaseInCreationOrder, h_->listLayout);
}

DonatePayAdminProvider* ProviderContainer::donatePayAdminProvider()
{
    return lazy(h_->releaseInCreationOrder, h_->donatePayAdmin);
}

AnimeListProvider* ProviderContainer::animeListProvider()
{
    return lazy(h_->releaseInCreationOrder, h_->animeList);
}

FilterProvider* ProviderContainer::animeListFilter()
{
    // Read before lazy on each call, so the catalogue holder is recorded first and outlives the
    // filter holder, which is given both its filter and the holder itself.
    AnimeListProvider* list = animeListProvider();
    return lazy(h_->releaseInCreationOrder, h_->animeListFilter,
                [list] { return std::make_unique<FilterProvider>(list->filter, list); }, [](FilterProvider*) {});
}

AnimeLogsProvider* ProviderContainer::animeLogsProvider()
{
    return lazy(h_->releaseInCreationOrder, h_->animeLogs);
}

GenresProvider* ProviderContainer::genresProvider()
{
    return lazy(h_->releaseInCreationOrder, h_->genres, [] { return std::make_unique<GenresProvider>(); },
                [](GenresProvider* p) { spawn(p->loadGenres()); });
}

SeasonListProvider* ProviderContainer::seasonListProvider()
{
    return lazy(
        h_->releaseInCreationOrder, h_->seasonList,
        [this] {
            // This lambda runs once, while the slot is empty, so the connection below is made a
            // single time and later swaps do not add another.
            YearsProvider* years = yearsProvider();
            // A new season list for every new start year; the old one goes with it.
            connect(years, &ChangeNotifier::changed, this, [this, years] {
                // The slot is empty until the first list has been returned and stored, so an
                // earlier notification builds nothing. A swap goes straight into the slot: the
                // release entry still fits, but pointers returned by earlier calls die with the
                // old list, and the new list starts from the default filter of the current season.
                if (h_->seasonList)
                    h_->seasonList = std::make_unique<SeasonListProvider>(years->startYear());
            });
            return std::make_unique<SeasonListProvider>(years->startYear());
        },
        [](SeasonListProvider*) {});
}

FavoritesProvider* ProviderContainer::favoriteProvider()
{
    // The first page loads at creation (a stored user's favourites after a restart); the session
    // reloads it for a new user and the reconnect callback refreshes it.
    return lazy(h_->releaseInCreationOrder, h_->favorites, [] { return std::make_unique<FavoritesProvider>(SharedPrefs::instance(), true); },
                [](FavoritesProvider*) {});
}

UserAnimeListProvider* ProviderContainer::userAnimeListProvider()
{
    return lazy(h_->releaseInCreationOrder, h_->userAnimeList, [] { return std::make_unique<UserAnimeListProvider>(AnimeListFilter::userList()); },
                [](UserAnimeListProvider*) {});
}

bool ProviderContainer::hasFeedProvider() const
{
    // Looks at the slot instead of calling feedProvider(), which would create the holder and start
    // its load. The other two checks also leave their holders uncreated.
    return h_->feed != nullptr;
}

bool ProviderContainer::hasDownloadProvider() const
{
    return h_->download != nullptr;
}

ProviderContainer& providers()
{
    auto& slot = providers_detail::instanceSlot();
    if (!slot)
        slot = std::make_unique<ProviderContainer>();
    return *slot;
}

void disposeProviders()
{
    // reset() empties the slot before it deletes the container, so a holder that calls providers()
    // from its destructor would get a new container, not the one going away.
    providers_detail::instanceSlot().reset();
}

void resetProvidersForTests()
{
    // The new container is built first, and the old one with its holders is destroyed by the
    // assignment.
    providers_detail::instanceSlot() = std::make_unique<ProviderContainer>();
}

AuthProvider* ProviderContainer::authProvider()
{
    return lazy(
        h_->releaseInCreationOrder, h_->auth,
        [this] {
            // Reading these creates them and starts the loads of feed, home page and history
            // before the session exists. It also puts them ahead of the session in the release
            // order, so they outlive it.
            AuthProvider::Holders holders;
            holders.feed = feedProvider();
            holders.profile = userProfileProvider();
            holders.homePage = homePageProvider();
            holders.lastWatched = lastWatchedProvider();
            holders.favorites = favoriteProvider();
            return std::make_unique<AuthProvider>(SharedPrefs::instance(), holders);
        },
        [this](AuthProvider* p) {
            // Lists that show the signed-in user's data reload for the new account: the own lists
            // (owner "none" means the signed-in user) and the catalogue pages, whose titles carry
            // that user's list states. The feed, home rows, history and favourites are the
            // session's own reloads.
            QObject::connect(p, &AuthProvider::userChanged, this, [this] {
                // The handler reads the slots directly, since calling the accessors would create
                // holders that nothing has asked for. A list of another user, with otherUserId
                // set, is left alone.
                if (auto* lists = h_->userAnimeList.get(); lists && !lists->filter->otherUserId)
                    lists->applyFilter(lists->filter);
                if (auto* catalogue = h_->animeList.get(); catalogue && !catalogue->list.isEmpty())
                    spawn(catalogue->loadList());
                // Passing the list its own filter keeps the user's choice while disposing the
                // pages and notifying; pages load again as they are requested.
                if (auto* seasons = h_->seasonList.get())
                    seasons->applyFilter(seasons->filter);
                // The previous account's rows, history and feed go at once; the session reloads
                // them for the new one.
                if (auto* home = h_->homePage.get())
                    home->userChanged();
                if (auto* history = h_->lastWatched.get())
                    history->userChanged();
                if (auto* feed = h_->feed.get())
                    feed->userChanged();
                // The friend lists are one account's: the next account starts from none.
                if (auto* friends = h_->friends.get())
                    friends->userChanged();
            });
            // Started after the connection above, so a userChanged emitted as early as the start
            // of the refresh still reaches the handler.
            spawn(p->refreshToken());
        });
}

bool ProviderContainer::hasAuthProvider() const
{
    return h_->auth != nullptr;
}
