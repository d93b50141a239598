#pragma once
// The console's donation page: a column at most 760 pixels wide. While the first page loads: a
// blank chart area (300 high), the title "Transactions" and a progress bar. Otherwise: the chart
// of successful donations per day when transactions are held (empty when none succeeded), or a
// centred refresh button when none are; the title; a thin progress bar while a further page
// loads; the transactions under pull-to-refresh, the next page loading when the list reaches its
// end.
//
// One tile per transaction: a 40-pixel icon (green for "success", grey otherwise), `what` and, on
// the right, the sum (with its fractional part, "—" when it is not a number), a space and the
// currency; the payment system below; the creation day " / " month at the end.
#include <QPointer>
#include <QWidget>

#include "admin_page/models/donate_pay_transaction.h"
#include "admin_page/providers/donate_pay_admin_provider.h"

class DefaultReloadIndicator;
class DonatePayChart;
class KitIconButton;
class KitLinearProgress;
class LazyListView;
class QLabel;
class QStackedWidget;

class DonatePayTile : public QWidget {
    Q_OBJECT
public:
    explicit DonatePayTile(const DonatePayTransaction& transaction, QWidget* parent = nullptr);
    void setTransaction(const DonatePayTransaction& transaction);
    QString titleText() const;
    QString sumText() const;
    QString subtitleText() const;
    QString dateText() const;
    bool isSuccess() const { return success_; }

    // "12.5", "100.0"; "—" without a sum.
    static QString sumLabel(const std::optional<double>& sum);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool success_ = false;
    QLabel* title_;
    QLabel* sum_;
    QLabel* subtitle_;
    QLabel* date_;
};

class DonatePayAdminScreen : public QWidget {
    Q_OBJECT
public:
    // Over the run's donation holder unless one is given (not owned).
    explicit DonatePayAdminScreen(DonatePayAdminProvider* holder = nullptr, QWidget* parent = nullptr);

    DonatePayAdminProvider* holder() const { return holder_; }
    DonatePayChart* chart() const { return chart_; }
    KitIconButton* refreshButton() const { return refreshButton_; }
    LazyListView* list() const { return list_; }
    DefaultReloadIndicator* reloader() const { return reloader_; }
    bool showsFirstLoad() const;

private:
    void refresh();
    QPointer<DonatePayAdminProvider> holder_;
    QStackedWidget* chartArea_;
    DonatePayChart* chart_;
    KitIconButton* refreshButton_;
    KitLinearProgress* firstLoad_;
    KitLinearProgress* pageLoad_;
    QStackedWidget* body_;
    LazyListView* list_;
    DefaultReloadIndicator* reloader_;
};
