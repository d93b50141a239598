#pragma once
// The user's last searches, newest first: at most 20 entries, no two equal, kept in the preference
// store ("user_search_history_key") and written on every change.
#include <QString>
#include <QStringList>

class SharedPrefs;

class SearchHistory {
public:
    static constexpr int kMaxEntries = 20;

    // `prefs` must outlive this object.
    explicit SearchHistory(SharedPrefs& prefs);

    // The history; the stored list is read on first use.
    const QStringList& searchHistory();

    // The stored list itself, read and written directly.
    QStringList userSearchHistory() const;
    void setUserSearchHistory(const QStringList& value);

    // Puts the trimmed text at the front (removing an earlier equal entry) and keeps the newest
    // 20. A text of white space only changes nothing.
    void addSearch(const QString& text);
    // Removes the first entry equal to the text and writes the history.
    void removeSearch(const QString& text);

private:
    void ensureLoaded();
    void store();

    SharedPrefs& prefs_;
    QStringList history_;
    bool loaded_ = false;
};
