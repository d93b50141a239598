#pragma once
// One season page: the titles of one quarter of one year (at most 100, no paging).
#include <QCoroTask>
#include <QList>
#include <memory>

#include "anime_description_page/models/anime.h"
#include "season_list_page/models/season_list_filter.h"
#include "utils/change_notifier.h"

class SeasonListService;
class SmoothScrollController;

class SeasonProvider : public ChangeNotifier {
    Q_OBJECT
public:
    // `filter` is the page's own filter, fixed for its life.
    explicit SeasonProvider(SeasonListFilterPtr filter, QObject* parent = nullptr);
    ~SeasonProvider() override;

    const SeasonListFilterPtr filter;
    bool isLoading = false;
    QList<AnimeProviderPtr> animes;

    // Loads the page's titles (also on pull to refresh); only the newest answer is applied.
    QCoro::Task<void> loadAnimeList();
    // The page's own list position: a page paged back to shows where it was left.
    SmoothScrollController* scrollController() const { return scroll_.get(); }

    // The page was dropped by a new filter: later answers change nothing.
    void dispose();
    bool isDisposed() const { return disposed_; }

private:
    std::unique_ptr<SeasonListService> service_;
    std::unique_ptr<SmoothScrollController> scroll_;
    quint64 generation_ = 0;
    int pendingLoads_ = 0;
    bool disposed_ = false;
};
using SeasonProviderPtr = std::shared_ptr<SeasonProvider>;
