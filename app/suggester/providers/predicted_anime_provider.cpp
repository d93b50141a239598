/*
 * Applies list changes to one anime and reports them to the suggester queue, if there is one:
 * status changes once their outcome is known, removals at once.
 */
#include "suggester/providers/predicted_anime_provider.h"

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
    // Only a completed title keeps a mark.
    const std::optional<qint64> storedRating = state == UserAnimeState::completed ? rating : std::nullopt;
    const StatusOutcome outcome = co_await changeListState(state, rating, storedRating);
    // An ignored change reaches neither callback; any outcome other than success is reported as a
    // failure.
    if (outcome == StatusOutcome::ignored || !queue_)
        co_return;
    if (outcome == StatusOutcome::succeeded)
        queue_->onAnimeStatusSelected(this, needAnimation);
    else
        queue_->onAnimeStatusFailed(this);
}

// Clears the list state without telling the queue.
QCoro::Task<void> PredictedAnimeProvider::removeWithoutCallback()
{
    co_await clearListState();
}

QCoro::Task<void> PredictedAnimeProvider::removeStatus()
{
    if (isStatusChanging)
        co_return;
    // Not awaited, so the queue hears of the removal without waiting for it to finish or learning
    // whether it succeeded.
    spawn(removeWithoutCallback());
    if (queue_)
        queue_->onStatusRemoved(this);
}
