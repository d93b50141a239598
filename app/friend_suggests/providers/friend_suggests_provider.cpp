/*
 * Loads the suggested titles into one holder each and gives every holder a callback into
 * removeAnime, so a title settled from its card takes itself out of the list.
 */
#include "friend_suggests/providers/friend_suggests_provider.h"

#include <QPointer>
#include <QTimer>

#include "anime_list_page/services/anime_list_service.h"

FriendSuggestsProvider::FriendSuggestsProvider(QObject* parent)
    : ChangeNotifier(parent), service_(std::make_unique<AnimeListService>())
{
}

FriendSuggestsProvider::~FriendSuggestsProvider() = default;

QCoro::Task<void> FriendSuggestsProvider::loadList()
{
    QPointer<FriendSuggestsProvider> self(this);
    // Numbers the loads: if load 2 starts while load 1 waits, the answer to 1 sees 2 here and
    // leaves both the list and the loading flag to load 2.
    const quint64 generation = ++generation_;
    isLoading = true;
    notifyListeners();
    auto answer = co_await service_->getSuggestions();
    if (!self || generation != generation_)
        co_return;
    if (answer) {
        QList<SuggestedPtr> fresh;
        // The callback guards the provider because a shared holder can outlive it.
        for (const AnimePtr& a : *answer)
            fresh << std::make_shared<SuggestedAnimeProvider>(a, [self](SuggestedAnimeProvider* h) {
                if (self)
                    self->removeAnime(h);
            });
        suggestions = std::move(fresh);
    }
    isLoading = false;
    notifyListeners();
}

void FriendSuggestsProvider::removeAnime(SuggestedAnimeProvider* holder)
{
    for (qsizetype i = 0; i < suggestions.size(); ++i) {
        if (suggestions[i].get() != holder)
            continue;
        // The holder is inside its own request: it goes on a later turn, not under its feet.
        SuggestedPtr keep = suggestions.takeAt(i);
        QTimer::singleShot(0, this, [keep] {});
        notifyListeners();
        return;
    }
}
