#pragma once
// The title holder of a title on the signed-in user's own lists: a status change moves the title
// out of its tab (and reloads the tab of the new state).
#include <functional>

#include "anime_description_page/providers/anime_provider.h"

class MyAnimeProvider : public AnimeProvider {
public:
    using RemoveFromTab = std::function<void(MyAnimeProvider* holder)>;
    using ReloadTab = std::function<void(UserAnimeState state)>;

    MyAnimeProvider(AnimePtr anime, RemoveFromTab removeFromTab, ReloadTab reloadTab, QObject* parent = nullptr);

    // Ignored while a change runs. Success: the title takes the state and mark, leaves its tab and
    // the tab of the new state reloads. Failure: the error snack bar; the title stays.
    QCoro::Task<void> setStatus(UserAnimeState state, std::optional<qint64> rating = std::nullopt) override;
    // Ignored while a change runs. Success: no state and no mark, the title leaves its tab.
    QCoro::Task<void> removeStatus() override;

private:
    RemoveFromTab removeFromTab_;
    ReloadTab reloadTab_;
};
