/*
 * Draws a user's status pie, genre radar and score bars, and lays them out to suit the window.
 * Each chart widget reads the shared provider anew on every paint and hands plain numbers and
 * theme colours to a painter, which takes its positions from ChartGeometry. An entrance animation
 * feeds a progress from 0 to 1 into those painters, while a deferred call asks the provider for
 * genres and scores. The window width at construction picks tabs with a pager, a sideways
 * scrolling row or a wrapping grid; only the tabbed layout has a tab controller, which the tab bar
 * and the pager share. A separate placeholder widget imitates these layouts without data.
 */
#include "user_profile_page/widgets/charts/profile_stats_charts.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QMouseEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <QtMath>
#include <algorithm>
#include <functional>

#include "components/icons/app_icons.h"
#include "components/kit_text.h"
#include "components/pager/pager_view.h"
#include "components/pager/tab_controller.h"
#include "components/smooth_scroll/smooth_scroll_area.h"
#include "user_profile_page/providers/profile_provider.h"
#include "user_profile_page/widgets/charts/chart_geometry.h"
#include "utils/async.h"
#include "utils/my_theme.h"
#include "utils/size_extensions.h"
#include "utils/user_anime_state.h"

namespace profile_stats_charts_detail {

QColor withAlpha(QColor c, qreal a)
{
    c.setAlphaF(c.alphaF() * a);
    return c;
}

// Text with its left edge at the anchor when the anchor lies right of `refX`, else moved left by
// 9 per character.
void drawAnchored(QPainter& p, QPointF at, qreal refX, const QString& text)
{
    // The 9 per character stands in for the measured width, so the right edge of a shifted text is
    // approximate: four characters move it 36 to the left.
    const qreal x = at.x() > refX ? at.x() : at.x() - 9 * text.size();
    // drawText takes the baseline, so the ascent is added to make `at` the top of the text.
    p.drawText(QPointF(x, at.y() + p.fontMetrics().ascent()), text);
}

QFont font(qreal size, int weight = 400, const QString& family = QStringLiteral("Rubik"))
{
    ThemeTextStyle s;
    s.size = size;
    s.weight = weight;
    s.family = family;
    return s.font();
}

} // namespace profile_stats_charts_detail

using namespace profile_stats_charts_detail;

// Paints in two rounds, all arcs first and then all labels, so that no arc covers a label. Only
// the arcs follow `progress`; labels, counts and the total in the middle stand at their final
// place from the first frame.
void ChartPainters::paintPie(QPainter& p, QSizeF canvas, const QList<qint64>& counts, qreal progress, const QColor& text)
{
    using namespace ChartGeometry;
    const QPointF c(canvas.width() / 2, canvas.height() / 2);
    const qreal R = pieRadius(canvas);
    p.setRenderHint(QPainter::Antialiasing);
    const QList<UserAnimeState> order{UserAnimeState::completed, UserAnimeState::planToWatch, UserAnimeState::banned};
    QList<QPair<UserAnimeState, qint64>> pairs;
    qint64 total = 0;
    for (int i = 0; i < order.size(); ++i) {
        // `counts` is read in the order completed, planned, banned; entries missing at the end
        // count as 0.
        const qint64 n = i < counts.size() ? counts[i] : 0;
        pairs.append({order[i], n});
        total += n;
    }
    const QList<PieSlice> slices = pieSlices(canvas, pairs);
    // With nothing to show, a plain grey disc takes the ring's place. Both loops below then run
    // over no slices, and the total is still written in the middle.
    if (slices.isEmpty()) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x42, 0x42, 0x42));
        p.drawEllipse(c, R, R);
    }
    const QRectF arc(c.x() - (R - kPieRingWidth / 2), c.y() - (R - kPieRingWidth / 2), 2 * (R - kPieRingWidth / 2),
                     2 * (R - kPieRingWidth / 2));
    for (const PieSlice& s : slices) {
        const QList<QColor> g = stateGradients(s.status);
        QRadialGradient shade(c, R);
        shade.setColorAt(0, g.value(0));
        shade.setColorAt(1, g.value(1));
        // drawArc counts counter-clockwise in 1/16°: a clockwise angle a is −a.
        const int from = int(std::lround(-qRadiansToDegrees(s.start) * 16));
        // The start stays fixed and only the span grows, so the slices open side by side from
        // their own starting edges. A slice of 120° at progress 0.5 spans −60 × 16 = −960.
        const int span = int(std::lround(-qRadiansToDegrees(s.sweep * progress) * 16));
        QColor shadow = ChartGeometry::blend(QColor(0, 0, 0, 138), withAlpha(stateColor(s.status), 0.6));
        // Four wider than the ring, so the shadow shows by 2 on the inner and the outer edge. Flat
        // caps end the stroke at the slice's angle; round ones would reach into the neighbouring
        // slices.
        p.setPen(QPen(shadow, kPieRingWidth + 4, Qt::SolidLine, Qt::FlatCap));
        p.setOpacity(0.35);
        p.drawArc(arc, from, span);
        // The opacity belongs to the painter, not to the pen: left at 0.35 it would fade the ring
        // and the labels too.
        p.setOpacity(1);
        p.setPen(QPen(QBrush(shade), kPieRingWidth, Qt::SolidLine, Qt::FlatCap));
        p.drawArc(arc, from, span);
    }
    for (const PieSlice& s : slices) {
        // Decided by the outer point, the same test drawAnchored makes for the name, so leader,
        // icon and text turn to the same side.
        const bool right = s.outer.x() > c.x();
        QPainterPath leader(s.inner);
        leader.lineTo(s.outer);
        // The leader ends in a level stretch that points away from the centre: the name goes below
        // it, the count and the icon above.
        leader.lineTo(s.outer + QPointF(right ? kPieLabelReach : -kPieLabelReach, 0));
        p.setPen(QPen(stateGradients(s.status).value(1), 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(leader);
        p.setFont(font(14));
        p.setPen(withAlpha(text, 204 / 255.0));
        drawAnchored(p, s.outer + QPointF(1, 3), c.x(), stateString(s.status).toUpper());
        p.setFont(font(16));
        p.setPen(text);
        // The offsets keep the count beside the icon. On the right the icon covers −4 to 14 and
        // the count starts at 18; on the left the icon starts at −16 and the count ends near −20.
        drawAnchored(p, s.outer + QPointF(right ? 18 : -20, -24), c.x(), QString::number(s.count));
        // The status icon, its box's top-left corner at (ox − 4, oy − 25) right of the centre, else
        // at (ox − 16, oy − 25).
        const QPointF icon = s.outer + (right ? kPieIconOffsetRight : kPieIconOffsetLeft);
        AppIcons::paint(p, QRectF(icon, QSizeF(kPieIconSize, kPieIconSize)), AppIcons::userAnimeState(s.status),
                        stateColor(s.status));
    }
    p.setFont(font(20));
    p.setPen(withAlpha(text, 0.8));
    // The reference lies 100 left of the centre, so the anchor is to its right and drawAnchored
    // leaves the text where it is.
    drawAnchored(p, c + QPointF(-25, -20), c.x() - 100, QStringLiteral("Всего"));
    p.setFont(font(20, 700));
    p.setPen(text);
    const QString t = QString::number(total);
    // Centres the number by an estimate of 5 per digit to either side: a total of three digits
    // starts 15 left of the centre.
    drawAnchored(p, c + QPointF(-5 * t.size(), 5), c.x() - 100, t);
}

// Paints labels, axes, guide and then the data shape on top. The number of axes follows the length
// of `genres`, and `progress` moves only the data shape, out from the centre.
void ChartPainters::paintPentagram(QPainter& p, QSizeF canvas, const QList<QPair<QString, double>>& genres,
                                   qreal progress, const QColor& accent, const QColor& label)
{
    using namespace ChartGeometry;
    const int n = int(genres.size());
    const QPointF c(canvas.width() / 2, canvas.height() / 2);
    const qreal R = radarRadius(canvas);
    p.setRenderHint(QPainter::Antialiasing);
    // A brush that fades from alpha `a` at the centre to `b` at half the canvas width, used for
    // both lines and fill.
    auto radial = [&](const QColor& base, qreal a, qreal b) {
        QRadialGradient g(c, canvas.width() / 2);
        g.setColorAt(0, withAlpha(base, a));
        g.setColorAt(1, withAlpha(base, b));
        return QBrush(g);
    };
    // Polar to canvas coordinates around the centre; with y pointing down, growing angles turn
    // clockwise.
    auto along = [&](qreal angle, qreal r) { return c + QPointF(std::cos(angle), std::sin(angle)) * r; };
    p.setFont(font(15, 400, QStringLiteral("Nunito")));
    p.setPen(withAlpha(label, 0.8));
    for (int i = 0; i < n; ++i) {
        const qreal a = radarAngle(i, n);
        const QString name = genres[i].first;
        // Each label moves and turns the painter, so the state is restored after it; otherwise the
        // next label would start from this one's transform.
        p.save();
        if (radarLabelOnRight(i, n)) {
            // The text runs outward, so it starts far enough inside to end near the rim. Its width
            // is estimated: five letters start 4 × 8.2 + 9 = 41.8 inside R.
            p.translate(along(a, R - ((name.size() - 1) * 8.2 + 9)));
            p.rotate(qRadiansToDegrees(a));
        } else {
            // Here the text starts at the rim and runs inward. The extra half turn keeps it from
            // standing upside down, and 1/9 rad, about 6.4°, moves it clockwise off its axis.
            p.translate(along(a + 1.0 / 9, R));
            p.rotate(qRadiansToDegrees(a + M_PI));
        }
        p.drawText(QPointF(0, 0), name);
        p.restore();
    }
    p.setPen(QPen(radial(label, 0.06, 0.15), 1.5, Qt::SolidLine, Qt::RoundCap));
    for (int i = 0; i < n; ++i)
        p.drawLine(c, along(radarAngle(i, n), R));
    p.setPen(QPen(radial(label, 0.12, 0.30), 2));
    p.setBrush(Qt::NoBrush);
    // From six axes on the guide is a circle; with fewer it is a polygon with a corner on each
    // axis.
    if (n >= 6) {
        p.drawEllipse(c, 0.49 * R, 0.49 * R);
    } else if (n > 0) {
        // The path begins at the centre, so its outline also runs along axis 0 out to the first
        // corner. `i % n` then leads the last step back to that corner and closes the polygon.
        QPainterPath guide(c);
        guide.lineTo(along(0, 0.49 * R));
        for (int i = 1; i <= n; ++i)
            guide.lineTo(along(radarAngle(i % n, n), 0.49 * R));
        p.drawPath(guide);
    }
    QList<double> weights;
    for (const auto& g : genres)
        weights << g.second;
    const QList<qreal> radii = radarRadii(weights, R, progress);
    // This also covers an empty `genres`, so `data.first()` below has a point to return. Otherwise
    // there is one radius per genre, in the same order.
    if (radii.isEmpty())
        return;
    QPolygonF data;
    for (int i = 0; i < n; ++i)
        data << along(radarAngle(i, n), radii[i]);
    // drawPolygon closes the shape by itself, but drawPolyline does not: without the repeated
    // first point the outline would miss its last edge.
    data << data.first();
    p.setPen(Qt::NoPen);
    p.setBrush(radial(accent, 0.3, 0.5));
    p.drawPolygon(data);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(withAlpha(accent, 0.55), 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolyline(data);
}

// Paints one row per count, from the top down. The bars grow with `progress` while the numbers
// behind them wait at the final position.
void ChartPainters::paintBars(QPainter& p, QSizeF canvas, const QList<qint64>& counts, qreal progress,
                              const QColor& label, const QColor& highlight, const QColor& axis, const QColor& shadow)
{
    using namespace ChartGeometry;
    const int n = int(counts.size());
    const qreal W = canvas.width();
    p.setRenderHint(QPainter::Antialiasing);
    qint64 largest = 0;
    for (qint64 c : counts)
        largest = std::max(largest, c);
    // The same line is drawn twice, first wider in the shadow colour and then in the axis colour,
    // which leaves a soft border. With ten rows it runs from 45 to 295.
    p.setPen(QPen(withAlpha(shadow, 0.5), 9, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(16, 45), QPointF(16, kBarRowStep * n + 45));
    p.setPen(QPen(axis, 5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(16, 45), QPointF(16, kBarRowStep * n + 45));
    p.setPen(highlight);
    p.setFont(font(32));
    p.drawText(QPointF(0, 32), QStringLiteral("★"));
    for (int i = 0; i < n; ++i) {
        const qreal y = barRowTop(i);
        p.setFont(font(19, 700));
        p.setPen(label);
        // The first count belongs to score 10 and the tenth to score 1, so `counts` must come with
        // the highest score first.
        const QString score = QString::number(10 - i);
        // Shifting by 9 per digit lines up the right edges near x = 14, just before the axis: "10"
        // starts at −4 and "9" at 5. The negative start falls into the margin that paintEvent
        // leaves around the canvas.
        p.drawText(QPointF(-9.0 * score.size() + 14, kBarRowStep * i + 47 + p.fontMetrics().ascent()), score);
        const qreal full = barLength(W, counts[i], largest);
        QPainterPath track;
        // A line of height 1 at the middle of the bar, which covers y + 4 to y + 20. It spans the
        // whole width, so a count of 0 still shows a row.
        track.addRoundedRect(QRectF(QPointF(18, y + 11.5), QPointF(W, y + 12.5)), 0.5, 0.5);
        p.fillPath(track, withAlpha(label, 0.2));
        // The gradient spans the longest possible bar, not this one, so a short bar shows only the
        // colours near the start.
        QLinearGradient g(QPointF(19, y), QPointF(W - 60 + 19, y + 18));
        g.setColorAt(0, barStartColor(highlight, i));
        g.setColorAt(1, barEndColor(i));
        QPainterPath bar;
        const qreal len = full * progress;
        if (len > 0) {
            // The horizontal corner radius shrinks with the bar: at a length of 6 it is 3, so the
            // two rounded ends just meet.
            bar.addRoundedRect(QRectF(QPointF(18, y + 4), QPointF(18 + len, y + 20)), std::min<qreal>(8, len / 2), 8);
            p.fillPath(bar, g);
        }
        p.setFont(font(18));
        p.setPen(withAlpha(label, 0.8));
        // The bar ends at 18 + full, so the number stands 12 behind it. The 60 that barLength
        // holds back leaves the longest bar's number 30 before the canvas edge.
        p.drawText(QPointF(full + 30, y + p.fontMetrics().ascent()), QString::number(counts[i]));
    }
}

// ---- charts -------------------------------------------------------------------------------------

ProfileChart::ProfileChart(Kind kind, ProfileProvider* holder, QWidget* parent)
    : QWidget(parent), kind_(kind), holder_(holder)
{
    // The pie's labels reach out beyond its 300-wide box: the widget leaves them room on both sides.
    setFixedSize(kBox + (kind == Kind::Pie ? 2 * kPieLabelRoom : 0), kind == Kind::Pie ? 310 : kBox);
    // The animation starts with the widget and runs whether or not the data is there. Data that
    // arrives later is drawn at the progress reached by then.
    entrance_.setStartValue(0.0);
    entrance_.setEndValue(1.0);
    entrance_.setDuration(kEntranceMs);
    entrance_.setEasingCurve(QEasingCurve::InOutCubic);
    connect(&entrance_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        progress_ = v.toReal();
        update();
    });
    entrance_.start();
    QPointer<ProfileChart> self(this);
    // The request waits for the event loop, so it is made after the constructors around this one
    // have finished. With `this` as context, the call is dropped if the chart is destroyed first.
    QTimer::singleShot(0, this, [self] {
        // A holder loading anew has replaced this chart's page with its placeholders: the chart
        // the loaded page builds asks instead, so one opening of the page asks once.
        if (!self || !self->holder_ || self->holder_->isLoading)
            return;
        // The pie asks for nothing: it draws from the provider's `profile`.
        if (self->kind_ == Kind::Genres)
            spawn(self->holder_->loadGenresPentagram());
        else if (self->kind_ == Kind::Scores)
            spawn(self->holder_->loadScoreStats());
    });
}

// Guards paintEvent, which dereferences the provider and its optional data without further checks
// once this returns false. A new kind of chart needs its case here as well as there.
bool ProfileChart::showsPlaceholder() const
{
    if (!holder_)
        return true;
    switch (kind_) {
    case Kind::Pie:
        return !holder_->profile;
    case Kind::Genres:
        // An empty genre list counts as no data, whereas an empty score list is drawn as a bare
        // axis.
        return !holder_->genresPentagram || holder_->genresPentagram->isEmpty();
    case Kind::Scores:
        return !holder_->scoreStats;
    }
    return true;
}

void ProfileChart::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const MyTheme& t = MyTheme::current();
    if (showsPlaceholder()) {
        p.setPen(withAlpha(t.secondaryTextStyle.color, 0.5));
        p.setFont(profile_stats_charts_detail::font(120));
        p.drawText(rect(), Qt::AlignCenter, kind_ == Kind::Genres ? QStringLiteral("✦") : QStringLiteral("▮▮▮"));
        return;
    }
    // Ten units stay free on each side. The width comes from kBox and not from the widget, because
    // the pie's widget is wider by the room for its labels.
    const QSizeF canvas(kBox - 20, height() - 20);
    // Centres the box within the widget and then steps in by the margin. For the pie the first
    // part equals kPieLabelRoom; for the others it is 0.
    p.translate((width() - kBox) / 2 + 10, 10);
    switch (kind_) {
    case Kind::Pie: {
        const Profile& pr = *holder_->profile;
        // The order must match the one paintPie expects: completed, planned, banned. A count that
        // is not set is drawn as 0.
        ChartPainters::paintPie(p, canvas, {pr.completed.value_or(0), pr.planned.value_or(0), pr.banned.value_or(0)},
                                progress_, t.foregroundColor);
        break;
    }
    case Kind::Genres: {
        QList<QPair<QString, double>> g;
        for (const GenrePenta& x : *holder_->genresPentagram)
            g.append({x.russianName, x.weight});
        ChartPainters::paintPentagram(p, canvas, g, progress_, t.accentColor, t.titleTextStyle.color);
        break;
    }
    case Kind::Scores: {
        // The provider's order is kept, and paintBars labels the first entry as score 10.
        QList<qint64> counts;
        for (const ScoreStat& s : *holder_->scoreStats)
            counts << s.count;
        ChartPainters::paintBars(p, canvas, counts, progress_, t.titleTextStyle.color, t.starColor, t.cardColor,
                                 t.shadowColor);
        break;
    }
    }
}

namespace profile_stats_charts_detail {

// The three charts (or their placeholders) side by side, each under its heading, `padding` on both
// sides of each column; `stretch` keeps each column's content at its top.
QWidget* headedColumns(const QStringList& headings, const std::function<QWidget*(int, QWidget*)>& body, int padding,
                       bool stretch)
{
    // The row is returned without a parent, so the caller has to place it in a layout, a scroll
    // area or another widget that takes it over.
    auto* row = new QWidget;
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(0);
    for (int i = 0; i < int(headings.size()); ++i) {
        auto* col = new QVBoxLayout;
        col->setContentsMargins(padding, 0, padding, 0);
        col->setSpacing(0);
        col->addWidget(new ChartHeading(headings[i], row));
        col->addWidget(body(i, row));
        if (stretch)
            col->addStretch(1);
        // Joining the row's layout makes the row the parent of the column's widgets, including
        // charts that were created under another parent.
        h->addLayout(col);
    }
    return row;
}

// Large windows: the row scrolls sideways where the main column is narrower than it.
QWidget* sidewaysRow(QWidget* row, QWidget* parent)
{
    auto* area = new SmoothScrollArea(nullptr, Qt::Horizontal, parent);
    area->setObjectName(QStringLiteral("ChartsRow"));
    area->setContent(row);
    // The height is fixed from the size hint, so the row must already hold its columns when it
    // gets here.
    area->setFixedHeight(row->sizeHint().height());
    return area;
}

} // namespace profile_stats_charts_detail

// Chooses one of three layouts from the window's width and builds it once; nothing here rebuilds
// it when the window is resized later.
ProfileStatsCharts::ProfileStatsCharts(ProfileProvider* holder, QWidget* parent) : QWidget(parent), holder_(holder)
{
    const bool small = SizeExtensions::isSm(qreal((parent ? parent : this)->window()->width()));
    const QStringList headings{QStringLiteral("Статусы"), QStringLiteral("Жанры"), QStringLiteral("Оценки")};
    // The charts, the headings and the pages are matched by index, so all of them must keep the
    // order pie, genres, scores.
    charts_ = {new ProfileChart(ProfileChart::Kind::Pie, holder, this),
               new ProfileChart(ProfileChart::Kind::Genres, holder, this),
               new ProfileChart(ProfileChart::Kind::Scores, holder, this)};
    if (small) {
        auto* v = new QVBoxLayout(this);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(0);
        v->addSpacing(32);
        tabs_ = new TabController(3, 0, this);
        auto* bar = new ChartsTabBar(tabs_, headings, this);
        v->addWidget(bar);
        v->addSpacing(30);
        QList<QPointer<QWidget>> pages;
        for (ProfileChart* c : charts_) {
            // The box fills its page while the fixed-size chart sits centred at its top.
            auto* box = new QWidget(this);
            auto* h = new QHBoxLayout(box);
            h->setContentsMargins(0, 0, 0, 0);
            h->addWidget(c, 0, Qt::AlignHCenter | Qt::AlignTop);
            PagerView::setKeepAlive(box, true);
            // The boxes are children of this widget but in none of its layouts, so a visible one
            // would appear at the top left corner until the pager shows it.
            box->hide();
            pages << box;
        }
        // The list is captured by value as guarded pointers: a box that has been deleted yields
        // null, as does a page outside the range.
        pager_ = new PagerView(tabs_->pageController(), 3, [pages](int page) -> QWidget* {
            return page >= 0 && page < pages.size() ? pages[page].data() : nullptr;
        }, this);
        pager_->setObjectName(QStringLiteral("ChartsPager"));
        pager_->setFixedHeight(kSmallTabHeight);
        v->addWidget(pager_);
    } else if (SizeExtensions::isLg(qreal((parent ? parent : this)->window()->width()))) {
        // Large windows: one row that scrolls sideways where the main column is narrower than it.
        auto* v = new QVBoxLayout(this);
        v->setContentsMargins(0, 0, 0, 0);
        // The charts exist already, so the parent offered to the callback is ignored.
        QWidget* row = headedColumns(headings, [this](int i, QWidget*) -> QWidget* { return charts_[i]; }, kRowPadding, true);
        v->addWidget(sidewaysRow(row, this));
    } else {
        // Medium windows wrap the charts into as many columns as fit.
        const qreal windowWidth = qreal((parent ? parent : this)->window()->width());
        // The usable width is capped at 1000 before 20 is taken off on both sides: a window of 900
        // leaves 860, one of 1100 leaves 960.
        const int room = int(std::min<qreal>(windowWidth, 1000)) - 2 * 20;
        int columns = 0;
        int used = 0;
        for (ProfileChart* c : charts_) {
            // Counts charts from the left until the next one no longer fits, with a gap of 32
            // added to each. The first is accepted even if it is too wide, so a narrow window
            // still gets one column.
            if (used + c->width() + 32 > room && columns > 0)
                break;
            used += c->width() + 32;
            ++columns;
        }
        columns = std::max(1, columns);
        auto* grid = new QGridLayout(this);
        grid->setHorizontalSpacing(32);
        for (int i = 0; i < 3; ++i) {
            auto* col = new QVBoxLayout;
            col->setSpacing(0);
            col->addWidget(new ChartHeading(headings[i], this));
            col->addWidget(charts_[i]);
            // With two columns the charts land at (0, 0), (0, 1) and (1, 0).
            grid->addLayout(col, i / columns, i % columns, Qt::AlignHCenter | Qt::AlignTop);
        }
        // The empty column after the last one takes the spare width, which packs the charts to the
        // left.
        grid->setColumnStretch(columns, 1);
    }
}

// ---- heading ------------------------------------------------------------------------------------

ChartHeading::ChartHeading(QString text, QWidget* parent) : QWidget(parent), text_(std::move(text))
{
    setObjectName(QStringLiteral("ChartHeading"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setAccessibleName(text_);
}

namespace profile_stats_charts_detail {
// Measuring and painting both take their font from here, so the size hint fits what is drawn. The
// theme is read on every call, so a changed theme shows at the next paint.
ThemeTextStyle headingStyle()
{
    return MyTheme::current().secondaryTextStyle.withSize(20).withWeight(700);
}
} // namespace profile_stats_charts_detail

QSize ChartHeading::sizeHint() const
{
    const QFontMetricsF m(profile_stats_charts_detail::headingStyle().font());
    // At least as wide as the full bar, so a short heading does not cut it; rounding up keeps
    // fractions of a pixel from being clipped.
    const int w = int(std::ceil(std::max<qreal>(m.horizontalAdvance(text_), kBarMaxWidth)));
    return {w, int(std::ceil(m.height() + kGapAbove + kBarHeight + kGapBelow))};
}

QRectF ChartHeading::barRect() const
{
    const QFontMetricsF m(profile_stats_charts_detail::headingStyle().font());
    // The bar shrinks with a widget narrower than kBarMaxWidth, and sits below the text line by
    // the gap that sizeHint also reserves.
    return {0, m.height() + kGapAbove, std::min<qreal>(kBarMaxWidth, width()), kBarHeight};
}

void ChartHeading::paintEvent(QPaintEvent*)
{
    const ThemeTextStyle style = profile_stats_charts_detail::headingStyle();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setFont(style.font());
    p.setPen(style.color);
    const QFontMetricsF m(style.font());
    p.drawText(QPointF(0, m.ascent()), text_);
    // The bar: top corners rounded by 12 (at most half its height), square bottom corners.
    const QRectF bar = barRect();
    // Vertically the corner is limited to the bar's height and horizontally to half its width, so
    // the two curves cannot cross or start below the bottom edge.
    const qreal r = std::min(kBarRadius, bar.height());
    QPainterPath path;
    path.moveTo(bar.bottomLeft());
    path.lineTo(bar.left(), bar.top() + r);
    path.quadTo(bar.topLeft(), QPointF(bar.left() + std::min(kBarRadius, bar.width() / 2), bar.top()));
    path.lineTo(bar.right() - std::min(kBarRadius, bar.width() / 2), bar.top());
    path.quadTo(bar.topRight(), QPointF(bar.right(), bar.top() + r));
    path.lineTo(bar.bottomRight());
    path.closeSubpath();
    p.fillPath(path, style.color);
}

// Outside the tabbed layout there is no controller, and the first tab is reported.
int ProfileStatsCharts::currentTab() const
{
    return tabs_ ? tabs_->index() : 0;
}

double ProfileStatsCharts::tabPosition() const
{
    return tabs_ ? tabs_->animationValue() : 0;
}

// Does nothing where the charts stand side by side, since there are no tabs to switch.
void ProfileStatsCharts::setCurrentTab(int index)
{
    if (tabs_)
        tabs_->animateTo(index);
}

ChartsTabBar* ProfileStatsCharts::tabBar() const
{
    // Null in the medium and large layouts, which create no tab bar, so callers must check.
    return findChild<ChartsTabBar*>();
}

// ---- tab bar ------------------------------------------------------------------------------------

ChartsTabBar::ChartsTabBar(TabController* tabs, QStringList labels, QWidget* parent)
    : QWidget(parent), tabs_(tabs), labels_(std::move(labels))
{
    setObjectName(QStringLiteral("ChartsTabBar"));
    setFixedHeight(kHeight);
    setCursor(Qt::PointingHandCursor);
    // The indicator follows the pages on every frame (also while they are dragged); a jump of the
    // index made without a move of the pages slides it over 160 ms.
    connect(tabs_, &TabController::animationTick, this, [this] { setIndicatorPage(tabs_->animationValue(), false); });
    connect(tabs_, &TabController::indexChanged, this, [this] {
        update();
        // While the controller is still moving to the new index, its ticks already carry the
        // indicator; a slide started now would compete with them.
        if (!tabs_->indexIsChanging())
            setIndicatorPage(tabs_->index(), true);
    });
    indicatorPage_ = tabs_->animationValue();
}

qreal ChartsTabBar::indicatorLeft() const
{
    return indicatorLeftFor(width(), indicatorPage_);
}

qreal ChartsTabBar::indicatorLeftFor(qreal width, qreal page)
{
    // Centres the indicator in its third, and `page` may lie between two tabs. At width 300 with
    // an indicator of 70, page 1 gives 150 − 35 = 115 and page 0.5 gives 65.
    return width / 3 * (page + 0.5) - kIndicatorWidth / 2;
}

void ChartsTabBar::setIndicatorPage(qreal page, bool animated)
{
    // A slide still running would go on writing `indicatorPage_` and pull the indicator away from
    // the new target.
    if (slide_)
        slide_->stop();
    if (!animated) {
        indicatorPage_ = page;
        update();
        return;
    }
    auto* a = new QVariantAnimation(this);
    // Starting from the current place, even in the middle of an interrupted slide, avoids a jump.
    a->setStartValue(indicatorPage_);
    a->setEndValue(page);
    a->setDuration(kSlideMs);
    a->setEasingCurve(PageController::ease());
    connect(a, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        indicatorPage_ = v.toReal();
        update();
    });
    slide_ = a;
    // The animation deletes itself when it finishes or is stopped, so each slide needs a new
    // object.
    a->start(QAbstractAnimation::DeleteWhenStopped);
}

void ChartsTabBar::mouseReleaseEvent(QMouseEvent* event)
{
    // A release outside the bar cancels the tap, and the width check prevents a division by zero
    // below.
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint()) || width() <= 0)
        return;
    // At width 300 a tap at x = 250 gives 2.5, so tab 2. The clamp catches fractional positions at
    // the very edges.
    const int tab = std::clamp(int(event->position().x() * 3 / width()), 0, 2);
    // The bar moves nothing itself: the controller reports back through the signals connected in
    // the constructor.
    tabs_->animateTo(tab);
}

void ChartsTabBar::paintEvent(QPaintEvent*)
{
    const MyTheme& t = MyTheme::current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setFont(profile_stats_charts_detail::font(20, 700, QStringLiteral("Nunito")));
    const qreal cell = width() / 3.0;
    for (int i = 0; i < labels_.size(); ++i) {
        p.setPen(i == tabs_->index() ? t.accentColor : t.secondaryTextStyle.color);
        // The labels are centred in the space above the indicator, with 12 left between the two.
        p.drawText(QRectF(i * cell, 0, cell, height() - kIndicatorHeight - 12), Qt::AlignCenter, labels_[i]);
    }
    // The indicator: 70 × 5, top corners rounded by 10, at the bottom.
    const QRectF bar(indicatorLeft(), height() - kIndicatorHeight, kIndicatorWidth, kIndicatorHeight);
    QPainterPath path;
    path.moveTo(bar.bottomLeft());
    // The curve is half as high as it is wide: with a radius of 10 it takes the full height of 5.
    path.lineTo(bar.left(), bar.top() + kIndicatorRadius / 2);
    path.quadTo(bar.topLeft(), QPointF(bar.left() + kIndicatorRadius, bar.top()));
    path.lineTo(bar.right() - kIndicatorRadius, bar.top());
    path.quadTo(bar.topRight(), QPointF(bar.right(), bar.top() + kIndicatorRadius / 2));
    path.lineTo(bar.bottomRight());
    path.closeSubpath();
    p.fillPath(path, t.accentColor);
}

// Only repaints: each chart reads the provider again and may change from placeholder to data. It
// neither requests data nor restarts the entrance animation.
void ProfileStatsCharts::refresh()
{
    for (ProfileChart* c : charts_)
        c->update();
}

// ---- skeleton -----------------------------------------------------------------------------------

namespace profile_stats_charts_detail {
// One dimmed placeholder box.
class PlaceholderBox : public QWidget {
public:
    PlaceholderBox(QString glyph, QWidget* parent) : QWidget(parent), glyph_(std::move(glyph)) { setFixedSize(300, 300); }

protected:
    // Uses the same colour, alpha and font size as a chart without data, so the change from one to
    // the other is hardly visible.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setPen(withAlpha(MyTheme::current().secondaryTextStyle.color, 0.5));
        p.setFont(profile_stats_charts_detail::font(120));
        p.drawText(rect(), Qt::AlignCenter, glyph_);
    }

private:
    QString glyph_;
};
} // namespace profile_stats_charts_detail

// Follows the charts' choice of layout by window width, except that medium windows get a single
// row that does not wrap. `tabs_` is set only for small windows, and the indicator methods depend
// on that.
ProfileStatsChartsPlaceholder::ProfileStatsChartsPlaceholder(QWidget* parent) : QWidget(parent)
{
    using profile_stats_charts_detail::PlaceholderBox;
    setObjectName(QStringLiteral("ProfileStatsChartsPlaceholder"));
    const MyTheme& t = MyTheme::current();
    const qreal windowWidth = qreal((parent ? parent : this)->window()->width());
    const QStringList headings{QStringLiteral("Статусы"), QStringLiteral("Жанры"), QStringLiteral("Оценки")};
    const QStringList glyphs{QStringLiteral("◔"), QStringLiteral("✦"), QStringLiteral("▮▮▮")};
    if (SizeExtensions::isSm(windowWidth)) {
        auto* v = new QVBoxLayout(this);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(0);
        v->addSpacing(20);
        // The three tabs, none selected, their taps doing nothing; the indicator is painted under
        // the first.
        tabs_ = new QWidget(this);
        tabs_->setObjectName(QStringLiteral("ChartsTabsPlaceholder"));
        auto* row = new QHBoxLayout(tabs_);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        ThemeTextStyle tabStyle = t.secondaryTextStyle.withSize(20).withWeight(700);
        tabStyle.family = QStringLiteral("Nunito");
        for (const QString& h : headings) {
            auto* tab = new KitText(h, tabStyle, Qt::AlignHCenter, 1, tabs_);
            // Equal stretch aims at three equal cells, which indicatorRect takes for granted when
            // it looks for the middle of the first.
            row->addWidget(tab, 1);
        }
        tabs_->setFixedHeight(ChartsTabBar::kHeight);
        v->addWidget(tabs_);
        v->addSpacing(30);
        auto* area = new QWidget(this);
        area->setFixedHeight(kSmallAreaHeight);
        auto* a = new QHBoxLayout(area);
        a->setContentsMargins(0, 0, 0, 0);
        // Only the first tab's box is needed, as the tabs here cannot be switched.
        a->addWidget(new PlaceholderBox(glyphs[0], area), 0, Qt::AlignHCenter | Qt::AlignTop);
        v->addWidget(area);
        return;
    }
    auto* box = new QHBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    const bool large = SizeExtensions::isLg(windowWidth);
    // Capturing `glyphs` by reference works because headedColumns calls the function before it
    // returns and does not keep it.
    QWidget* row = headedColumns(
        headings, [&glyphs](int i, QWidget* in) -> QWidget* { return new PlaceholderBox(glyphs[i], in); },
        large ? ProfileStatsCharts::kRowPadding : 10, false);
    if (large) {
        // Laid out as the charts: one row, scrolling sideways where the column is narrower.
        box->addWidget(sidewaysRow(row, this));
    } else {
        row->setParent(this);
        box->addWidget(row);
        box->addStretch(1);
    }
}

QRectF ProfileStatsChartsPlaceholder::indicatorRect() const
{
    if (!tabs_)
        return {};
    const QRect tabs = tabs_->geometry();
    // A sixth of the width is the middle of the first third: 50 for tabs 300 wide. QRect::bottom()
    // is the last row inside the rectangle, so 1 is added to reach the real lower edge.
    return {tabs.left() + tabs.width() / 6.0 - kIndicatorWidth / 2, tabs.bottom() + 1 - kIndicatorHeight, kIndicatorWidth,
            kIndicatorHeight};
}

// Paints the indicator on this widget itself, beneath the tab labels, which are child widgets;
// without tabs there is nothing to draw.
void ProfileStatsChartsPlaceholder::paintEvent(QPaintEvent*)
{
    if (!tabs_)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF bar = indicatorRect();
    QPainterPath path;
    // The rounded shape is drawn too tall on purpose, and the clip to `bar` cuts off its lower
    // corners: the top stays rounded and the bottom square.
    path.addRoundedRect(bar.adjusted(0, 0, 0, ChartsTabBar::kIndicatorRadius), ChartsTabBar::kIndicatorRadius / 2,
                        ChartsTabBar::kIndicatorRadius / 2);
    p.setClipRect(bar);
    p.fillPath(path, MyTheme::current().secondaryTextStyle.color);
}
