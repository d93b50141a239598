#pragma once
// The friend-suggestions screen's holder: the titles friends suggested to the signed-in user, one
// SuggestedAnimeProvider each, in the answer's order. A failed read keeps the list held (empty on
// the first read) and shows nothing. A settled title leaves the list (removeAnime).
#include <QCoroTask>
#include <QList>
#include <memory>

#include "friend_suggests/providers/suggested_anime_provider.h"
#include "utils/change_notifier.h"

class AnimeListService;

class FriendSuggestsProvider : public ChangeNotifier {
    Q_OBJECT
public:
    using SuggestedPtr = std::shared_ptr<SuggestedAnimeProvider>;

    explicit FriendSuggestsProvider(QObject* parent = nullptr);
    ~FriendSuggestsProvider() override;

    QList<SuggestedPtr> suggestions;
    bool isLoading = false;

    // GET "UserSuggested" ("userId", "count" "1000").
    QCoro::Task<void> loadList();
    // Drops that holder from the list and notifies (the holder itself lives until its running
    // request has finished).
    void removeAnime(SuggestedAnimeProvider* holder);

private:
    std::unique_ptr<AnimeListService> service_;
    quint64 generation_ = 0;
};
