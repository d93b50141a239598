#include "user_profile_page/widgets/activity/user_activity_section.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "user_profile_page/providers/profile_provider.h"
#include "user_profile_page/widgets/activity/activity_layout.h"
#include "utils/async.h"
#include "utils/clock.h"
#include "utils/formatting.h"
#include "utils/my_theme.h"

namespace user_activity_section_detail {

// The cell outline: a rounded square with slightly bowed edges.
QPainterPath circledRect(qreal z)
{
    const qreal r = z >= 10 ? z / 6 : z / 4, k = z / 12;
    QPainterPath p(QPointF(r, 0));
    p.quadTo(z / 2, -k, z - r, 0);
    p.quadTo(z - r / 4, r / 4, z, r);
    p.quadTo(z + k, z / 2, z, z - r);
    p.quadTo(z - r / 4, z - r / 4, z - r, z);
    p.quadTo(z / 2, z + k, r, z);
    p.quadTo(r / 4, z - r / 4, 0, z - r);
    p.quadTo(-k, z / 2, 0, r);
    p.quadTo(r / 4, r / 4, r, 0);
    return p;
}

QColor over(const QColor& base, QColor top, qreal alpha)
{
    top.setAlphaF(alpha);
    const qreal a = top.alphaF();
    return QColor::fromRgbF(top.redF() * a + base.redF() * (1 - a), top.greenF() * a + base.greenF() * (1 - a),
                            top.blueF() * a + base.blueF() * (1 - a), 1);
}

} // namespace user_activity_section_detail

using namespace user_activity_section_detail;

ActivityGrid::ActivityGrid(QWidget* parent) : QWidget(parent) {}

void ActivityGrid::setMonth(std::optional<UserActivity> month, int year, int monthNum, bool loading, qreal width)
{
    month_ = std::move(month);
    year_ = year;
    monthNum_ = monthNum;
    loading_ = loading;
    width_ = width;
    const qreal s = ActivityLayout::cellSize(width_);
    const auto m = ActivityLayout::monthLayout(year_, monthNum_);
    const int rows = (m.leadingFillers + m.days + m.trailingFillers + 6) / 7;
    setFixedSize(int(width_), int(5 + 16 + 24 + 8 + rows * s + 4));
    update();
}

QRectF ActivityGrid::dayRect(int day) const
{
    const qreal s = ActivityLayout::cellSize(width_);
    const auto m = ActivityLayout::monthLayout(year_, monthNum_);
    const int index = m.leadingFillers + day - 1;
    return {20 + (index % 7) * s, 5 + 16 + 24 + 8 + (index / 7) * s, s, s};
}

qreal ActivityGrid::enlargement(int day) const
{
    return enlarged_.value(day, 0);
}

void ActivityGrid::mouseReleaseEvent(QMouseEvent* event)
{
    if (!month_)
        return;
    for (const ActivityDay& d : month_->days) {
        if (!dayRect(d.date).contains(event->position()))
            continue;
        const int day = d.date;
        auto* grow = new QVariantAnimation(this);
        grow->setStartValue(enlargement(day));
        grow->setEndValue(1.0);
        grow->setDuration(kEnlargeMs);
        connect(grow, &QVariantAnimation::valueChanged, this, [this, day](const QVariant& v) {
            enlarged_[day] = v.toReal();
            update();
        });
        grow->start(QAbstractAnimation::DeleteWhenStopped);
        QPointer<ActivityGrid> self(this);
        Clock::instance().schedule(kHoldMs, this, [self, day] {
            if (!self)
                return;
            auto* shrink = new QVariantAnimation(self);
            shrink->setStartValue(self->enlargement(day));
            shrink->setEndValue(0.0);
            shrink->setDuration(kEnlargeMs);
            connect(shrink, &QVariantAnimation::valueChanged, self, [self, day](const QVariant& v) {
                if (self) {
                    self->enlarged_[day] = v.toReal();
                    self->update();
                }
            });
            shrink->start(QAbstractAnimation::DeleteWhenStopped);
        });
        return; // a filler cell lies outside every day's rectangle: nothing happens
    }
}

void ActivityGrid::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const MyTheme& t = MyTheme::current();
    if (loading_ || !month_)
        p.fillRect(QRectF(0, 0, width() * 0.4, 5), t.accentColor);
    p.setFont(t.bodyTextStyle.font());
    p.setPen(t.bodyTextStyle.color);
    p.drawText(QRectF(20, 21, width() - 40, 24), Qt::AlignLeft | Qt::AlignVCenter, Months::getMonthName(monthNum_));
    p.drawText(QRectF(20, 21, width() - 40, 24), Qt::AlignRight | Qt::AlignVCenter, QString::number(year_));
    const qreal s = ActivityLayout::cellSize(width_);
    const auto m = ActivityLayout::monthLayout(year_, monthNum_);
    const int total = m.leadingFillers + m.days + m.trailingFillers;
    for (int i = 0; i < total; ++i) {
        const bool filler = i < m.leadingFillers || i >= m.leadingFillers + m.days;
        const int day = i - m.leadingFillers + 1;
        const int weekday = i % 7 + 1;
        const bool weekend = !filler && weekday >= 6;
        qint64 count = 0;
        if (month_ && !filler && day - 1 < month_->days.size())
            count = month_->days[day - 1].episodeCount;
        const qreal v = filler ? 0 : enlargement(day);
        const QPointF cell(20 + (i % 7) * s, 5 + 16 + 24 + 8 + (i / 7) * s);
        const qreal side = 0.6 * s + 0.2 * s * v;
        const QPointF origin = cell + QPointF((s - side) / 2, (s - side) / 2);
        const QColor outline = over(over(t.subtleColor, t.bodyTextStyle.color, 0), t.bodyTextStyle.color, weekend ? 0.3 : 0);
        QColor stroke = weekend ? outline : t.subtleColor;
        stroke.setAlphaF(filler ? 0.25 : 1);
        p.save();
        p.translate(origin);
        p.setPen(QPen(stroke, weekend ? 1.8 : 1, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        p.drawPath(circledRect(side));
        p.restore();
        if (filler || !month_)
            continue;
        const qreal inner = ActivityLayout::innerSide(s, count, v);
        if (inner > 0) {
            p.save();
            p.translate(origin + QPointF((side - inner) / 2, (side - inner) / 2));
            p.setPen(Qt::NoPen);
            p.setBrush(over(t.backgroundColor, t.accentColor, ActivityLayout::fillAlpha(count, v)));
            p.drawPath(circledRect(inner));
            p.restore();
        }
        if (v > 0.6) {
            const bool dark = ActivityLayout::displayLevel(count) > 0.7;
            p.setPen(dark ? t.backgroundColor : t.bodyTextStyle.color);
            p.drawText(QRectF(origin, QSizeF(side, side)), Qt::AlignCenter, QString::number(count));
        }
    }
}

// ---- section ------------------------------------------------------------------------------------

UserActivitySection::UserActivitySection(ProfileProvider* holder, QWidget* parent) : QWidget(parent), holder_(holder)
{
    const MyTheme& t = MyTheme::current();
    auto* v = new QVBoxLayout(this);
    auto* header = new QToolButton(this);
    header->setObjectName(QStringLiteral("ActivityHeader"));
    header->setText(QStringLiteral("Активность"));
    header->setFont(t.titleTextStyle.withSize(18).withWeight(700).font());
    header->setMinimumHeight(70);
    header->setAutoRaise(true);
    header->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(header, &QToolButton::clicked, this, &UserActivitySection::toggle);
    v->addWidget(header);
    body_ = new QWidget(this);
    auto* row = new QHBoxLayout(body_);
    older_ = new QToolButton(body_);
    older_->setText(QStringLiteral("‹"));
    connect(older_, &QToolButton::clicked, this, [this] { setPage(page_ + 1); });
    row->addWidget(older_);
    for (int i = 0; i < 3; ++i) {
        auto* g = new ActivityGrid(body_);
        grids_ << g;
        row->addWidget(g, 0, Qt::AlignTop);
    }
    newer_ = new QToolButton(body_);
    newer_->setText(QStringLiteral("›"));
    connect(newer_, &QToolButton::clicked, this, [this] { setPage(page_ - 1); });
    row->addWidget(newer_);
    row->addStretch(1);
    v->addWidget(body_);
    body_->hide();
}

void UserActivitySection::toggle()
{
    expanded_ = !expanded_;
    body_->setVisible(expanded_);
    const qreal w = qreal(window()->width());
    if (holder_ && !holder_->isActivityLoading && holder_->userActivity.isEmpty())
        spawn(holder_->loadUserActivity(holder_->loadedActivityMonths, ActivityLayout::monthsPerLoad(w)));
    refresh();
}

void UserActivitySection::setPage(int page)
{
    if (page < 0 || !holder_)
        return;
    page_ = page;
    const qreal w = qreal(window()->width());
    const int perPage = ActivityLayout::monthsPerPage(w);
    if (ActivityLayout::pageStartsLoad(page_, perPage, holder_->loadedActivityMonths, holder_->isActivityLoading))
        spawn(holder_->loadUserActivity(holder_->loadedActivityMonths, ActivityLayout::monthsPerLoad(w)));
    refresh();
}

void UserActivitySection::refresh()
{
    if (!holder_ || !expanded_)
        return;
    const qreal w = qreal(window()->width());
    const int perPage = ActivityLayout::monthsPerPage(w);
    const qreal m = std::max<qreal>(200, ActivityLayout::monthWidth(std::min<qreal>(width(), 1400) - 80, perPage));
    const QDate today = Clock::instance().now().date();
    for (int c = 0; c < grids_.size(); ++c) {
        ActivityGrid* g = grids_[c];
        g->setVisible(c < perPage);
        if (c >= perPage)
            continue;
        const int a = ActivityLayout::monthIndex(page_, c, perPage);
        const QDate month = today.addMonths(-a);
        std::optional<UserActivity> data;
        if (a < holder_->userActivity.size())
            data = holder_->userActivity.at(a);
        g->setMonth(data, month.year(), month.month(), holder_->isActivityLoading, m);
    }
    newer_->setEnabled(page_ > 0);
}
