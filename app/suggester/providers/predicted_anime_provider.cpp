#include "suggester/providers/predicted_anime_provider.h"

#include "anime_description_page/services/anime_description_service.h"
#include "suggester/providers/suggester_provider.h"
#include "utils/async.h"

PredictedAnimeProvider::PredictedAnimeProvider(AnimePtr a, SuggesterProvider* queue, QObject* parent)
    : AnimeProvider(std::move(a), parent), queue_(queue)
{
}

QCoro::Task<void> PredictedAnimeProvider::setStatus(UserAnimeState state, std::optional<qint64> rating)
{
    return setStatusWith(state, false, rating);
}

QCoro::Task<void> PredictedAnimeProvider::setStatusWith(UserAnimeState state, bool needAnimation,
                                                        std::optional<qint64> rating)
{
    if (isStatusChanging)
        co_return;
    QPointer<PredictedAnimeProvider> self(this);
    AnimePtr title = anime;
    isStatusChanging = true;
    notifyListeners();

    const bool ok = co_await service().changeStatus(title->animeId, state, rating);
    if (!self)
        co_return;
    if (ok) {
        title->userState = state;
        title->userRating = state == UserAnimeState::completed ? rating : std::nullopt;
    } else {
        showError();
    }
    isStatusChanging = false;
    notifyListeners();
    if (!queue_)
        co_return;
    if (ok)
        queue_->onAnimeStatusSelected(this, needAnimation);
    else
        queue_->onAnimeStatusFailed(this);
}

QCoro::Task<void> PredictedAnimeProvider::removeWithoutCallback()
{
    if (isStatusChanging)
        co_return;
    QPointer<PredictedAnimeProvider> self(this);
    AnimePtr title = anime;
    isStatusChanging = true;
    notifyListeners();

    const bool ok = co_await service().removeStatus(title->animeId);
    if (!self)
        co_return;
    if (ok) {
        title->userState.reset();
        title->userRating.reset();
    } else {
        showError();
    }
    isStatusChanging = false;
    notifyListeners();
}

QCoro::Task<void> PredictedAnimeProvider::removeStatus()
{
    if (isStatusChanging)
        co_return;
    spawn(removeWithoutCallback());
    if (queue_)
        queue_->onStatusRemoved(this);
}
