/*
 * Loads a season's titles through the service and swaps the finished list in at once, using a
 * generation number to drop outdated answers and a count of open loads to drive the loading flag.
 */
#include "season_list_page/providers/season_provider.h"

#include <QDebug>
#include <QPointer>

#include "anime_description_page/providers/anime_provider.h"
#include "components/smooth_scroll/scroll_controller.h"
#include "season_list_page/services/season_list_service.h"

SeasonProvider::SeasonProvider(SeasonListFilterPtr f, QObject* parent)
    : ChangeNotifier(parent), filter(std::move(f)), service_(std::make_unique<SeasonListService>()),
      scroll_(std::make_unique<SmoothScrollController>(0.0))
{
}

SeasonProvider::~SeasonProvider() = default;

QCoro::Task<void> SeasonProvider::loadAnimeList()
{
    if (disposed_)
        co_return;
    QPointer<SeasonProvider> self(this);
    const quint64 generation = ++generation_;
    ++pendingLoads_;
    isLoading = true;
    notifyListeners();
    qDebug("SEASON LOAD");

    auto answer = co_await service_->getAnimeList(*filter);
    if (!self)
        co_return;
    // Without an answer the titles already shown stay.
    if (answer && generation == generation_ && !disposed_) {
        QList<AnimeProviderPtr> holders;
        holders.reserve(answer->size());
        for (const AnimePtr& a : *answer)
            holders.append(std::make_shared<AnimeProvider>(a));
        animes = holders;
    }
    // Two overlapping loads count 2, then 1 with the flag still set, then 0; a dropped answer
    // counts down too.
    isLoading = --pendingLoads_ > 0;
    notifyListeners();
}

void SeasonProvider::dispose()
{
    disposed_ = true;
}
