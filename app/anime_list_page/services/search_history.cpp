/*
 * Works on a copy of the stored list that is read once: an edit changes the copy, then starts a
 * write of the whole list without waiting for it to finish.
 */
#include "anime_list_page/services/search_history.h"

#include "utils/async.h"
#include "utils/shared_prefs.h"

SearchHistory::SearchHistory(SharedPrefs& prefs) : prefs_(prefs) {}

const QStringList& SearchHistory::searchHistory()
{
    ensureLoaded();
    return history_;
}

QStringList SearchHistory::userSearchHistory() const
{
    return prefs_.userSearchHistory();
}

void SearchHistory::setUserSearchHistory(const QStringList& value)
{
    spawn(prefs_.setUserSearchHistory(value));
}

void SearchHistory::addSearch(const QString& text)
{
    ensureLoaded();
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return;
    // Taking the old entry out first means a repeated text only moves: with A, B, C in the list,
    // adding B gives B, A, C.
    history_.removeOne(trimmed);
    history_.prepend(trimmed);
    while (history_.size() > kMaxEntries)
        history_.removeLast();
    store();
}

void SearchHistory::removeSearch(const QString& text)
{
    ensureLoaded();
    history_.removeOne(text);
    store();
}

void SearchHistory::ensureLoaded()
{
    if (loaded_)
        return;
    history_ = prefs_.userSearchHistory();
    loaded_ = true;
}

void SearchHistory::store()
{
    setUserSearchHistory(history_);
}
