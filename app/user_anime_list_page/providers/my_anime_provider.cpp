#include "user_anime_list_page/providers/my_anime_provider.h"

#include <QPointer>

#include "anime_description_page/services/anime_description_service.h"

MyAnimeProvider::MyAnimeProvider(AnimePtr a, RemoveFromTab removeFromTab, ReloadTab reloadTab, QObject* parent)
    : AnimeProvider(std::move(a), parent), removeFromTab_(std::move(removeFromTab)), reloadTab_(std::move(reloadTab))
{
}

QCoro::Task<void> MyAnimeProvider::setStatus(UserAnimeState state, std::optional<qint64> rating)
{
    if (isStatusChanging)
        co_return;
    QPointer<MyAnimeProvider> self(this);
    AnimePtr title = anime;
    isStatusChanging = true;
    notifyListeners();

    const bool ok = co_await service().changeStatus(title->animeId, state, rating);
    if (!self)
        co_return;
    if (!ok)
        showError();
    else {
        title->userState = state;
        title->userRating = rating;
    }
    isStatusChanging = false;
    notifyListeners();
    if (!ok)
        co_return;
    // Local copies: leaving the tab may destroy this holder.
    const RemoveFromTab remove = removeFromTab_;
    const ReloadTab reload = reloadTab_;
    if (remove)
        remove(this);
    if (reload)
        reload(state);
}

QCoro::Task<void> MyAnimeProvider::removeStatus()
{
    if (isStatusChanging)
        co_return;
    QPointer<MyAnimeProvider> self(this);
    AnimePtr title = anime;
    isStatusChanging = true;
    notifyListeners();

    const bool ok = co_await service().removeStatus(title->animeId);
    if (!self)
        co_return;
    if (!ok)
        showError();
    else {
        title->userState.reset();
        title->userRating.reset();
    }
    isStatusChanging = false;
    notifyListeners();
    if (!ok)
        co_return;
    const RemoveFromTab remove = removeFromTab_;
    if (remove)
        remove(this);
}
