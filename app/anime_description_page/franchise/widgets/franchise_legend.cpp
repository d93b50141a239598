/*
 * Builds the chips anew on each setState, lays them out in rows and paints them. What outlives a
 * rebuild is the look of each chip, kept by key in progress_ and fades_, so a chip recreated in
 * the middle of a fade carries on from where it was. Ticks move those values and copy them into
 * the chips, and painting reads only the chips. A click calls back to the owner and changes no
 * state here; the new look arrives with the next setState.
 */
#include "anime_description_page/franchise/widgets/franchise_legend.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <iterator>
#include <utility>

#include "anime_description_page/franchise/widgets/franchise_relation_colors.h"
#include "components/animation/kit_animation.h"
#include "utils/clock.h"
#include "utils/my_theme.h"

namespace franchise_legend_detail {

const QString kLinksLabel = QStringLiteral("доп. связи");

QFont chipFont()
{
    return ThemeTextStyle{QColor(), FranchiseLegend::kFontSize, 400, QStringLiteral("Rubik")}.font();
}

} // namespace franchise_legend_detail

using namespace franchise_legend_detail;

FranchiseLegend::FranchiseLegend(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("franchiseLegend"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    setCursor(Qt::PointingHandCursor);
}

// The ticker's callback holds a raw `this`, so it has to be removed before the widget goes.
FranchiseLegend::~FranchiseLegend()
{
    stopTicker();
}

// Gives the links chip -1, a key apart from the kinds' enum values, so that both sorts share the
// progress and fade tables.
int FranchiseLegend::keyOf(const Chip& chip)
{
    return chip.type ? int(*chip.type) : -1;
}

// May be called with no ticker running: an id of 0 means none, and resetting it lets setState add
// a new one.
void FranchiseLegend::stopTicker()
{
    if (tickerId_ != 0)
        FrameTicker::instance().remove(tickerId_);
    tickerId_ = 0;
}

// Moves each fade to `nowMs` by straight interpolation. A fade from 0 to 1 started at 1000 stands
// at 0.5 at 1075 and ends at 1150. The clamp keeps a tick stamped before the start at `from`, and
// a late one at `to`.
void FranchiseLegend::onTick(qint64 nowMs)
{
    for (auto it = fades_.begin(); it != fades_.end();) {
        const double t = std::clamp(double(nowMs - it->startMs) / double(kToggleMs), 0.0, 1.0);
        progress_[it.key()] = it->from + (it->to - it->from) * t;
        // Erasing returns the next entry, so a finished fade is dropped without breaking the walk;
        // its final value stays in progress_.
        it = t >= 1.0 ? fades_.erase(it) : std::next(it);
    }
    for (Chip& c : chips_)
        c.hiddenProgress = progress_.value(keyOf(c), c.hidden ? 1.0 : 0.0);
    if (fades_.isEmpty())
        stopTicker();
    update();
}

// Collects the kinds into a set first, so duplicates vanish and the fixed list alone decides the
// order. A kind missing from that list would get no chip.
QList<FranchiseRelationType> FranchiseLegend::presentKinds(const FranchiseGraph& graph, bool showLinks)
{
    QSet<FranchiseRelationType> present;
    for (const qint64 id : graph.order) {
        if (const auto r = graph.nodes.value(id).relation)
            present.insert(*r);
    }
    if (showLinks) {
        for (const FranchisePlaneEdge& l : graph.links)
            present.insert(l.type);
    }
    using T = FranchiseRelationType;
    static const QList<T> order{T::sequel,      T::prequel,     T::parentStory, T::fullStory, T::sideStory,
                                T::alternative, T::sameSetting, T::summary,     T::other};
    QList<T> out;
    for (const T t : order) {
        if (present.contains(t))
            out.append(t);
    }
    return out;
}

// Keeps chips and fades in step with the owner's state. Passing no graph leaves the legend empty,
// while the stored progress of earlier chips remains for when they return.
void FranchiseLegend::setState(const FranchiseGraph* graph, const QSet<FranchiseRelationType>& hidden, bool showLinks,
                               std::function<void(FranchiseRelationType)> onToggleType, std::function<void()> onToggleLinks)
{
    onToggleType_ = std::move(onToggleType);
    onToggleLinks_ = std::move(onToggleLinks);
    chips_.clear();
    if (graph) {
        for (const FranchiseRelationType t : presentKinds(*graph, showLinks))
            chips_.append(Chip{t, FranchiseRelation::shownLabel(t), hidden.contains(t), {}});
        // The chip depends on the graph having links and not on showLinks; otherwise hiding the
        // links would remove the chip that brings them back.
        if (!graph->links.isEmpty())
            chips_.append(Chip{std::nullopt, kLinksLabel, !showLinks, {}});
    }
    const qint64 now = Clock::instance().monotonicMs();
    for (Chip& c : chips_) {
        const int key = keyOf(c);
        const double target = c.hidden ? 1.0 : 0.0;
        const auto fade = fades_.constFind(key);
        // Where the chip is already heading: the end of a running fade, or else its resting value.
        // Comparing this with the target keeps a repeated setState from restarting a fade that
        // already goes the right way.
        const double aim = fade != fades_.constEnd() ? fade->to : progress_.value(key, -1.0);
        if (!progress_.contains(key) || !isVisible()) {
            // First seen, or nobody watching: no animation.
            progress_[key] = target;
            fades_.remove(key);
        } else if (aim != target) {
            // Starts from the present look, so a reversal doesn't jump: a chip toggled back at 0.4
            // runs from 0.4 to 0, again over the full kToggleMs.
            fades_[key] = Fade{progress_.value(key), target, now};
        }
        c.hiddenProgress = progress_.value(key);
    }
    // One ticker serves all fades, so it is added only when none runs. The other branch covers
    // fades dropped above because the legend isn't visible.
    if (!fades_.isEmpty() && tickerId_ == 0)
        tickerId_ = FrameTicker::instance().add([this](qint64 nowMs) { onTick(nowMs); });
    else if (fades_.isEmpty())
        stopTicker();
    // The new chips have empty rectangles until this runs, and both painting and hit testing
    // depend on them.
    layoutChips(width(), &chips_);
    updateGeometry();
    update();
}

double FranchiseLegend::chipWidth(const Chip& chip) const
{
    return kSwatchWidth + kSwatchGap + QFontMetricsF(chipFont()).horizontalAdvance(chip.label);
}

// Places chips left to right, writes their rectangles and returns the total height, 0 without
// chips. With three chips 100 wide in a width of 230, the second ends at 214 and fits; the third
// would end at 328, so it starts a row at y = 30 and the height is 52.
double FranchiseLegend::layoutChips(double width, QList<Chip>* chips) const
{
    if (chips->isEmpty())
        return 0;
    double x = 0;
    double y = 0;
    for (Chip& c : *chips) {
        const double w = chipWidth(c);
        // The test on x keeps a chip wider than the whole legend on the row it starts, instead of
        // leaving an empty row above it.
        if (x > 0 && x + w > width) {
            x = 0;
            y += kChipHeight + kRowGap;
        }
        c.rect = QRectF(x, y, w, kChipHeight);
        x += w + kChipGap;
    }
    return y + kChipHeight;
}

int FranchiseLegend::heightForWidth(int width) const
{
    // Lays out a copy, since asking about another width must not move the rectangles in use.
    QList<Chip> copy = chips_;
    return int(std::ceil(layoutChips(width, &copy)));
}

QSize FranchiseLegend::sizeHint() const
{
    return QSize(400, heightForWidth(std::max(1, width())));
}

void FranchiseLegend::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutChips(width(), &chips_);
}

void FranchiseLegend::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const MyTheme& theme = MyTheme::current();
    QFont font = chipFont();
    const QFontMetricsF fm(font);
    for (const Chip& c : chips_) {
        p.setOpacity(c.opacity());
        const double midY = c.rect.center().y();
        const QRectF swatch(c.rect.left(), midY - kSwatchHeight / 2, kSwatchWidth, kSwatchHeight);
        if (c.type) {
            p.fillRect(swatch, franchiseRelationColor(*c.type, theme));
        } else {
            // Three short dashes for the extra links.
            const double dash = kSwatchWidth / 5;
            // The swatch is cut into fifths of 2.8 pixels and the first, third and fifth are
            // filled, so the last dash ends exactly at the swatch's right edge.
            for (int i = 0; i < 3; ++i)
                p.fillRect(QRectF(swatch.left() + i * 2 * dash, swatch.top(), dash, kSwatchHeight), theme.mutedTextColor);
        }
        font.setStrikeOut(c.struckThrough());
        p.setFont(font);
        p.setPen(theme.mutedTextColor);
        // The extra pixel keeps rounding of the measured width from cutting off the end of the
        // label.
        const QRectF text(swatch.right() + kSwatchGap, c.rect.top(), fm.horizontalAdvance(c.label) + 1, c.rect.height());
        p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, c.label);
    }
}

// Answers with a key and not a pointer or index, so a press remembered here still means the same
// chip if setState rebuilds the list before the release. Gaps between chips give nothing.
std::optional<int> FranchiseLegend::chipAt(const QPointF& point) const
{
    for (const Chip& c : chips_)
        if (c.rect.contains(point))
            return keyOf(c);
    return std::nullopt;
}

void FranchiseLegend::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        pressedChip_ = chipAt(event->position());
}

void FranchiseLegend::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // A click toggles the chip it was pressed and released on.
    const std::optional<int> pressed = std::exchange(pressedChip_, std::nullopt);
    if (!pressed || chipAt(event->position()) != pressed)
        return;
    for (const Chip& c : std::as_const(chips_)) {
        if (!c.rect.contains(event->position()))
            continue;
        // Copied first: the toggle rebuilds this legend.
        if (c.type) {
            if (auto toggle = onToggleType_)
                toggle(*c.type);
        } else if (auto toggle = onToggleLinks_) {
            toggle();
        }
        // Leaves at once, because the callback may have replaced chips_ and with it the list this
        // loop walks.
        return;
    }
}
