#pragma once
// The provider container, the composition root of the app-lifetime state holders: each holder is
// created on its first read (with its creation steps) and kept until the end of the run
// (disposeProviders, newest first). Screens read a holder and connect to its
// changed() signal to watch it. Screen-lifetime holders are not registered here.
#include <QCoroTask>
#include <QObject>
#include <functional>
#include <memory>

class AnimeListProvider;
class AnimeLogsProvider;
class AppOnReviewStatusProvider;
class AppRatingProvider;
class AuthProvider;
class CalendarProvider;
class ConnectivityProvider;
class DonatePayAdminProvider;
class DownloadProvider;
class FavoritesProvider;
class OfflineProgressStore;
class FeedProvider;
class FriendsListProvider;
class GenresProvider;
class HomePageProvider;
class LastWatchedProvider;
class ListLayoutProvider;
class ProfileProvider;
class SeasonListProvider;
class ThemeProvider;
class UpdateProvider;
class UserAnimeListProvider;
class WatchOfflineProvider;
class YearsProvider;
class FilterProvider;

class ProviderContainer : public QObject {
    Q_OBJECT
public:
    ProviderContainer();
    ~ProviderContainer() override;

    ConnectivityProvider* connectivityRiverpod();
    ThemeProvider* themeProvider();
    DownloadProvider* downloadRiverpod();
    WatchOfflineProvider* watchOfflineRiverpod();
    // The offline library as the player sees it (the library holder itself).
    OfflineProgressStore* offlineProgressStore();
    LastWatchedProvider* lastWatchedProvider();
    // Refreshes the watch history's first page (LastWatchedProvider::reload, started without awaiting):
    // the player asks for it after it saves progress, without knowing the history holder.
    void reloadLastWatched();
    HomePageProvider* homePageProvider();
    FeedProvider* feedProvider();
    AppRatingProvider* appRatingProvider();
    UpdateProvider* updateProvider();
    FriendsListProvider* userFriendsRiverpod();
    ProfileProvider* userProfileProvider();
    YearsProvider* yearsProvider();
    CalendarProvider* calendarProvider();
    AppOnReviewStatusProvider* appOnReviewStatusRiverpod();
    ListLayoutProvider* listLayoutProvider();
    // The console's donation list (made when its page is first built).
    DonatePayAdminProvider* donatePayAdminProvider();
    AnimeListProvider* animeListProvider();
    // The phone shell's catalogue filter holder (animeListFilter): edits the catalogue holder's own
    // filter and applies to it.
    FilterProvider* animeListFilter();
    AnimeLogsProvider* animeLogsProvider();
    GenresProvider* genresProvider();
    // Rebuilt with the new start year whenever the years holder notifies.
    SeasonListProvider* seasonListProvider();
    FavoritesProvider* favoriteProvider();
    UserAnimeListProvider* userAnimeListProvider();
    // The session: reading it first creates the feed, profile, home, watch-history and favourites
    // holders, then the session, which starts restoring and refreshing the stored user.
    AuthProvider* authProvider();

    // True once the holder of that provider exists (for tests and diagnostics).
    bool hasFeedProvider() const;
    bool hasDownloadProvider() const;
    bool hasAuthProvider() const;

private:
    struct Holders;
    std::unique_ptr<Holders> h_;
};

// The process's container (created on first use).
ProviderContainer& providers();
// Destroys the process's container and its holders, newest first (the end of the run).
void disposeProviders();
// Replaces the process's container with a fresh one (tests).
void resetProvidersForTests();
