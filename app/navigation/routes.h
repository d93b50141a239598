#pragma once
// The root route table: every screen that opens on the root navigator is opened by its route name
// (see route_name.h for the grammar). generateRoute accepts every name: unparsable names and keys
// that are not in the table open the main screen; a key whose required id is missing falls back
// as the table says.
//
// The parameters are fixed when the route is made; the screen is decided again each time the
// route builds its page, so the sign-in state and the administrator flag are read then (a route
// rebuilt after a sign-in or sign-out shows the new state: AppNavigator::refreshRoutes()).
#include <QString>
#include <memory>

#include "navigation/app_navigator.h"
#include "navigation/screen_spec.h"

class SharedPrefs;

class Routes {
public:
    static constexpr const char* kRouteTitle = "V E L M O R A";

    // `prefs` (the store whose signed-in user gates routes) must outlive the table.
    explicit Routes(SharedPrefs& prefs);

    // The page route for `settings`: "/", the VK callback and names without path segments get
    // untitled routes, keyed names routes titled "V E L M O R A". Never null.
    std::unique_ptr<NavRoute> generateRoute(const RouteSettings& settings) const;
    // generateRoute as a navigator's route factory (the table must outlive the navigator).
    AppNavigator::RouteFactory factory() const;

    // The screen `settings` opens right now (pure: nothing is built).
    ScreenSpec resolve(const RouteSettings& settings) const;
    ScreenSpec screenFor(const ParsedRouteName& parsed, const QVariant& arguments) const;

    // Argument tests of the three routes that read their arguments. A value matches when it holds
    // the named type, a pointer to it or a std::shared_ptr of it.
    static bool holdsAnimeProvider(const QVariant& arguments);
    static bool holdsLastWatchedAnime(const QVariant& arguments);
    static bool holdsOfflinePlayerArgs(const QVariant& arguments);

private:
    ScreenSpec openDescription(const RouteParameters& p, const QVariant& arguments) const;
    ScreenSpec openMyAnimeList(const RouteParameters& p) const;
    ScreenSpec openFriendList(const RouteParameters& p) const;
    ScreenSpec authPage() const;

    SharedPrefs& prefs_;
};

namespace Screens {
// "/folder?animeName=…&dubName=…": both texts percent-encoded as UTF-8, spaces as "+", so that
// parsing the name gives them back unchanged.
QString watchOfflineFolderRoute(const QString& animeName, const QString& dubName);
} // namespace Screens
