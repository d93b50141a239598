/*
 * Sends a status change or a skip for one title; on success it updates the title first and then
 * calls the removal callback, on refusal it shows the error.
 */
#include "friend_suggests/providers/suggested_anime_provider.h"

#include <QPointer>

#include "anime_description_page/services/anime_description_service.h"

SuggestedAnimeProvider::SuggestedAnimeProvider(AnimePtr anime, OnRemove onRemove, QObject* parent)
    : AnimeProvider(std::move(anime), parent), onRemove_(std::move(onRemove))
{
}

QCoro::Task<void> SuggestedAnimeProvider::setStatus(UserAnimeState state, std::optional<qint64> rating)
{
    QPointer<SuggestedAnimeProvider> self(this);
    // Taken before the wait, so the answer is written to the title that was asked about.
    AnimePtr title = anime;
    isStatusChanging = true;
    notifyListeners();
    const bool ok = co_await service().changeStatus(title->animeId, state, rating);
    if (!self)
        co_return;
    if (ok) {
        title->userState = state;
        title->userRating = rating;
        if (onRemove_) {
            // Called through a local copy, so the running function stays alive even if the
            // callback destroys this holder.
            const auto remove = onRemove_;
            remove(this);
        }
    } else {
        showError();
    }
    // Checked a second time because the callback may have deleted the holder.
    if (!self)
        co_return;
    isStatusChanging = false;
    notifyListeners();
}

QCoro::Task<void> SuggestedAnimeProvider::skip()
{
    QPointer<SuggestedAnimeProvider> self(this);
    AnimePtr title = anime;
    isStatusChanging = true;
    notifyListeners();
    const bool ok = co_await service().addSkip(title->animeId);
    if (!self)
        co_return;
    if (ok) {
        // A skipped title keeps neither state nor rating.
        title->userState.reset();
        title->userRating.reset();
        if (onRemove_) {
            const auto remove = onRemove_;
            remove(this);
        }
    } else {
        showError();
    }
    if (!self)
        co_return;
    isStatusChanging = false;
    notifyListeners();
}
