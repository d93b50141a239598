/*
 * Shows daily episode counts as month grids inside an expansion tile and asks the holder for
 * further months as they are needed. Expansion, page turns and resizes end in refresh(), which
 * picks the months by counting back from today, fills the grids and then lets the pager lay them
 * out. The pager turns drags, swipes and taps into callbacks or day enlargements. The section
 * keeps the page number and does not subscribe to the holder, so newly loaded months appear at the
 * next refresh().
 */
#include "user_profile_page/widgets/activity/user_activity_section.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QWheelEvent>
#include <cmath>

#include "components/fitted_text.h"
#include "components/kit_linear_progress.h"
#include "user_profile_page/providers/profile_provider.h"
#include "user_profile_page/widgets/activity/activity_layout.h"
#include "user_profile_page/widgets/profile_title_widgets.h"
#include "utils/async.h"
#include "utils/clock.h"
#include "utils/formatting.h"
#include "utils/my_theme.h"
#include "utils/size_extensions.h"

namespace user_activity_section_detail {

// The cell outline: a rounded square with slightly bowed edges.
QPainterPath circledRect(qreal z)
{
    // The corner radius is r and k is how far the control point of each edge lies outside the
    // square. A quadratic curve reaches half of that, so with z = 24 the edges bow out by 1 pixel
    // and the drawing slightly exceeds the z by z box.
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

// Blends top onto base and returns an opaque colour: alpha 0 gives the base, alpha 1 gives the
// top. The base's own alpha is ignored.
QColor over(const QColor& base, QColor top, qreal alpha)
{
    top.setAlphaF(alpha);
    const qreal a = top.alphaF();
    return QColor::fromRgbF(top.redF() * a + base.redF() * (1 - a), top.greenF() * a + base.greenF() * (1 - a),
                            top.blueF() * a + base.blueF() * (1 - a), 1);
}

} // namespace user_activity_section_detail

using namespace user_activity_section_detail;

namespace user_activity_section_detail {
// The box the pager stands in: the scaffold's background colour, a little see-through.
class PagerBox : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        // The theme is read at each paint, so a changed theme shows at the next repaint.
        QColor fill = MyTheme::current().backgroundColor;
        fill.setAlphaF(UserActivitySection::kBoxAlpha);
        p.fillRect(rect(), fill);
    }
};
} // namespace user_activity_section_detail

ActivityGrid::ActivityGrid(QWidget* parent) : QWidget(parent), strip_(new KitLinearProgress(this))
{
    strip_->setObjectName(QStringLiteral("ActivityLoadingStrip"));
    strip_->setFixedHeight(kStripHeight);
    // Hidden until setMonth() decides whether there is something to wait for.
    strip_->hide();
}

void ActivityGrid::setMonth(std::optional<UserActivity> month, int year, int monthNum, bool loading, qreal width)
{
    // Another month in this grid: the days grown in the one before are not this month's.
    if (year != year_ || monthNum != monthNum_) {
        enlarged_.clear();
        shownCountSizes_.clear();
        // Showing the same month again skips this, so a refresh or resize does not cut a running
        // enlargement short.
        ++monthGeneration_;
    }
    month_ = std::move(month);
    year_ = year;
    monthNum_ = monthNum;
    loading_ = loading;
    width_ = width;
    const qreal s = ActivityLayout::cellSize(width_);
    const auto m = ActivityLayout::monthLayout(year_, monthNum_);
    // Fillers and days add up to whole weeks. A 31-day month starting on Saturday gives 5 + 31 + 6
    // = 42 cells, so 6 rows; a 28-day February starting on Monday needs only 4.
    const int rows = (m.leadingFillers + m.days + m.trailingFillers + 6) / 7;
    // From the top: 5 for the strip, 16 of gap, 24 for the month's title, 8 of gap, the rows and 4
    // below. dayRect() and paintEvent() repeat these offsets, so all three must change together.
    setFixedSize(int(width_), int(5 + 16 + 24 + 8 + rows * s + 4));
    // The strip runs while the month loads, and always on a placeholder grid; its ends are rounded.
    strip_->setGeometry(0, 0, int(width_), kStripHeight);
    QPainterPath clip;
    // With a strip 5 high the radius is min(12, 2.5) = 2.5, half the height, which makes the ends
    // fully round.
    clip.addRoundedRect(QRectF(strip_->rect()), std::min(kStripRadius, kStripHeight / 2.0), std::min(kStripRadius, kStripHeight / 2.0));
    strip_->setMask(QRegion(clip.toFillPolygon().toPolygon()));
    strip_->setVisible(loading_ || !month_);
    update();
}

QRectF ActivityGrid::dayRect(int day) const
{
    const qreal s = ActivityLayout::cellSize(width_);
    const auto m = ActivityLayout::monthLayout(year_, monthNum_);
    // In a month starting on Wednesday there are 2 fillers, so day 1 has index 2 and day 6 has
    // index 7, the first cell of the second row. The rectangle is the whole cell, larger than the
    // square drawn in it, so a tap beside the square still counts.
    const int index = m.leadingFillers + day - 1;
    return {20 + (index % 7) * s, 5 + 16 + 24 + 8 + (index / 7) * s, s, s};
}

qreal ActivityGrid::enlargement(int day) const
{
    return enlarged_.value(day, 0);
}

void ActivityGrid::mouseReleaseEvent(QMouseEvent* event)
{
    // A release outside the grid, as after a press dragged off it, is no tap.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        tapAt(event->position());
}

bool ActivityGrid::tapAt(QPointF point)
{
    // A placeholder has no counts to show, so its cells do not react.
    if (!month_)
        return false;
    // QRectF::contains() includes the edges, so a point on the border of two cells goes to the day
    // that comes first in the list.
    for (const ActivityDay& d : month_->days) {
        if (!dayRect(d.date).contains(point))
            continue;
        const int day = d.date;
        // The animations and the hold belong to the month shown now; they stop acting once the
        // grid shows another one.
        const quint64 generation = monthGeneration_;
        auto* grow = new QVariantAnimation(this);
        // Starting from the present enlargement lets a second tap continue from the current size
        // instead of jumping back to the small one.
        grow->setStartValue(enlargement(day));
        grow->setEndValue(1.0);
        grow->setDuration(kEnlargeMs);
        connect(grow, &QVariantAnimation::valueChanged, this, [this, day, generation](const QVariant& v) {
            if (generation != monthGeneration_)
                return;
            enlarged_[day] = v.toReal();
            update();
        });
        grow->start(QAbstractAnimation::DeleteWhenStopped);
        QPointer<ActivityGrid> self(this);
        // The hold is counted from the tap, so it includes the 200 ms of growing.
        Clock::instance().schedule(kHoldMs, this, [self, day, generation] {
            // This runs seconds later, when the grid may be gone or may show another month.
            if (!self || generation != self->monthGeneration_)
                return;
            auto* shrink = new QVariantAnimation(self);
            shrink->setStartValue(self->enlargement(day));
            shrink->setEndValue(0.0);
            shrink->setDuration(kEnlargeMs);
            connect(shrink, &QVariantAnimation::valueChanged, self, [self, day, generation](const QVariant& v) {
                if (self && generation == self->monthGeneration_) {
                    self->enlarged_[day] = v.toReal();
                    self->update();
                }
            });
            shrink->start(QAbstractAnimation::DeleteWhenStopped);
        });
        return true;
    }
    return false; // a filler cell lies outside every day's rectangle: nothing happens
}

// Each cell is painted in layers: the outline, the inner square over it, then the count on top.
// Both squares are centred in the cell and grow with the day's enlargement.
void ActivityGrid::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const MyTheme& t = MyTheme::current();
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
        // The count is looked up by position, so the days must stand in date order from the 1st. A
        // day past the end of the list is drawn with a count of 0.
        if (month_ && !filler && day - 1 < month_->days.size())
            count = month_->days[day - 1].episodeCount;
        const qreal v = filler ? 0 : enlargement(day);
        const QPointF cell(20 + (i % 7) * s, 5 + 16 + 24 + 8 + (i / 7) * s);
        // The outline takes 0.6 of the cell at rest and 0.8 when fully enlarged: 24 and 32 pixels
        // in a cell of 40.
        const qreal side = 0.6 * s + 0.2 * s * v;
        const QPointF origin = cell + QPointF((s - side) / 2, (s - side) / 2);
        // The inner call, at alpha 0, only makes subtleColor opaque; weekends then mix in 30% of
        // the text colour.
        const QColor outline = over(over(t.subtleColor, t.bodyTextStyle.color, 0), t.bodyTextStyle.color, weekend ? 0.3 : 0);
        QColor stroke = weekend ? outline : t.subtleColor;
        stroke.setAlphaF(filler ? 0.25 : 1);
        p.save();
        p.translate(origin);
        p.setPen(QPen(stroke, weekend ? 1.8 : 1, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        p.drawPath(circledRect(side));
        p.restore();
        // Fillers and placeholder months end here with just their outline.
        if (filler || !month_)
            continue;
        // In a cell of 40, a day with 4 episodes has an inner square of 12 at rest and 31 when
        // enlarged, one less than the outline. A day without episodes has none at rest.
        const qreal inner = ActivityLayout::innerSide(s, count, v);
        if (inner > 0) {
            p.save();
            p.translate(origin + QPointF((side - inner) / 2, (side - inner) / 2));
            p.setPen(Qt::NoPen);
            // At rest any day with episodes has the full accent colour and its level shows in the
            // size; enlarged, the sizes are equal and the level shows in the colour. The blend is
            // opaque, so a day without episodes grows a square in the background colour.
            p.setBrush(over(t.backgroundColor, t.accentColor, ActivityLayout::fillAlpha(count, v)));
            p.drawPath(circledRect(inner));
            p.restore();
        }
        // The count appears only in the last part of the growth and goes early in the shrinking,
        // while the square has room for it.
        if (v > 0.6) {
            // True from 6 episodes (0.75) up, 5 giving 0.625; on such a strong accent the text
            // takes the background colour and needs no shadow.
            const bool dark = ActivityLayout::displayLevel(count) > 0.7;
            // The count stands in the inner square on one line, its size stepped down until it
            // fits (never below 6); a number still too long at 6 is cut at the square's edges.
            const QRectF box(origin + QPointF((side - inner) / 2, (side - inner) / 2), QSizeF(inner, inner));
            const QString text = QString::number(count);
            const qreal size = FittedText::fit(text, t.bodyTextStyle, inner, 1, kCountMinFontSize).fontSize;
            // Stays recorded after the day has shrunk, until another month is shown.
            shownCountSizes_[day] = size;
            p.setFont(t.bodyTextStyle.withSize(size).font());
            if (!dark) {
                // A soft shadow (blur 2) under the text: the shadow colour spread thinly around it.
                QColor shade = t.shadowColor;
                // The text is drawn seven times at small offsets that lean downwards, and the
                // overlaps add up, so each pass must be faint.
                shade.setAlphaF(shade.alphaF() * 0.35);
                p.setPen(shade);
                for (const QPointF d : {QPointF(-1, 0), QPointF(1, 0), QPointF(0, -1), QPointF(0, 1), QPointF(-kCountShadowBlur / 2, kCountShadowBlur / 2),
                                        QPointF(kCountShadowBlur / 2, kCountShadowBlur / 2), QPointF(0, kCountShadowBlur)})
                    p.drawText(box.translated(d), Qt::AlignCenter, text);
            }
            p.setPen(dark ? t.backgroundColor : t.bodyTextStyle.color);
            p.drawText(box, Qt::AlignCenter, text);
        }
    }
}

// ---- pager -------------------------------------------------------------------------------------

ActivityPager::ActivityPager(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ActivityPager"));
    setAttribute(Qt::WA_AcceptTouchEvents); // a touch drag arrives as the mouse drag below
    // The grids share one row, so a drag moves a single widget.
    row_ = new QWidget(this);
    // Three is the largest page. The grids are reused for every page, with the surplus ones
    // hidden.
    for (int i = 0; i < 3; ++i)
        grids_ << new ActivityGrid(row_);
}

// Call this after setMonth() on the grids, because it reads the heights set there.
void ActivityPager::layoutGrids(int perPage, qreal monthWidth)
{
    perPage_ = perPage;
    int x = 0, h = 0;
    for (int c = 0; c < grids_.size(); ++c) {
        ActivityGrid* g = grids_[c];
        g->setVisible(c < perPage);
        if (c >= perPage)
            continue;
        g->move(x, 0);
        // The width is truncated just as setMonth() does it, which keeps the gaps exact. Three
        // months of 200 stand at 0, 224 and 448, and the row is 672 − 24 = 648 wide.
        x += int(monthWidth) + kSlotGap;
        h = std::max(h, g->height());
    }
    row_->resize(std::max(0, x - kSlotGap), h);
    setFixedHeight(h);
    placeRow();
}

void ActivityPager::placeRow()
{
    // A row wider than the pager gets a negative position and overflows equally on both sides.
    row_->move(int((width() - row_->width()) / 2 + dragDx_), 0);
}

void ActivityPager::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeRow();
    // Only the width counts. The callback leads back to layoutGrids(), which sets the height, so
    // reacting to height changes would feed on itself.
    if (event->size().width() != event->oldSize().width() && onWidthChanged)
        onWidthChanged();
}

void ActivityPager::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    // A settling animation left running would keep overwriting the drag offset.
    if (settle_)
        settle_->stop();
    pressX_ = event->position().x();
    pressed_ = true;
    dragging_ = false;
    dragDx_ = 0;
    event->accept();
}

void ActivityPager::mouseMoveEvent(QMouseEvent* event)
{
    if (!pressed_)
        return;
    qreal dx = event->position().x() - pressX_;
    // Under 8 pixels the press can still become a tap. Once a drag has begun it stays one, even if
    // the pointer returns to its start.
    if (!dragging_ && std::abs(dx) < kDragSlop)
        return;
    dragging_ = true;
    // Page 0 (the newest months) is the rightmost: there is nothing further right to pull in.
    if (page_ == 0 && dx < 0)
        dx /= 3;
    // On page 0 a pull of 90 pixels to the left moves the row by only 30.
    dragDx_ = dx;
    placeRow();
}

void ActivityPager::mouseReleaseEvent(QMouseEvent* event)
{
    if (!pressed_ || event->button() != Qt::LeftButton)
        return;
    pressed_ = false;
    if (!dragging_) {
        // A tap: the day under the pointer enlarges.
        for (ActivityGrid* g : grids_)
            if (g->isVisible() && g->geometry().translated(row_->pos()).contains(event->position().toPoint())) {
                // The tap point is in the pager's coordinates, while dayRect() works in the
                // grid's.
                g->tapAt(g->mapFrom(this, event->position().toPoint()));
                break;
            }
        return;
    }
    dragging_ = false;
    // A turn starts the new page on the side it comes from. With a width of 600 and a travel of
    // 250, above the threshold of 200, the older page starts at 250 − 600 = −350 and slides to 0.
    const qreal travel = dragDx_;
    // Dragging to the right brings the older months in from the left.
    if (travel > width() * kTurnFraction)
        turnTo(page_ + 1, travel - width());
    else if (travel < -width() * kTurnFraction && page_ > 0)
        turnTo(page_ - 1, travel + width());
    else
        settleFrom(travel);
}

void ActivityPager::wheelEvent(QWheelEvent* event)
{
    // A sideways touchpad swipe turns one page once it has travelled a third of the width.
    const int dx = event->pixelDelta().x() != 0 ? event->pixelDelta().x() : event->angleDelta().x() / 2;
    if (dx == 0 || std::abs(event->angleDelta().y()) > std::abs(event->angleDelta().x())) {
        // Mostly vertical scrolling is left to the parent widgets.
        event->ignore();
        return;
    }
    // One swipe arrives as many small events, so the travel is summed; movement the other way
    // takes some of it back.
    wheelTravel_ += dx;
    if (wheelTravel_ > width() * kTurnFraction) {
        wheelTravel_ = 0;
        turnTo(page_ + 1, 0);
    } else if (wheelTravel_ < -width() * kTurnFraction) {
        // Reset on page 0 as well, so swipes towards newer months cannot pile up travel that would
        // have to be undone first.
        wheelTravel_ = 0;
        if (page_ > 0)
            turnTo(page_ - 1, 0);
    }
    event->accept();
}

void ActivityPager::turnTo(int page, qreal fromDx)
{
    page_ = std::max(0, page);
    // The callback refills the grids before the row is moved; the other way round, the old months
    // would slide in as the new page.
    if (onPageChanged)
        onPageChanged(page_);
    settleFrom(fromDx);
}

void ActivityPager::settleFrom(qreal dx)
{
    if (settle_)
        settle_->stop();
    // The row is placed at once, so it is not seen at its old position before the first animation
    // step.
    dragDx_ = dx;
    placeRow();
    // Page turns by touchpad come with an offset of 0 and so end here without a slide.
    if (std::abs(dx) < 0.5) {
        dragDx_ = 0;
        placeRow();
        return;
    }
    auto* a = new QVariantAnimation(this);
    a->setStartValue(dx);
    a->setEndValue(0.0);
    a->setDuration(kSettleMs);
    a->setEasingCurve(QEasingCurve::OutCubic);
    connect(a, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        dragDx_ = v.toReal();
        placeRow();
    });
    settle_ = a;
    a->start(QAbstractAnimation::DeleteWhenStopped);
}

// ---- section ------------------------------------------------------------------------------------

UserActivitySection::UserActivitySection(ProfileProvider* holder, QWidget* parent) : QWidget(parent), holder_(holder)
{
    // The margins are chosen once, from the window's width at construction.
    const bool small = SizeExtensions::isSm(qreal((parent ? parent : this)->window()->width()));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(small ? 0 : 20, 0, small ? 0 : 20, small ? 0 : 60);
    ProfileTileSpec spec;
    spec.icon = AppIcons::material(QStringLiteral("calendar"));
    spec.title = QStringLiteral("Активность");
    spec.headerHeight = 70;
    spec.translucent = true;
    // The tile keeps these callbacks, so they check whether the section still exists.
    QPointer<UserActivitySection> self = this;
    spec.onExpansionChanged = [self](bool expanded) {
        if (self)
            self->onExpansionChanged(expanded);
    };
    // The pager and its grids exist only once the tile has asked for its content.
    spec.content = [self]() -> QWidget* { return self ? self->makeBody() : new QWidget; };
    tile_ = ProfileTitleWidgets::get().expansionTile(spec, this);
    tile_->setObjectName(QStringLiteral("ActivityTile"));
    v->addWidget(tile_);
}

void UserActivitySection::onExpansionChanged(bool expanded)
{
    expanded_ = expanded;
    const qreal w = qreal(window()->width());
    // Months already present or a load under way prevent a new one, so reopening the tile does not
    // load again.
    if (holder_ && !holder_->isActivityLoading && holder_->userActivity.isEmpty())
        spawn(holder_->loadUserActivity(holder_->loadedActivityMonths, ActivityLayout::monthsPerLoad(w)));
    refresh();
}

QWidget* UserActivitySection::makeBody()
{
    // Created without a parent; the caller takes over the returned widget.
    auto* body = new PagerBox;
    body->setObjectName(QStringLiteral("ActivityBody"));
    auto* v = new QVBoxLayout(body);
    v->setContentsMargins(kBoxPadding, 0, kBoxPadding, 0);
    pager_ = new ActivityPager(body);
    QPointer<UserActivitySection> self = this;
    pager_->onPageChanged = [self](int page) {
        if (self)
            self->onPageTurned(page);
    };
    pager_->onWidthChanged = [self] {
        if (self)
            self->refresh();
    };
    // A newly built pager takes up the page the section remembers. setPage() only stores the
    // number, so it starts no load.
    pager_->setPage(page_);
    v->addWidget(pager_);
    refresh();
    return body;
}

QList<ActivityGrid*> UserActivitySection::grids() const
{
    return pager_ ? pager_->grids() : QList<ActivityGrid*>{};
}

void UserActivitySection::onPageTurned(int page)
{
    if (page < 0 || !holder_)
        return;
    page_ = page;
    const qreal w = qreal(window()->width());
    const int perPage = ActivityLayout::monthsPerPage(w);
    // With 3 months per page and 3 loaded, page 1 begins at month 3 and starts a load. During a
    // load nothing more is requested, and months without data show as placeholders.
    if (ActivityLayout::pageStartsLoad(page_, perPage, holder_->loadedActivityMonths, holder_->isActivityLoading))
        spawn(holder_->loadUserActivity(holder_->loadedActivityMonths, ActivityLayout::monthsPerLoad(w)));
    refresh();
}

void UserActivitySection::refresh()
{
    if (!holder_ || !pager_)
        return;
    const qreal w = qreal(window()->width());
    const int perPage = ActivityLayout::monthsPerPage(w);
    // Before its first layout the pager may have no width, so the section's own width less 50
    // stands in, with 220 as the floor.
    const qreal available = std::max<qreal>(pager_->width() > 0 ? pager_->width() : width() - 50, 220);
    // A width of 658 with three months gives (658 − 10 − 48) / 3 = 200 each. Below 180 the month
    // stops shrinking and the row may overflow the pager.
    const qreal m = std::max<qreal>(180, ActivityLayout::monthWidth(available, perPage));
    const QDate today = Clock::instance().now().date();
    const QList<ActivityGrid*> grids = pager_->grids();
    for (int c = 0; c < perPage && c < grids.size(); ++c) {
        const int a = ActivityLayout::monthIndex(page_, c, perPage);
        // addMonths() moves a missing day to the month's end, so counting back from the 31st skips
        // no month.
        const QDate month = today.addMonths(-a);
        std::optional<UserActivity> data;
        // Index 0 of the holder's list is taken as the current month; past its end the grid gets
        // no data and shows a placeholder.
        if (a < holder_->userActivity.size())
            data = holder_->userActivity.at(a);
        grids[c]->setMonth(data, month.year(), month.month(), holder_->isActivityLoading, m);
    }
    pager_->layoutGrids(perPage, m);
    // Months of 4 to 6 rows change the pager's height, so the surrounding layout has to ask the
    // tile for its size again.
    tile_->updateGeometry();
}

void UserActivitySection::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The number of months per page follows the window's width, so it is worked out anew here.
    refresh();
}
