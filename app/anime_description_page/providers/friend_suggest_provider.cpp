/*
 * Keeps a tickable list of friends for one title and sends the ticked ones as a suggestion.
 * loadFriends() fills the list, and friends() derives the searched view, whose entries are shared
 * with it, so ticks reach both. suggest() closes the dialog first and then works on locals alone.
 */
#include "anime_description_page/providers/friend_suggest_provider.h"

#include "anime_description_page/services/title_page_services.h"

FriendSuggestProvider::FriendSuggestProvider(qint64 id, QObject* parent) : ChangeNotifier(parent), animeId(id)
{
    connect(&searchController, &TextEditingController::textChanged, this, &ChangeNotifier::notifyListeners);
}

QCoro::Task<void> FriendSuggestProvider::loadFriends()
{
    // Taken before the await: the holder may be destroyed while the request runs, and then no
    // member may be touched.
    AliveWatcher alive = alive_.watch();
    loading = true;
    notifyListeners();
    auto answer = co_await service_.friendsToSuggested(animeId);
    if (!alive)
        co_return;
    // Without an answer the earlier list stays; a new answer replaces every entry, so ticks start
    // cleared.
    if (answer) {
        list.clear();
        for (const FriendPtr& f : *answer) {
            auto entry = std::make_shared<FriendForSuggest>();
            entry->friend_ = f;
            list << entry;
        }
    }
    loading = false;
    notifyListeners();
}

QList<FriendForSuggestPtr> FriendSuggestProvider::friends() const
{
    const QString search = searchController.text().toLower();
    if (search.isEmpty())
        return list;
    QList<FriendForSuggestPtr> out;
    for (const FriendForSuggestPtr& e : list)
        if (e->friend_->name.toLower().contains(search))
            out << e;
    return out;
}

bool FriendSuggestProvider::canSuggest() const
{
    for (const FriendForSuggestPtr& e : list)
        if (e->selected)
            return true;
    return false;
}

bool FriendSuggestProvider::allSelected() const
{
    // An empty list yields true, since no entry is unticked.
    for (const FriendForSuggestPtr& e : list)
        if (!e->selected)
            return false;
    return true;
}

void FriendSuggestProvider::toggleSelect(const FriendForSuggestPtr& entry)
{
    entry->selected = !entry->selected;
    notifyListeners();
}

void FriendSuggestProvider::toggleAll()
{
    // Read once before the loop, whose writes change the result: with 2 of 3 ticked and no search,
    // all become ticked, and the next call clears them.
    const bool value = !allSelected();
    for (const FriendForSuggestPtr& e : friends())
        e->selected = value;
    notifyListeners();
}

QCoro::Task<void> FriendSuggestProvider::suggest()
{
    QList<FriendPtr> chosen;
    for (const FriendForSuggestPtr& e : list)
        if (e->selected)
            chosen << e->friend_;
    // Built before closeDialog(), after which animeId may be gone.
    const QString id = QString::number(animeId);
    // The service outlives the dialog's holder: the request runs on its own copy.
    auto service = std::make_shared<FriendsService>();
    if (closeDialog)
        closeDialog(); // may destroy this holder: nothing of `this` is used below
    const bool sent = co_await service->addSuggestion(chosen, id);
    if (!sent)
        TitlePageServices::instance().showSnackBar(TitlePageServices::SnackBar::error);
}
