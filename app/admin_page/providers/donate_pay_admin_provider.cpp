/*
 * Loads donations page by page as the list is scrolled to its end, and adds them up by day. The
 * scroll listener, the first load and a reload share loadDonatePayTransactions, which reads its
 * offset from skip_ and drops its result if a reload has raised the generation meanwhile.
 * dailyTotals works on the list it is given and touches no state.
 */
#include "admin_page/providers/donate_pay_admin_provider.h"

#include <QMap>

#include "admin_page/services/donate_pay_api_service.h"
#include "components/smooth_scroll/scroll_controller.h"
#include "components/smooth_scroll/scroll_position.h"

DonatePayAdminProvider::DonatePayAdminProvider(QObject* parent)
    : ChangeNotifier(parent)
    , service_(std::make_unique<DonatePayApiService>())
    , scrollController_(std::make_unique<SmoothScrollController>(0.0))
{
    SmoothScrollController* controller = scrollController_.get();
    connect(controller, &ScrollController::changed, this, [this, controller] {
        // The end of the list is clear only with exactly one attached view. An extent of 0 means
        // there is nothing to scroll, so it does not trigger a load.
        const auto positions = controller->positions();
        if (positions.size() != 1)
            return;
        const ScrollPosition* p = positions.first();
        if (p->hasPixels() && p->hasContentDimensions() && p->maxScrollExtent() > 0 && p->pixels() >= p->maxScrollExtent())
            loadMore();
    });
    spawn(loadDonatePayTransactions());
}

DonatePayAdminProvider::~DonatePayAdminProvider() = default;

QCoro::Task<void> DonatePayAdminProvider::loadDonatePayTransactions()
{
    const AliveWatcher alive = alive_.watch();
    const quint64 generation = generation_;
    // Moves on by kPageSize on success alone, so after a failure the next call asks for the same
    // page again and the donations held stay.
    const int from = skip_;
    isLoading_ = true;
    notifyListeners();
    DonatePayApiService::Page page = co_await service_->fetchTransactions(from);
    if (!alive || generation != generation_)
        co_return; // a reload replaced this list meanwhile
    if (page.transactions) {
        transactions_ += *page.transactions;
        skip_ = from + kPageSize;
        lastError_.clear();
    } else {
        lastError_ = page.error;
    }
    isLoading_ = false;
    notifyListeners();
}

QCoro::Task<void> DonatePayAdminProvider::reloadDonatePayTransactions()
{
    // Raised before the new request, so a page already on its way is dropped instead of landing in
    // the emptied list.
    ++generation_;
    skip_ = 0;
    transactions_.clear();
    co_await loadDonatePayTransactions();
}

void DonatePayAdminProvider::loadMore()
{
    if (isLoading_)
        return;
    spawn(loadDonatePayTransactions());
}

QList<DonatePayAdminProvider::DailyTotal> DonatePayAdminProvider::dailyTotals(const QList<DonatePayTransaction>& transactions)
{
    QMap<QString, double> byDay; // "yyyy-MM-dd" sorts as text in date order
    for (const DonatePayTransaction& t : transactions) {
        if (!t.isSuccess() || !t.sum || !t.createdAt.isValid())
            continue;
        // Days follow the viewer's clock: at UTC+3, a donation made at 22:30 UTC counts for the
        // next day. A new day starts at 0, so 100 and 50.5 on one day give 150.5; a day without
        // counted donations gets no entry.
        byDay[t.createdAt.toLocalTime().date().toString(QStringLiteral("yyyy-MM-dd"))] += *t.sum;
    }
    QList<DailyTotal> out;
    for (auto it = byDay.cbegin(); it != byDay.cend(); ++it)
        out.append({it.key(), it.value()});
    return out;
}
