#pragma once
// The console's donation list: the donation service's transactions, 100 a page, in the order the
// service returns them, with the successful donations summed per day for the chart. App-lifetime
// (a container entry): returning to the page shows the list as it was; pull-to-refresh and the
// refresh button load it anew.
//
// A failed page (or a build without the service's endpoint and token, which sends nothing) adds
// nothing and shows nothing. Each reload starts a new generation: a page that lands after it is
// dropped, so nothing appears twice. The next page is asked for whenever the list's scroll
// position reaches its end and no page is loading.
#include <QCoroTask>
#include <QList>
#include <QString>
#include <memory>

#include "admin_page/models/donate_pay_transaction.h"
#include "utils/async.h"
#include "utils/change_notifier.h"

class DonatePayApiService;
class SmoothScrollController;

class DonatePayAdminProvider : public ChangeNotifier {
    Q_OBJECT
public:
    static constexpr int kPageSize = 100;

    // One point of the chart: a local day ("yyyy-MM-dd") and its successful donations' total.
    struct DailyTotal {
        QString day;
        double total = 0;
        bool operator==(const DailyTotal& other) const { return day == other.day && total == other.total; }
    };

    // Starts loading the first page.
    explicit DonatePayAdminProvider(QObject* parent = nullptr);
    ~DonatePayAdminProvider() override;

    SmoothScrollController* scrollController() const { return scrollController_.get(); }
    const QList<DonatePayTransaction>& transactions() const { return transactions_; }
    bool isLoading() const { return isLoading_; }
    int skip() const { return skip_; }
    // The error text of the last failed page (never the URL), for diagnostics.
    const QString& lastError() const { return lastError_; }

    QCoro::Task<void> loadDonatePayTransactions();
    // From the first page again: empties the list and loads.
    QCoro::Task<void> reloadDonatePayTransactions();
    // The next page, unless one is loading.
    void loadMore();

    // The chart's points: successful transactions with a sum, grouped by local creation day,
    // summed, in day order. Empty when none succeeded.
    static QList<DailyTotal> dailyTotals(const QList<DonatePayTransaction>& transactions);

private:
    std::unique_ptr<DonatePayApiService> service_;
    std::unique_ptr<SmoothScrollController> scrollController_;
    QList<DonatePayTransaction> transactions_;
    bool isLoading_ = true;
    int skip_ = 0;
    quint64 generation_ = 0;
    QString lastError_;
    AliveFlag alive_;
};
