/*
 * Fills ScreenRegistry with the builders of the catalogue screens: it calls the registration
 * function of each neighbouring section, then sets the end drawer and two page builders itself.
 * The builders look up scopes and holders when a screen is built, not when it is registered, so
 * each screen gets the holders that exist at that moment.
 */
#include "anime_list_page/catalogue_screen_registration.h"

#include <QVariantMap>

#include "anime_description_page/models/anime_list_filter.h"
#include "anime_list_page/providers/anime_list_provider.h"
#include "anime_list_page/providers/filter_provider.h"
#include "anime_list_page/providers/filter_provider_scope.h"
#include "anime_list_page/screens/anime_list_page.h"
#include "anime_logs_page/screens/anime_logs_page.h"
#include "calendar_page/screens/calendar_page.h"
#include "navigation/responsive_scaffold.h"
#include "navigation/screen_registry.h"
#include "provider_container.h"
#include "season_list_page/screens/season_list_page.h"
#include "suggester/screens/suggester_page.h"
#include "user_anime_list_page/screens/user_anime_list_page.h"

void registerCatalogueScreens()
{
    registerUserAnimeListScreens();
    registerSeasonScreens();
    registerCalendarScreens();
    registerAnimeLogsScreens();
    registerSuggesterScreens();
    // The phone shell's end drawer on the catalogue tab edits the shell's filter holder.
    ScreenRegistry::setPartBuilder(ShellPart::AnimeListEndDrawer, [](QWidget* context) -> QWidget* {
        // The nearest scope's holder wins; without a scope the container's own filter holder is
        // edited, so the drawer can be built in either case.
        FilterProvider* holder = FilterProviderScope::maybeOf(context);
        if (!holder)
            holder = providers().animeListFilter();
        return new AppEndDrawer(new AnimeListEndDrawer(holder));
    });
    ScreenRegistry::setBuilder(RouteScreen::AnimeListPage, [](const ScreenSpec& spec, QWidget* context) -> QWidget* {
        // With no scope above the context this passes null, and the page then makes a
        // FilterProvider of its own.
        return new AnimeListPage(spec.parameters, FilterProviderScope::maybeOf(context));
    });
    ScreenRegistry::setBuilder(RouteScreen::TeleportedAnimeListPage, [](const ScreenSpec& spec, QWidget*) -> QWidget* {
        // A missing key gives its type's empty value: a null filter, an empty title, useFilter off
        // or a null holder.
        const QVariantMap map = spec.arguments.toMap();
        ListFilterPtr filter = map.value(QStringLiteral("filter")).value<ListFilterPtr>();
        QObject* holderObject = map.value(QStringLiteral("listHolder")).value<QObject*>();
        if (!holderObject)
            holderObject = map.value(QStringLiteral("listRiverpod")).value<QObject*>();
        // The cast gives null for an object of another type as well as for no object; the page
        // then creates its own list holder.
        auto* holder = qobject_cast<AnimeListProvider*>(holderObject);
        return new AnimeListPage(map.value(QStringLiteral("title")).toString(), filter,
                                 map.value(QStringLiteral("useFilter")).toBool(), holder);
    });
}
