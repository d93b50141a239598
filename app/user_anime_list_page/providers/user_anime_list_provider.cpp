/*
 * Builds the three tab holders once and passes filters and reload requests on to them. Loads are
 * spawned and not awaited, and the tabs notify their own listeners about the results. A tab's
 * reload callback leads back to reloadStateList(), so a title changed in one tab refreshes
 * another.
 */
#include "user_anime_list_page/providers/user_anime_list_provider.h"

#include <QPointer>

#include "utils/async.h"

UserAnimeListProvider::UserAnimeListProvider(ListFilterPtr f, QObject* parent) : ChangeNotifier(parent), filter(std::move(f))
{
}

UserAnimeListProvider::~UserAnimeListProvider() = default;

const QList<StatusAnimeListProviderPtr>& UserAnimeListProvider::listProviders()
{
    if (tabs_.isEmpty()) {
        QPointer<UserAnimeListProvider> self(this);
        auto reload = [self](UserAnimeState state) {
            if (self)
                self->reloadStateList(state);
        };
        for (UserAnimeState state : {UserAnimeState::completed, UserAnimeState::planToWatch, UserAnimeState::banned})
            tabs_.append(std::make_shared<StatusAnimeListProvider>(filter, state, reload));
    }
    return tabs_;
}

StatusAnimeListProviderPtr UserAnimeListProvider::tabOf(UserAnimeState state)
{
    for (const StatusAnimeListProviderPtr& tab : listProviders()) {
        if (tab->state == state)
            return tab;
    }
    return nullptr;
}

void UserAnimeListProvider::applyFilter(ListFilterPtr newFilter)
{
    filter = std::move(newFilter);
    loadAnimeList();
}

void UserAnimeListProvider::loadAnimeList()
{
    // The filter is handed over again because tabs made earlier still hold the previous one.
    for (const StatusAnimeListProviderPtr& tab : listProviders())
        spawn(tab->loadList(filter));
}

void UserAnimeListProvider::reloadStateList(UserAnimeState state)
{
    // suggested and skip have no tab, so nothing is reloaded for them.
    if (StatusAnimeListProviderPtr tab = tabOf(state))
        spawn(tab->reload());
}
