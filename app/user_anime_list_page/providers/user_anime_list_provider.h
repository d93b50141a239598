#pragma once
// A user's lists: three tabs of titles by list state (completed, plan to watch, banned). The
// user-list filter panel applies its filter here, which reloads all three tabs.
#include <QList>

#include "anime_list_page/providers/list_provider.h"
#include "user_anime_list_page/providers/status_anime_list_provider.h"
#include "utils/change_notifier.h"

class UserAnimeListProvider : public ChangeNotifier, public ListProvider {
    Q_OBJECT
public:
    // `filter`: a user-list filter (sort "latest", user-list and from-my-list flags, the owner).
    explicit UserAnimeListProvider(ListFilterPtr filter, QObject* parent = nullptr);
    ~UserAnimeListProvider() override;

    ListFilterPtr filter;

    // The tabs completed, plan to watch and banned, made on first use with the filter of that
    // moment.
    const QList<StatusAnimeListProviderPtr>& listProviders();
    // The tab of `state`, or null for a state without a tab.
    StatusAnimeListProviderPtr tabOf(UserAnimeState state);

    // Sets the filter and reloads every tab.
    void applyFilter(ListFilterPtr newFilter) override;
    QObject* listObject() override { return this; }
    // Starts each tab's first-page load with the filter, without waiting.
    void loadAnimeList();
    // Starts the reload of the tab of `state`, without waiting.
    void reloadStateList(UserAnimeState state);

private:
    QList<StatusAnimeListProviderPtr> tabs_;
};
