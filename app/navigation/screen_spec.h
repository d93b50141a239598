#pragma once
// What a route opens: the screen and what it is given. The route table decides a ScreenSpec from
// the route's name and arguments (pure data, see Routes::resolve); ScreenRegistry turns it into a
// widget.
#include <QMap>
#include <QString>
#include <QVariant>
#include <optional>

#include "navigation/route_name.h"

enum class RouteScreen {
    MainScreen,
    VkWebCallbackPage,
    HomePage,
    AnimeDescriptionPage,
    AnimeListPage,
    UserAnimeListPage,
    ProfilePage,
    AuthPage,
    SeasonListPage,
    AnimeLogsPage,
    CalendarPage,
    FriendsFinderPage,
    HelpPage,
    AdminPage,
    FriendsListPage,
    OtherUserFriendList,
    FavoriteListPage,
    FriendSuggestsPage,
    SettingsPage,
    LastWatchPage,
    SuggesterPage,
    WatchOfflinePage,
    WatchOfflineFolderPage,
    WatchOfflinePlayerPage,
    LoginPage,
    RegistrationPage,
    TeleportedAnimeListPage,
    DonatePayPage,
};

// The class name of a screen ("ProfilePage").
QString routeScreenName(RouteScreen screen);

struct ScreenSpec {
    RouteScreen screen = RouteScreen::MainScreen;

    // The title text the screen is built with ("Аниме лист", "Загрузки", …); empty when it takes none.
    QString title;

    // AnimeDescriptionPage: the title id. ProfilePage: the user shown (none: the own profile).
    // UserAnimeListPage: the other user whose lists are shown (none: the own lists).
    // OtherUserFriendList: the user whose friends are shown.
    std::optional<qint64> id;
    // AnimeDescriptionPage: the comment and the reply to open at.
    std::optional<qint64> commentId;
    std::optional<qint64> replyId;

    // AnimeListPage of "/animes": the whole parameter map. UserAnimeListPage: the map its
    // AnimeListFilter (sort "latest", user-list and from-my-list flags on, other-user id = `id`)
    // is filled from with AnimeListFilter.fromUrlParameters and the current genre list.
    // SeasonListPage: the map its SeasonListFilter is filled from, when `fillFilter` is set.
    RouteParameters parameters;
    bool fillFilter = false;

    // The route arguments, handed on only where the screen reads them: AnimeDescriptionPage (an
    // AnimeProviderPtr or a LastWatchedAnime, else none), WatchOfflinePlayerPage (an
    // OfflinePlayerArgs) and TeleportedAnimeListPage (the text-keyed map with "listRiverpod",
    // "title", "useFilter", "filter").
    QVariant arguments;

    // WatchOfflineFolderPage: the folder's texts.
    QString animeName;
    QString dubName;

    // VkWebCallbackPage: the callback's query parameters.
    QMap<QString, QString> callbackQuery;

    // A short readable description: "ProfilePage(id=17)".
    QString describe() const;

    bool operator==(const ScreenSpec& other) const;
};
