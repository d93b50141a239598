/*
 * Wraps a title's status changes so that, once one succeeds, optional callbacks take this holder
 * off its tab and reload the tab for the new state.
 */
#include "user_anime_list_page/providers/my_anime_provider.h"


MyAnimeProvider::MyAnimeProvider(AnimePtr a, RemoveFromTab removeFromTab, ReloadTab reloadTab, QObject* parent)
    : AnimeProvider(std::move(a), parent), removeFromTab_(std::move(removeFromTab)), reloadTab_(std::move(reloadTab))
{
}

QCoro::Task<void> MyAnimeProvider::setStatus(UserAnimeState state, std::optional<qint64> rating)
{
    if (co_await changeListState(state, rating, rating) != StatusOutcome::succeeded)
        co_return;
    // Local copies: leaving the tab may destroy this holder.
    const RemoveFromTab remove = removeFromTab_;
    const ReloadTab reload = reloadTab_;
    if (remove)
        remove(this);
    // After remove(this) members may be gone, so only the local copy and the by-value state
    // parameter are touched here.
    if (reload)
        reload(state);
}

QCoro::Task<void> MyAnimeProvider::removeStatus()
{
    if (co_await clearListState() != StatusOutcome::succeeded)
        co_return;
    const RemoveFromTab remove = removeFromTab_;
    if (remove)
        remove(this);
}
