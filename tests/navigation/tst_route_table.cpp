// The route-name grammar and the root route table: segment pairs, integer and text values, query
// override and decoding, unknown keys, the sign-in and administrator rules, the argument rules, the
// route titles, the offline-folder names, and pages that rebuild after a sign-in.
#include <QTest>

#include "anime_description_page/models/anime.h"
#include "nav_fixture.h"
#include "navigation/route_name.h"
#include "navigation/routes.h"
#include "navigation/screen_registry.h"

namespace {

// Route names are checked in two stages: RouteName::parse() splits a name into kind, key and
// parameters, and Routes::resolve() turns it into a screen for whoever is signed in. The data
// tables compare both results as text, where an integer parameter is printed bare and a text one
// in quotes, so a value of the wrong type fails even when its digits match. Further cases follow a
// spec into routes and pages, down to the widget a navigator shows. A session is made for each
// case and starts signed out, so sign-in has to come before resolving.
QString describeParameters(const RouteParameters& p)
{
    QStringList items;
    for (auto it = p.cbegin(); it != p.cend(); ++it) {
        const bool isInt = it.value().typeId() == QMetaType::LongLong;
        items << it.key() + QLatin1Char('=') + (isInt ? QString::number(it.value().toLongLong()) : "'" + it.value().toString() + "'");
    }
    return items.join(QLatin1Char(' '));
}

// The switch has no default, so a compiler can warn when a new kind is added without a name here;
// the empty string after it only serves values outside the enum.
QString kindName(ParsedRouteName::Kind k)
{
    switch (k) {
    case ParsedRouteName::Kind::Root: return QStringLiteral("root");
    case ParsedRouteName::Kind::VkCallback: return QStringLiteral("vk");
    case ParsedRouteName::Kind::Keyed: return QStringLiteral("keyed");
    }
    return {};
}

} // namespace

class TestRouteTable : public QObject {
    Q_OBJECT

    std::unique_ptr<navtest::Session> session_;

    // Builds a new Routes on each call from the current session's preferences, so the result
    // reflects the sign-in state at the time of the call and nothing carries over from an earlier
    // lookup.
    ScreenSpec resolve(const QString& name, const QVariant& args = QVariant())
    {
        Routes routes(session_->prefs());
        return routes.resolve(RouteSettings{name, args});
    }

private slots:
    void init()
    {
        navtest::resetNavigationState();
        session_ = std::make_unique<navtest::Session>();
    }
    void cleanup() { session_.reset(); }

    void grammar_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("parameters");
        QTest::newRow("root") << "/" << "root" << "" << "";
        QTest::newRow("empty") << "" << "root" << "" << "";
        // "%zz" is not a valid percent escape; such a name falls back to the root with no
        // parameters instead of keeping "/anime" as its key.
        QTest::newRow("unparsable") << "/anime/%zz" << "root" << "" << "";
        // Without a path there is no key to attach the query to, so the name is the root and a=1
        // is dropped.
        QTest::newRow("only a query") << "?a=1" << "root" << "" << "";
        QTest::newRow("title") << "/anime/5114" << "keyed" << "/anime" << "anime=5114";
        // Path segments pair up as name and value: anime with 5114, comment with 88. The query is
        // added to the same map but stays text, hence '91' in quotes beside the bare integers.
        QTest::newRow("pairs and query")
            << "/anime/5114/comment/88?reply=91" << "keyed" << "/anime" << "anime=5114 comment=88 reply='91'";
        QTest::newRow("text value") << "/anime/abc" << "keyed" << "/anime" << "anime='abc'";
        QTest::newRow("odd segment ignored") << "/anime/12/comment" << "keyed" << "/anime" << "anime=12";
        QTest::newRow("key alone") << "/animes" << "keyed" << "/animes" << "";
        QTest::newRow("negative integer") << "/profile/-4" << "keyed" << "/profile" << "profile=-4";
        // Only plain decimal digits with an optional sign become integers. "0x10" stays text, and
        // "%201" decodes to a space followed by 1, which is text too. The parameters are listed by
        // key, so a comes before profile although the path has them the other way round.
        QTest::newRow("no hex, no spaces") << "/profile/0x10/a/%201" << "keyed" << "/profile" << "a=' 1' profile='0x10'";
        // The largest signed 64-bit value is 9223372036854775807, with 19 digits; this one has 20,
        // so it is kept whole as text rather than wrapped or cut.
        QTest::newRow("too big for 64 bits") << "/profile/99999999999999999999" << "keyed" << "/profile"
                                             << "profile='99999999999999999999'";
        // The query replaces the value and its type as well: the integer 5 from the path becomes
        // the text '7'. The "profile query text" rows in table_data() depend on this.
        QTest::newRow("query wins over path") << "/profile/5?profile=7" << "keyed" << "/profile" << "profile='7'";
        QTest::newRow("last query value wins") << "/animes?sort=a&sort=b" << "keyed" << "/animes" << "sort='b'";
        QTest::newRow("plus is a space, %2B a plus")
            << "/animes?search=one+two%2Bthree" << "keyed" << "/animes" << "search='one two+three'";
        QTest::newRow("cyrillic segment") << "/folder/%D0%9A%D0%B8%D1%80%D0%B0" << "keyed" << "/folder" << "folder='Кира'";
        QTest::newRow("vk callback") << "/auth/vk/callback?code=a&state=b" << "vk" << "" << "code='a' state='b'";
        QTest::newRow("unknown key") << "/nothing/1" << "keyed" << "/nothing" << "nothing=1";
    }
    void grammar()
    {
        // Only the input is fetched by hand; QTEST reads the expected value from the column it
        // names, so those names must match the ones in grammar_data().
        QFETCH(QString, name);
        const ParsedRouteName parsed = RouteName::parse(name);
        QTEST(kindName(parsed.kind), "kind");
        QTEST(parsed.key, "key");
        QTEST(describeParameters(parsed.parameters), "parameters");
    }

    void routeKey()
    {
        QCOMPARE(RouteName::keyOf(QStringLiteral("/")), QStringLiteral("/"));
        // A route without a name counts as the root, just like "/".
        QCOMPARE(RouteName::keyOf(std::nullopt), QStringLiteral("/"));
        QCOMPARE(RouteName::keyOf(QStringLiteral("/anime/1/comment/2?reply=3")), QStringLiteral("/anime"));
        QCOMPARE(RouteName::keyOf(QStringLiteral("/folder?animeName=a")), QStringLiteral("/folder"));
    }

    // What each name opens, for a guest, a signed-in user 17 and an administrator 17.
    void table_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("who");
        QTest::addColumn<QString>("expected");
        const QString guest = "guest", user = "user", admin = "admin";
        QTest::newRow("root") << "/" << guest << "MainScreen()";
        // The parser accepts this name and gives it the key "/nothing"; it is the route table that
        // finds no such key and falls back to the main screen.
        QTest::newRow("unknown key") << "/nothing/1" << guest << "MainScreen()";
        QTest::newRow("home") << "/home" << guest << "HomePage()";
        QTest::newRow("title") << "/anime/12" << guest << "AnimeDescriptionPage(id=12)";
        // The reply id arrives from the query as text and is still accepted as a number here,
        // unlike the profile id in the rows below.
        QTest::newRow("title at a reply")
            << "/anime/12/comment/7?reply=9" << guest << "AnimeDescriptionPage(id=12, comment=7, reply=9)";
        QTest::newRow("comment not a number") << "/anime/12/comment/x" << guest << "AnimeDescriptionPage(id=12)";
        QTest::newRow("title without id") << "/anime" << guest << "AnimeListPage(title=\"Аниме лист\")";
        QTest::newRow("title id not a number") << "/anime/abc" << guest << "AnimeListPage(title=\"Аниме лист\")";
        QTest::newRow("title by animeId") << "/anime?animeId=12" << guest << "AnimeDescriptionPage(id=12)";
        QTest::newRow("catalogue with parameters")
            << "/animes?sort=latest&genre=a" << guest << "AnimeListPage(title=\"Аниме лист\", parameters{genre=\"a\", sort=\"latest\"})";
        QTest::newRow("own profile, guest") << "/profile" << guest << "AuthPage()";
        QTest::newRow("own profile") << "/profile" << user << "ProfilePage(id=17)";
        // Zero is a real id and not a missing one: a guest gets the profile page of user 0 instead
        // of the sign-in page.
        QTest::newRow("profile of user 0") << "/profile/0" << guest << "ProfilePage(id=0)";
        // The query turns the id into the text '7', which does not count as a profile id. The name
        // is then handled like a bare "/profile": a guest gets the sign-in page and user 17 gets
        // the own profile, neither 5 nor 7.
        QTest::newRow("profile query text, guest") << "/profile/5?profile=7" << guest << "AuthPage()";
        QTest::newRow("profile query text, user") << "/profile/5?profile=7" << user << "ProfilePage(id=17)";
        QTest::newRow("own lists, guest") << "/myAnimeList" << guest << "AuthPage()";
        QTest::newRow("own lists")
            << "/myAnimeList" << user << "UserAnimeListPage(title=\"Аниме лист пользователя\")";
        // The id in the path opens the list to guests as well. The same parameter is also passed
        // on in the filter, bare because it is an integer, while the year in the seasons row is
        // quoted as text.
        QTest::newRow("lists of user 5, guest")
            << "/myAnimeList/5" << guest << "UserAnimeListPage(title=\"Аниме лист пользователя\", id=5, filter{myAnimeList=5})";
        QTest::newRow("seasons") << "/seasons" << guest << "SeasonListPage(title=\"Аниме сезоны\")";
        QTest::newRow("seasons with a year")
            << "/seasons?year=2024" << guest << "SeasonListPage(title=\"Аниме сезоны\", filter{year=\"2024\"})";
        QTest::newRow("admin console, guest") << "/adminka" << guest << "HelpPage()";
        QTest::newRow("admin console, user") << "/adminka" << user << "HelpPage()";
        QTest::newRow("admin console, admin") << "/adminka" << admin << "AdminPage()";
        // An id equal to the signed-in user's leads to the own friends page, the same as no id; a
        // guest without an id gets the other-user page with id 0.
        QTest::newRow("own friends by id") << "/friendsList/17" << user << "FriendsListPage()";
        QTest::newRow("other friends") << "/friendsList/42" << user << "OtherUserFriendList(id=42)";
        QTest::newRow("friends, guest") << "/friendsList" << guest << "OtherUserFriendList(id=0)";
        QTest::newRow("friends, user") << "/friendsList" << user << "FriendsListPage()";
        QTest::newRow("folder")
            << "/folder?animeName=Re%3AZero&dubName=AniLibria+TV" << guest
            << "WatchOfflineFolderPage(animeName=\"Re:Zero\", dubName=\"AniLibria TV\")";
        // Both names must be present for the folder page, otherwise the downloads page opens. A
        // dub that is present but empty still counts, as the "empty dub" row of folderRoute_data()
        // shows.
        QTest::newRow("folder without dub") << "/folder?animeName=x" << guest << "WatchOfflinePage(title=\"Загрузки\")";
        QTest::newRow("offline player without args") << "/offlinePlayer" << guest << "WatchOfflinePage(title=\"Загрузки\")";
        QTest::newRow("teleported list without args") << "/teleportedList" << guest << "MainScreen()";
        QTest::newRow("vk callback") << "/auth/vk/callback?code=a&state=b" << guest << "VkWebCallbackPage(query{code=a, state=b})";
        QTest::newRow("downloads") << "/downloads" << guest << "WatchOfflinePage(title=\"Загрузки\")";
        QTest::newRow("favourites") << "/favorites" << guest << "FavoriteListPage(title=\"Отслеживаю\")";
        QTest::newRow("friends finder") << "/friendsFinder" << guest << "FriendsFinderPage(title=\"Поиск друзей\")";
        QTest::newRow("auth") << "/auth" << user << "AuthPage()";
    }
    void table()
    {
        QFETCH(QString, name);
        QFETCH(QString, who);
        // A guest needs no branch because init() leaves the session signed out. User and
        // administrator share the id 17 and differ only in the second argument, so a different
        // result between them comes from the role alone.
        if (who == QLatin1String("user"))
            session_->signIn(17);
        else if (who == QLatin1String("admin"))
            session_->signIn(17, true);
        QTEST(resolve(name).describe(), "expected");
    }

    void arguments()
    {
        // "/anime" keeps a title holder or nothing; every other route drops its arguments.
        const AnimeProviderPtr holder; // an empty pointer still names the type
        const ScreenSpec withHolder = resolve(QStringLiteral("/anime/3"), QVariant::fromValue(holder));
        QVERIFY(Routes::holdsAnimeProvider(withHolder.arguments));
        const ScreenSpec withText = resolve(QStringLiteral("/anime/3"), QStringLiteral("x"));
        QVERIFY(!withText.arguments.isValid());
        QVERIFY(!resolve(QStringLiteral("/settings"), QVariant::fromValue(holder)).arguments.isValid());

        const QVariantMap list{{"title", QStringLiteral("Жанр")}, {"useFilter", true}};
        const ScreenSpec teleported = resolve(QStringLiteral("/teleportedList"), list);
        QCOMPARE(teleported.screen, RouteScreen::TeleportedAnimeListPage);
        QCOMPARE(teleported.title, QStringLiteral("Жанр"));
        QCOMPARE(teleported.arguments.toMap(), list);
        // A title alone is not enough: without useFilter the arguments are refused and the main
        // screen opens, as it does with no arguments.
        const QVariantMap noFlag{{"title", QStringLiteral("Жанр")}};
        QCOMPARE(resolve(QStringLiteral("/teleportedList"), noFlag).screen, RouteScreen::MainScreen);
    }

    void titles()
    {
        Routes routes(session_->prefs());
        QVERIFY(routes.generateRoute({QStringLiteral("/"), {}})->title().isEmpty());
        QVERIFY(routes.generateRoute({QStringLiteral("/auth/vk/callback?code=1"), {}})->title().isEmpty());
        QVERIFY(routes.generateRoute({std::nullopt, {}})->title().isEmpty());
        QCOMPARE(routes.generateRoute({QStringLiteral("/anime/12"), {}})->title(), QStringLiteral("V E L M O R A"));
        // The title goes by the name and not by the screen: "/nothing/1" opens the main screen
        // like "/" does, yet it has the application title while "/" has none.
        QCOMPARE(routes.generateRoute({QStringLiteral("/nothing/1"), {}})->title(), QStringLiteral("V E L M O R A"));
    }

    void folderRoute_data()
    {
        QTest::addColumn<QString>("anime");
        QTest::addColumn<QString>("dub");
        QTest::newRow("spaces") << "Ван Пис" << "AniLibria TV";
        // Each of these characters means something in a route name. Left unescaped, "&" or "#"
        // would end the value early and "+" would come back as a space, so the round trip below
        // would not return the same text.
        QTest::newRow("reserved") << "a+b&c=d%e?f#g/h" << "x y+z";
        QTest::newRow("empty dub") << "Naruto" << "";
    }
    void folderRoute()
    {
        QFETCH(QString, anime);
        QFETCH(QString, dub);
        const QString name = Screens::watchOfflineFolderRoute(anime, dub);
        QVERIFY(name.startsWith(QStringLiteral("/folder?animeName=")));
        QVERIFY(!name.contains(QLatin1Char(' ')));
        // The built name goes through the real parser and table, so the escaping on one side is
        // checked against the decoding on the other.
        const ScreenSpec spec = resolve(name);
        QCOMPARE(spec.screen, RouteScreen::WatchOfflineFolderPage);
        QCOMPARE(spec.animeName, anime);
        QCOMPARE(spec.dubName, dub);
    }

    // A screen without a builder opens a page that names it; a page decided while signed out
    // becomes the signed-in screen when the route rebuilds.
    void pagesRebuildAfterSignIn()
    {
        Routes routes(session_->prefs());
        AppNavigator nav;
        nav.setRouteFactory(routes.factory());
        nav.resize(800, 600);
        auto* route = static_cast<PageRoute*>(nav.pushNamed(QStringLiteral("/profile")));
        auto* page = qobject_cast<PlaceholderPage*>(route->content());
        QVERIFY(page);
        QVERIFY(page->text().startsWith(QStringLiteral("AuthPage")));

        session_->signIn(17);
        // The route was pushed for a guest and shows the sign-in page; the refresh makes it decide
        // again from its name "/profile", now with user 17 signed in.
        nav.refreshRoutes();
        // The content is asked for again because the rebuilt route may hold another widget; the
        // earlier pointer must not be used after the refresh.
        page = qobject_cast<PlaceholderPage*>(route->content());
        QVERIFY(page);
        QVERIFY2(page->text().startsWith(QStringLiteral("ProfilePage")), qPrintable(page->text()));

        // A registered builder replaces the placeholder.
        ScreenRegistry::setBuilder(RouteScreen::HelpPage, [](const ScreenSpec&, QWidget*) {
            auto* w = new QWidget;
            w->setObjectName(QStringLiteral("RealHelpPage"));
            return w;
        });
        // The builder has to be registered before this push. The object name tells its widget
        // apart from a placeholder page.
        auto* help = static_cast<PageRoute*>(nav.pushNamed(QStringLiteral("/help")));
        QCOMPARE(help->content()->objectName(), QStringLiteral("RealHelpPage"));
        ScreenRegistry::clearBuilder(RouteScreen::HelpPage);
    }
};

QTEST_MAIN(TestRouteTable)
#include "tst_route_table.moc"
