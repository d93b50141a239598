/*
 * Shows the transactions kept by a donation holder as a chart and a list, and follows that
 * holder's changes. The constructor builds two stacks of pages, one for the chart area and one for
 * the body, and connects the holder's changed signal to refresh(), which picks the pages and feeds
 * the chart. Pulling the list or pressing the refresh button only starts a reload on the holder;
 * the new data comes back through the same signal. The holder is not owned, so callbacks keep a
 * guarded pointer to it and check it before use.
 */
#include "admin_page/screens/donate_pay_admin_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <cmath>

#include "admin_page/providers/donate_pay_admin_provider.h"
#include "admin_page/widgets/admin_list_body.h"
#include "admin_page/widgets/admin_texts.h"
#include "admin_page/widgets/donate_pay_chart.h"
#include "components/buttons/kit_icon_button.h"
#include "components/default_reload_indicator.h"
#include "components/icons/app_icons.h"
#include "components/kit_linear_progress.h"
#include "components/smooth_scroll/lazy_list_view.h"
#include "components/smooth_scroll/scroll_controller.h"
#include "provider_container.h"
#include "utils/my_theme.h"

namespace donate_pay_admin_screen_detail {

const QColor kSuccessGreen(0x43, 0xA0, 0x47);
const QColor kOtherGrey(0x9E, 0x9E, 0x9E);
constexpr int kIconSize = 40;

// The pointer is taken by value so that the coroutine keeps its own guarded copy, whatever becomes
// of the caller's. With the holder gone the task finishes without doing anything.
QCoro::Task<void> reload(QPointer<DonatePayAdminProvider> holder)
{
    if (holder)
        co_await holder->reloadDonatePayTransactions();
}

} // namespace donate_pay_admin_screen_detail

// ---- DonatePayTile --------------------------------------------------------------------------------

DonatePayTile::DonatePayTile(const DonatePayTransaction& transaction, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("DonatePayTile"));
    auto* row = new QHBoxLayout(this);
    // The icon is painted, not laid out, so the left margin reserves its place: 12 + 40 + 16 = 68
    // pixels. paintEvent() draws it at x = 12 and must stay in step.
    row->setContentsMargins(12 + donate_pay_admin_screen_detail::kIconSize + 16, 8, 14, 8);
    row->setSpacing(12);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* top = new QHBoxLayout;
    title_ = AdminTexts::label(QString(), 16, 600);
    sum_ = AdminTexts::label(QString(), 16, 600);
    top->addWidget(title_, 1);
    top->addWidget(sum_);
    texts->addLayout(top);
    subtitle_ = AdminTexts::label(QString(), 14);
    texts->addWidget(subtitle_);
    row->addLayout(texts, 1);
    date_ = AdminTexts::label(QString(), 14);
    row->addWidget(date_);
    setMinimumHeight(64);
    setTransaction(transaction);
}

QString DonatePayTile::sumLabel(const std::optional<double>& sum)
{
    if (!sum)
        return QStringLiteral("—");
    // The 1e-9 tolerance accepts a sum that is whole but for rounding noise. The upper bound keeps
    // llround() well inside the 64-bit range; 1e15 itself goes to the last line and gives "1e+15".
    if (std::abs(*sum - std::round(*sum)) < 1e-9 && std::abs(*sum) < 1e15)
        return QString::number(qint64(std::llround(*sum))) + QStringLiteral(".0");
    return QString::number(*sum, 'g', 15);
}

// Refills the tile in place, which lets the list reuse one widget for another transaction; every
// field shown has to be set here or the old one would remain.
void DonatePayTile::setTransaction(const DonatePayTransaction& t)
{
    success_ = t.isSuccess();
    title_->setText(t.what);
    sum_->setText(sumLabel(t.sum) + QLatin1Char(' ') + t.currency);
    subtitle_->setText(t.paymentSystem());
    // The day is taken in local time, so a payment made late in the evening UTC can show the next
    // day. 5 March gives "5 / 3"; an invalid time gives an empty text.
    const QDate day = t.createdAt.toLocalTime().date();
    date_->setText(day.isValid() ? QString::number(day.day()) + QStringLiteral(" / ") + QString::number(day.month()) : QString());
    // The icon's colour depends on success_ and is painted by hand, so a repaint has to be asked
    // for even if no label changed.
    update();
}

QString DonatePayTile::titleText() const { return title_->text(); }
QString DonatePayTile::sumText() const { return sum_->text(); }
QString DonatePayTile::subtitleText() const { return subtitle_->text(); }
QString DonatePayTile::dateText() const { return date_->text(); }

void DonatePayTile::paintEvent(QPaintEvent*)
{
    const MyTheme& theme = MyTheme::current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath tile;
    tile.addRoundedRect(QRectF(rect()).adjusted(2, 3, -2, -3), 12, 12);
    p.fillPath(tile, theme.cardColor);
    const int size = donate_pay_admin_screen_detail::kIconSize;
    // Centres the icon vertically: in a tile 64 high it starts at (64 - 40) / 2 = 12.
    const QRectF icon(12, (height() - size) / 2.0, size, size);
    AppIcons::paint(p, icon, AppIcons::checkCircleOutline(),
                    success_ ? donate_pay_admin_screen_detail::kSuccessGreen : donate_pay_admin_screen_detail::kOtherGrey);
}

// ---- DonatePayAdminScreen -------------------------------------------------------------------------

DonatePayAdminScreen::DonatePayAdminScreen(DonatePayAdminProvider* holder, QWidget* parent)
    : QWidget(parent), holder_(holder ? holder : providers().donatePayAdminProvider())
{
    setObjectName(QStringLiteral("DonatePayAdminScreen"));
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* column = new QWidget;
    column->setMaximumWidth(AdminTexts::kColumnMaxWidth);
    outer->addWidget(column);
    auto* v = new QVBoxLayout(column);
    v->setContentsMargins(8, 0, 8, 0);
    v->setSpacing(0);

    chartArea_ = new QStackedWidget;
    chartArea_->setFixedHeight(DonatePayChart::kHeight);
    // refresh() selects these pages by index, so the order of adding matters: 0 blank, 1 chart, 2
    // refresh button.
    chartArea_->addWidget(new QWidget); // blank
    chart_ = new DonatePayChart;
    chartArea_->addWidget(chart_);
    auto* refreshBox = new QWidget;
    auto* refreshLayout = new QVBoxLayout(refreshBox);
    // The callbacks below capture this guarded copy rather than `this`; it turns null when the
    // holder is deleted.
    QPointer<DonatePayAdminProvider> guarded = holder_;
    refreshButton_ = new KitIconButton(AppIcons::refreshRounded(), 32, 56, [guarded] {
        if (guarded)
            spawn(guarded->reloadDonatePayTransactions());
    });
    refreshButton_->setObjectName(QStringLiteral("donatePayRefresh"));
    refreshLayout->addWidget(refreshButton_, 0, Qt::AlignCenter);
    chartArea_->addWidget(refreshBox);
    v->addWidget(chartArea_);
    v->addWidget(AdminTexts::pageTitle(QStringLiteral("Transactions")));
    pageLoad_ = new KitLinearProgress;
    pageLoad_->setFixedHeight(3);
    v->addWidget(pageLoad_);

    body_ = new QStackedWidget;
    QWidget* first = AdminListBody::firstLoadPage(&firstLoad_);
    list_ = new LazyListView(holder_ ? holder_->scrollController() : nullptr);
    list_->setEstimatedItemExtent(70);
    list_->setPadding(QMarginsF(0, 4, 0, 80));
    // The first callback makes a tile for an index, the second refills an existing one and returns
    // false if it could not. Both read the holder's current list, so the index must lie within
    // transactions() at the time of the call.
    list_->setItemBuilder(
        [guarded](int index) -> QWidget* {
            return guarded ? new DonatePayTile(guarded->transactions().at(index)) : nullptr;
        },
        [guarded](QWidget* item, int index) {
            auto* tile = qobject_cast<DonatePayTile*>(item);
            if (!tile || !guarded)
                return false;
            tile->setTransaction(guarded->transactions().at(index));
            return true;
        });
    reloader_ = new DefaultReloadIndicator(list_, [guarded] { return donate_pay_admin_screen_detail::reload(guarded); }, 0);
    // The first-load page has to be page 0, since showsFirstLoad() tests for that index.
    body_->addWidget(first);
    body_->addWidget(reloader_);
    v->addWidget(body_, 1);
    if (holder_)
        connect(holder_, &ChangeNotifier::changed, this, &DonatePayAdminScreen::refresh);
    // The holder may already have transactions from before this page was opened, and no signal
    // would announce them.
    refresh();
}

bool DonatePayAdminScreen::showsFirstLoad() const
{
    return body_->currentIndex() == 0;
}

// Runs at each change of the holder. Without a holder it returns early and leaves the page as it
// is.
void DonatePayAdminScreen::refresh()
{
    if (!holder_)
        return;
    const auto& transactions = holder_->transactions();
    const bool first = AdminListBody::showState(body_, pageLoad_, list_, holder_->isLoading(), int(transactions.size()));
    // The first-load case is tested before the empty one, so the refresh button does not appear
    // while the first page is still on its way.
    if (first)
        chartArea_->setCurrentIndex(0);
    else if (transactions.isEmpty())
        chartArea_->setCurrentIndex(2);
    else
        chartArea_->setCurrentIndex(1);
    // The chart's points are worked out whichever page is shown, so the chart is up to date when
    // it comes to the front.
    QList<DonatePayChart::Point> points;
    for (const auto& day : DonatePayAdminProvider::dailyTotals(transactions))
        points.append({day.day, day.total});
    // Sets the points only when a day or a total differs, so a change that leaves the totals alone
    // does not touch the chart. The sizes are compared first because this form of std::equal reads
    // as many elements from the second list as the first one has.
    if (points.size() != chart_->points().size()
        || !std::equal(points.cbegin(), points.cend(), chart_->points().cbegin(),
                       [](const DonatePayChart::Point& a, const DonatePayChart::Point& b) { return a.day == b.day && a.total == b.total; }))
        chart_->setPoints(points);
}
