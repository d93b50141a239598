#pragma once
// The title holder of one suggester card. Its list-status changes report back to the card queue
// that made it (the queue may be gone: the request then just ends). Being a title holder, it also
// serves the title page opened from the card.
#include <QPointer>

#include "anime_description_page/providers/anime_provider.h"

class SuggesterProvider;

class PredictedAnimeProvider : public AnimeProvider {
public:
    PredictedAnimeProvider(AnimePtr anime, SuggesterProvider* queue, QObject* parent = nullptr);

    // Ignored while a change of this card runs. Success: the title takes the state (and the mark
    // for completed) and the queue moves the card out of the stack (animated with
    // `needAnimation`). Failure: the error snack bar; the card stays at the front of the stack.
    QCoro::Task<void> setStatusWith(UserAnimeState state, bool needAnimation, std::optional<qint64> rating = std::nullopt);
    // The title page's status change: no animation.
    QCoro::Task<void> setStatus(UserAnimeState state, std::optional<qint64> rating = std::nullopt) override;
    // Starts removeWithoutCallback and at once brings the last rated card back to the front.
    QCoro::Task<void> removeStatus() override;
    // Removes the list status only (undo sends this).
    QCoro::Task<void> removeWithoutCallback();

private:
    QPointer<SuggesterProvider> queue_;
};
using PredictedAnimeProviderPtr = std::shared_ptr<PredictedAnimeProvider>;
