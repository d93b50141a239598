#pragma once
// The update log (app-lifetime): the newest title updates, 100 a page. A failed first page empties
// the log; a failed next page changes nothing (and ends paging until the next full load).
#include <QCoroTask>
#include <QList>
#include <memory>

#include "anime_description_page/models/anime_log.h"
#include "components/infinite_scroll.h"
#include "utils/change_notifier.h"

class AnimeListService;

class AnimeLogsProvider : public ChangeNotifier, public InfiniteScroll {
    Q_OBJECT
public:
    explicit AnimeLogsProvider(QObject* parent = nullptr);
    ~AnimeLogsProvider() override;

    QList<AnimeLog> logs;
    bool isLoading = true; // the screen shows its skeleton until the first load ends

    int length() const override { return int(logs.size()); }

    // Loads the first page.
    QCoro::Task<void> loadAnimeLastLogs();
    // Appends `take` entries from `skip` (the paging rule advances `skip` first).
    QCoro::Task<void> loadMore() override;

private:
    std::unique_ptr<AnimeListService> service_;
    quint64 generation_ = 0;
    int pendingLoads_ = 0;
};
