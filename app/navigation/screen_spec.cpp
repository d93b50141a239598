/*
 * Gives a ScreenSpec its readable text and its equality. describe() lists the fields that are set,
 * in a fixed order, inside brackets after the name from routeScreenName; the placeholder page and
 * the routes show or report that text. A field added to ScreenSpec has to be added to operator==
 * as well, and to describe() if it should be visible.
 */
#include "navigation/screen_spec.h"

#include <QStringList>

// The switch has no default, so a compiler that checks enum switches can point out a screen added
// without a name. "Unknown" is reached only by a value outside the enum.
QString routeScreenName(RouteScreen screen)
{
    switch (screen) {
    case RouteScreen::MainScreen: return QStringLiteral("MainScreen");
    case RouteScreen::VkWebCallbackPage: return QStringLiteral("VkWebCallbackPage");
    case RouteScreen::HomePage: return QStringLiteral("HomePage");
    case RouteScreen::AnimeDescriptionPage: return QStringLiteral("AnimeDescriptionPage");
    case RouteScreen::AnimeListPage: return QStringLiteral("AnimeListPage");
    case RouteScreen::UserAnimeListPage: return QStringLiteral("UserAnimeListPage");
    case RouteScreen::ProfilePage: return QStringLiteral("ProfilePage");
    case RouteScreen::AuthPage: return QStringLiteral("AuthPage");
    case RouteScreen::SeasonListPage: return QStringLiteral("SeasonListPage");
    case RouteScreen::AnimeLogsPage: return QStringLiteral("AnimeLogsPage");
    case RouteScreen::CalendarPage: return QStringLiteral("CalendarPage");
    case RouteScreen::FriendsFinderPage: return QStringLiteral("FriendsFinderPage");
    case RouteScreen::HelpPage: return QStringLiteral("HelpPage");
    case RouteScreen::AdminPage: return QStringLiteral("AdminPage");
    case RouteScreen::FriendsListPage: return QStringLiteral("FriendsListPage");
    case RouteScreen::OtherUserFriendList: return QStringLiteral("OtherUserFriendList");
    case RouteScreen::FavoriteListPage: return QStringLiteral("FavoriteListPage");
    case RouteScreen::FriendSuggestsPage: return QStringLiteral("FriendSuggestsPage");
    case RouteScreen::SettingsPage: return QStringLiteral("SettingsPage");
    case RouteScreen::LastWatchPage: return QStringLiteral("LastWatchPage");
    case RouteScreen::SuggesterPage: return QStringLiteral("SuggesterPage");
    case RouteScreen::WatchOfflinePage: return QStringLiteral("WatchOfflinePage");
    case RouteScreen::WatchOfflineFolderPage: return QStringLiteral("WatchOfflineFolderPage");
    case RouteScreen::WatchOfflinePlayerPage: return QStringLiteral("WatchOfflinePlayerPage");
    case RouteScreen::LoginPage: return QStringLiteral("LoginPage");
    case RouteScreen::RegistrationPage: return QStringLiteral("RegistrationPage");
    case RouteScreen::TeleportedAnimeListPage: return QStringLiteral("TeleportedAnimeListPage");
    case RouteScreen::DonatePayPage: return QStringLiteral("DonatePayPage");
    }
    return QStringLiteral("Unknown");
}

namespace screen_spec_detail {
// Keeps numbers and texts apart in the description: a 64-bit 17 is printed as 17, while the text
// "17" keeps its quotes. Types other than the 64-bit integer go through toString() and are quoted
// too.
QString valueText(const QVariant& v)
{
    if (v.typeId() == QMetaType::LongLong)
        return QString::number(v.toLongLong());
    return QLatin1Char('"') + v.toString() + QLatin1Char('"');
}
} // namespace screen_spec_detail

// Unset fields leave no trace, so a bare home page gives "HomePage()" and a profile with id 17
// gives "ProfilePage(id=17)". The optional ids are tested for presence and not for value, so an id
// of 0 is still printed.
QString ScreenSpec::describe() const
{
    QStringList parts;
    if (!title.isEmpty())
        parts << QStringLiteral("title=\"%1\"").arg(title);
    if (id)
        parts << QStringLiteral("id=%1").arg(*id);
    if (commentId)
        parts << QStringLiteral("comment=%1").arg(*commentId);
    if (replyId)
        parts << QStringLiteral("reply=%1").arg(*replyId);
    if (!parameters.isEmpty()) {
        QStringList items;
        // The map iterates in key order, so equal parameters give the same text however they were
        // inserted.
        for (auto it = parameters.cbegin(); it != parameters.cend(); ++it)
            items << it.key() + QLatin1Char('=') + screen_spec_detail::valueText(it.value());
        parts << (fillFilter ? QStringLiteral("filter{%1}") : QStringLiteral("parameters{%1}")).arg(items.join(QStringLiteral(", ")));
    }
    // Prints the name of the held type and not its content, which may have no text form.
    if (arguments.isValid())
        parts << QStringLiteral("arguments=%1").arg(QString::fromLatin1(arguments.metaType().name()));
    // Chosen by screen and not by content, so for a folder both names appear even when they are
    // empty.
    if (screen == RouteScreen::WatchOfflineFolderPage)
        parts << QStringLiteral("animeName=\"%1\"").arg(animeName) << QStringLiteral("dubName=\"%1\"").arg(dubName);
    if (!callbackQuery.isEmpty()) {
        QStringList items;
        for (auto it = callbackQuery.cbegin(); it != callbackQuery.cend(); ++it)
            items << it.key() + QLatin1Char('=') + it.value();
        parts << QStringLiteral("query{%1}").arg(items.join(QStringLiteral(", ")));
    }
    return routeScreenName(screen) + QLatin1Char('(') + parts.join(QStringLiteral(", ")) + QLatin1Char(')');
}

// Compares the arguments with QVariant's own equality: two invalid variants are equal, while a
// custom type without an equality operator does not equal even a copy of itself.
bool ScreenSpec::operator==(const ScreenSpec& o) const
{
    return screen == o.screen && title == o.title && id == o.id && commentId == o.commentId && replyId == o.replyId
        && parameters == o.parameters && fillFilter == o.fillFilter && arguments == o.arguments
        && animeName == o.animeName && dubName == o.dubName && callbackQuery == o.callbackQuery;
}
