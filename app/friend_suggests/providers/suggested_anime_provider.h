#pragma once
// The holder of one title a friend suggested, on the friend-suggestions screen. Settling the title
// from its card (rate as completed, plan, ban, skip) removes it from the screen once the backend
// confirms; a refusal shows "Что-то пошло не так" and leaves the title with its old state.
//
// setStatus replaces the title holder's own and, unlike it, does not ignore a call made while
// another one runs. skip sends "SkipAnime". Both set the busy flag (`isStatusChanging`) meanwhile.
#include <functional>

#include "anime_description_page/providers/anime_provider.h"
#include "anime_list_page/widgets/anime_status_slidable.h"

class SuggestedAnimeProvider : public AnimeProvider, public SkippableAnimeProvider {
public:
    using OnRemove = std::function<void(SuggestedAnimeProvider* holder)>;

    SuggestedAnimeProvider(AnimePtr anime, OnRemove onRemove, QObject* parent = nullptr);

    QCoro::Task<void> setStatus(UserAnimeState state, std::optional<qint64> rating = std::nullopt) override;
    QCoro::Task<void> skip() override;

private:
    OnRemove onRemove_;
};
