#pragma once
// The signed-in user's followed titles (app-lifetime), 100 a page, with an offline cache per user
// in the preference store (the titles in the short JSON form). A guest has none.
//
// Only the newest load is applied, and an answer that arrives after the signed-in user changed is
// dropped (it must not land in the new user's list or cache).
#include <QCoroTask>
#include <QList>
#include <memory>

#include "anime_description_page/models/anime.h"
#include "components/infinite_scroll.h"
#include "utils/change_notifier.h"

class AnimeListService;
class AnimeProvider;
class SharedPrefs;

class FavoritesProvider : public ChangeNotifier, public InfiniteScroll {
    Q_OBJECT
public:
    // Starts loadList at once (not awaited) unless `loadNow` is false.
    explicit FavoritesProvider(QObject* parent = nullptr);
    FavoritesProvider(SharedPrefs& prefs, bool loadNow, QObject* parent = nullptr);
    ~FavoritesProvider() override;

    QList<AnimeProviderPtr> list;
    // A load runs that started with an empty list.
    bool isLoading = false;

    int length() const override { return int(list.size()); }

    // Reads the user's cache once (again after a change of user), then loads the first page
    // (called after sign-in and logout).
    QCoro::Task<void> loadList();
    // Refetches everything loaded so far from the start, without the loading flag.
    QCoro::Task<void> silentReload();
    // Appends `take` titles from `skip` (the paging rule advances `skip` first).
    QCoro::Task<void> loadMore() override;

    // The preference text of a title list: a JSON array of short-form titles.
    static QByteArray cacheText(const QList<AnimeProviderPtr>& holders);

private:
    void readCache();
    QList<AnimeProviderPtr> holdersOf(const QList<AnimePtr>& titles);
    void removeHolder(AnimeProvider* holder);
    void markAllFollowed();
    QCoro::Task<bool> writeCache(QString userId, QList<AnimeProviderPtr> holders);

    SharedPrefs& prefs_;
    std::unique_ptr<AnimeListService> service_;
    bool cacheRead_ = false;
    QString listOwner_; // the user id whose titles `list` holds
    quint64 generation_ = 0;
    int pendingLoads_ = 0;
};
