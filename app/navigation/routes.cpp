/*
 * Turns a route name and its arguments into a ScreenSpec and wraps that decision in a PageRoute.
 * RouteName::parse splits the name first; screenFor then matches the key in a chain of comparisons
 * and hands the longer cases to openDescription, openMyAnimeList and openFriendList. Access is
 * settled here as well: for a keyed name the signed-in user is looked up, and a request that lacks
 * a user, an id or usable arguments becomes another screen instead of an error. generateRoute
 * keeps the parsed name and repeats the decision on demand, while resolve does both steps at once.
 */
#include "navigation/routes.h"

#include <QMetaType>

#include "navigation/nav_session.h"
#include "navigation/screen_registry.h"
#include "utils/shared_prefs.h"
#include "utils/url_encoder.h"

namespace routes_detail {

// True when `arguments` holds `typeName`, a pointer to it or a std::shared_ptr of it.
bool holdsType(const QVariant& arguments, const char* typeName)
{
    // An invalid variant has no type to name, so a route opened without arguments matches nothing.
    if (!arguments.isValid())
        return false;
    const QByteArray held = QByteArray(arguments.metaType().name());
    const QByteArray name(typeName);
    // The test compares type names as text, so the types themselves need not be defined here. For
    // "AnimeProvider" it accepts "AnimeProvider", "AnimeProvider*" and
    // "std::shared_ptr<AnimeProvider>".
    if (held == name || held == name + '*' || held == "std::shared_ptr<" + name + '>')
        return true;
    // A pointer to a QObject subclass of the named type.
    if (arguments.metaType().flags().testFlag(QMetaType::PointerToQObject)) {
        // The variant may hold a derived pointer whose own name differs, so the question goes to
        // the meta-object of the live object. A null pointer has none to ask and gives false.
        auto* object = arguments.value<QObject*>();
        return object && object->inherits(typeName);
    }
    return false;
}

ScreenSpec spec(RouteScreen screen, const QString& title = QString())
{
    ScreenSpec s;
    s.screen = screen;
    s.title = title;
    return s;
}

// Shared by the regular table entries and the fallbacks to the same screens, so both open under
// the same title.
const QString kAnimeListTitle = QStringLiteral("Аниме лист");
const QString kDownloadsTitle = QStringLiteral("Загрузки");

} // namespace routes_detail

Routes::Routes(SharedPrefs& prefs) : prefs_(prefs) {}

bool Routes::holdsAnimeProvider(const QVariant& arguments)
{
    return routes_detail::holdsType(arguments, "AnimeProvider");
}

bool Routes::holdsLastWatchedAnime(const QVariant& arguments)
{
    return routes_detail::holdsType(arguments, "LastWatchedAnime");
}

bool Routes::holdsOfflinePlayerArgs(const QVariant& arguments)
{
    return routes_detail::holdsType(arguments, "OfflinePlayerArgs");
}

// Parses and decides in one go. A route from generateRoute runs the same screenFor on its stored
// parse, so both agree as long as the session has not changed in between.
ScreenSpec Routes::resolve(const RouteSettings& settings) const
{
    return screenFor(RouteName::parse(settings.name), settings.arguments);
}

ScreenSpec Routes::authPage() const
{
    return routes_detail::spec(RouteScreen::AuthPage);
}

// Root and the VK callback return before the session is read. Keyed names run through the
// comparisons below, which are exact and case-sensitive, and the first match returns. A new key
// needs its own test above the final return, or it opens the main screen.
ScreenSpec Routes::screenFor(const ParsedRouteName& parsed, const QVariant& arguments) const
{
    using routes_detail::spec;
    switch (parsed.kind) {
    case ParsedRouteName::Kind::Root:
        return spec(RouteScreen::MainScreen);
    case ParsedRouteName::Kind::VkCallback: {
        ScreenSpec s = spec(RouteScreen::VkWebCallbackPage);
        for (auto it = parsed.parameters.cbegin(); it != parsed.parameters.cend(); ++it)
            s.callbackQuery.insert(it.key(), it.value().toString());
        return s;
    }
    case ParsedRouteName::Kind::Keyed:
        break;
    }

    const QString& key = parsed.key;
    const RouteParameters& p = parsed.parameters;
    // One snapshot serves the checks in this function; openMyAnimeList and openFriendList look the
    // user up again for themselves.
    const auto signedIn = NavSession::user(prefs_);

    if (key == QLatin1String("/home"))
        return spec(RouteScreen::HomePage);
    if (key == QLatin1String("/anime"))
        return openDescription(p, arguments);
    if (key == QLatin1String("/animes")) {
        ScreenSpec s = spec(RouteScreen::AnimeListPage, routes_detail::kAnimeListTitle);
        // The map is passed on with fillFilter left false, so describe() prints it as
        // "parameters{…}" and not as "filter{…}".
        s.parameters = p;
        return s;
    }
    if (key == QLatin1String("/myAnimeList"))
        return openMyAnimeList(p);
    if (key == QLatin1String("/profile")) {
        // An id in the parameters wins over the session, so somebody's profile opens without
        // signing in. With no such id, signed-in user 17 gets ProfilePage with id 17, and with
        // nobody signed in the authorisation page opens.
        if (const auto id = RouteName::intParameter(p, QStringLiteral("profile"))) {
            ScreenSpec s = spec(RouteScreen::ProfilePage);
            s.id = id;
            return s;
        }
        if (signedIn) {
            ScreenSpec s = spec(RouteScreen::ProfilePage);
            s.id = signedIn->userId;
            return s;
        }
        return authPage();
    }
    if (key == QLatin1String("/seasons")) {
        ScreenSpec s = spec(RouteScreen::SeasonListPage, QStringLiteral("Аниме сезоны"));
        // A bare "/seasons" leaves the map empty and fillFilter false, so the screen can tell "no
        // filter given" from a filter to fill.
        if (!p.isEmpty()) {
            s.parameters = p;
            s.fillFilter = true;
        }
        return s;
    }
    if (key == QLatin1String("/updates"))
        return spec(RouteScreen::AnimeLogsPage);
    if (key == QLatin1String("/calendar"))
        return spec(RouteScreen::CalendarPage);
    if (key == QLatin1String("/friendsFinder"))
        return spec(RouteScreen::FriendsFinderPage, QStringLiteral("Поиск друзей"));
    if (key == QLatin1String("/help"))
        return spec(RouteScreen::HelpPage);
    // The condition is signed in and administrator together; everybody else lands on the help
    // page.
    if (key == QLatin1String("/adminka"))
        return signedIn && signedIn->isAdmin ? spec(RouteScreen::AdminPage) : spec(RouteScreen::HelpPage);
    if (key == QLatin1String("/friendsList"))
        return openFriendList(p);
    if (key == QLatin1String("/favorites"))
        return spec(RouteScreen::FavoriteListPage, QStringLiteral("Отслеживаю"));
    if (key == QLatin1String("/friendSuggests"))
        return spec(RouteScreen::FriendSuggestsPage);
    if (key == QLatin1String("/settings"))
        return spec(RouteScreen::SettingsPage);
    if (key == QLatin1String("/lastWatch"))
        return spec(RouteScreen::LastWatchPage);
    if (key == QLatin1String("/suggester"))
        return spec(RouteScreen::SuggesterPage);
    if (key == QLatin1String("/downloads"))
        return spec(RouteScreen::WatchOfflinePage, routes_detail::kDownloadsTitle);
    if (key == QLatin1String("/folder")) {
        // These two parameter names must stay the same as those written by
        // Screens::watchOfflineFolderRoute.
        const auto animeName = RouteName::textParameter(p, QStringLiteral("animeName"));
        const auto dubName = RouteName::textParameter(p, QStringLiteral("dubName"));
        // Both texts are required; a name without them opens the library instead of a broken page.
        if (!animeName || !dubName)
            return spec(RouteScreen::WatchOfflinePage, routes_detail::kDownloadsTitle);
        ScreenSpec s = spec(RouteScreen::WatchOfflineFolderPage);
        s.animeName = *animeName;
        s.dubName = *dubName;
        return s;
    }
    if (key == QLatin1String("/offlinePlayer")) {
        // The player's data travels in the arguments and not in the name, so the name alone cannot
        // open it and leads to the downloads list.
        if (!holdsOfflinePlayerArgs(arguments))
            return spec(RouteScreen::WatchOfflinePage, routes_detail::kDownloadsTitle);
        ScreenSpec s = spec(RouteScreen::WatchOfflinePlayerPage);
        s.arguments = arguments;
        return s;
    }
    if (key == QLatin1String("/auth"))
        return authPage();
    if (key == QLatin1String("/login"))
        return spec(RouteScreen::LoginPage);
    if (key == QLatin1String("/registration"))
        return spec(RouteScreen::RegistrationPage);
    if (key == QLatin1String("/teleportedList")) {
        // The argument map must name a title and whether the filter is shown.
        const QVariantMap map = arguments.toMap();
        // The types are checked strictly because QVariant would convert: toMap() also accepts a
        // hash, and the number 1 would pass as a bool. A missing key yields an invalid variant,
        // whose type matches neither test. Other keys of the map are not checked here.
        if (arguments.typeId() != QMetaType::QVariantMap || map.value(QStringLiteral("title")).typeId() != QMetaType::QString
            || map.value(QStringLiteral("useFilter")).typeId() != QMetaType::Bool)
            return spec(RouteScreen::MainScreen);
        ScreenSpec s = spec(RouteScreen::TeleportedAnimeListPage, map.value(QStringLiteral("title")).toString());
        s.arguments = arguments;
        return s;
    }
    if (key == QLatin1String("/donatePay"))
        return signedIn && signedIn->isAdmin ? spec(RouteScreen::DonatePayPage) : spec(RouteScreen::HelpPage);
    // "/" itself and every key that is not in the table.
    return spec(RouteScreen::MainScreen);
}

// Fills the specification before an id is known and throws it away when none turns up, together
// with the comment, the reply and the arguments. The "anime" parameter is tried before "animeId":
// with anime 5 and animeId "7" the id is 5.
ScreenSpec Routes::openDescription(const RouteParameters& p, const QVariant& arguments) const
{
    ScreenSpec s = routes_detail::spec(RouteScreen::AnimeDescriptionPage);
    // Arguments of another type are dropped here, so the description screen receives one of these
    // two types or an invalid variant.
    if (holdsAnimeProvider(arguments) || holdsLastWatchedAnime(arguments))
        s.arguments = arguments;
    s.commentId = RouteName::intParameter(p, QStringLiteral("comment"));
    if (const auto reply = RouteName::textParameter(p, QStringLiteral("reply")))
        s.replyId = RouteName::parseDecimal(*reply);

    if (const auto anime = RouteName::intParameter(p, QStringLiteral("anime"))) {
        s.id = anime;
        return s;
    }
    // This parameter is read as text and must parse as a decimal number; if it does not, the
    // catalogue opens instead.
    if (const auto text = RouteName::textParameter(p, QStringLiteral("animeId")))
        if (const auto id = RouteName::parseDecimal(*text)) {
            s.id = id;
            return s;
        }
    return routes_detail::spec(RouteScreen::AnimeListPage, routes_detail::kAnimeListTitle);
}

// With an id the list belongs to that user and no sign-in is needed. Without one, a signed-in user
// gets a specification whose id stays empty, meaning the own lists, and a signed-out one gets the
// authorisation page.
ScreenSpec Routes::openMyAnimeList(const RouteParameters& p) const
{
    ScreenSpec s = routes_detail::spec(RouteScreen::UserAnimeListPage, QStringLiteral("Аниме лист пользователя"));
    if (const auto id = RouteName::intParameter(p, QStringLiteral("myAnimeList")))
        s.id = id;
    else if (!NavSession::user(prefs_))
        return authPage();
    s.parameters = p;
    s.fillFilter = true;
    return s;
}

// For signed-in user 17, friendsList 17 or no id at all opens the own FriendsListPage, and
// friendsList 18 opens OtherUserFriendList with id 18. The own page carries no id.
ScreenSpec Routes::openFriendList(const RouteParameters& p) const
{
    const auto signedIn = NavSession::user(prefs_);
    if (const auto id = RouteName::intParameter(p, QStringLiteral("friendsList"))) {
        if (signedIn && signedIn->userId == *id)
            return routes_detail::spec(RouteScreen::FriendsListPage);
        ScreenSpec s = routes_detail::spec(RouteScreen::OtherUserFriendList);
        s.id = id;
        return s;
    }
    if (signedIn)
        return routes_detail::spec(RouteScreen::FriendsListPage);
    ScreenSpec s = routes_detail::spec(RouteScreen::OtherUserFriendList);
    // Nobody is signed in and no id was given: the id is set to 0 and not left empty, so this
    // screen always receives a value.
    s.id = 0;
    return s;
}

std::unique_ptr<NavRoute> Routes::generateRoute(const RouteSettings& settings) const
{
    // The parameters are fixed now; the screen is decided whenever the route builds its page.
    const ParsedRouteName parsed = RouteName::parse(settings.name);
    const QVariant arguments = settings.arguments;
    // The parsed name and the arguments are captured by copy because `settings` is a reference
    // that may be gone when the page is built. The table itself is captured as a bare pointer, so
    // it has to outlive the routes it made.
    auto decide = [this, parsed, arguments] { return screenFor(parsed, arguments); };
    // Both callbacks call decide() afresh, so the description follows the sign-in state in the
    // same way as the page does.
    auto route = std::make_unique<PageRoute>(
        settings, [decide](QWidget* context) { return ScreenRegistry::build(decide(), context); },
        [decide] { return decide().describe(); });
    if (parsed.kind == ParsedRouteName::Kind::Keyed)
        route->setTitle(QString::fromLatin1(kRouteTitle));
    return route;
}

AppNavigator::RouteFactory Routes::factory() const
{
    return [this](const RouteSettings& settings) { return generateRoute(settings); };
}

namespace Screens {

QString watchOfflineFolderRoute(const QString& animeName, const QString& dubName)
{
    // The replacement has to follow the encoding: a plus sign put in earlier would go through the
    // encoder itself. "a b" is first "a%20b" and then "a+b".
    auto encode = [](const QString& text) {
        QString out = UrlEncoder::encode(text);
        out.replace(QStringLiteral("%20"), QStringLiteral("+"));
        return out;
    };
    return QStringLiteral("/folder?animeName=") + encode(animeName) + QStringLiteral("&dubName=") + encode(dubName);
}

} // namespace Screens
