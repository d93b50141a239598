/*
 * Keeps widgets just for the rows in or near the viewport and places them by the scroll position.
 * Setters change a parameter, drop whatever it makes outdated and call relayout; layoutContent
 * then picks the rows, obtains and measures their widgets, and places them. Widgets that leave the
 * range go through release into a pool, from which obtain reuses them when a rebinder accepts
 * them. Widgets are kept by item index but extents by row, and the two differ in a grid.
 */
#include "components/smooth_scroll/lazy_list_view.h"

#include <cmath>

// Extents of the rows along the axis: measured ones are summed in Fenwick trees, the others count
// as the estimate, so offsets and row lookups stay O(log n) for any number of rows.
struct LazyListView::Extents {
    std::vector<double> known;   // -1 when not measured
    std::vector<double> sumTree; // Fenwick tree of measured extents
    std::vector<int> countTree;  // Fenwick tree of measured rows
    // Totals over the measured rows; their quotient is the mean that rowOffset uses for unmeasured
    // rows.
    double knownSum = 0;
    int knownCount = 0;

    void resize(int n)
    {
        if (int(known.size()) == n)
            return;
        // Measurements of rows that still exist are entered again through set, because the trees
        // are rebuilt for the new size. The old values are moved out first, since set reads and
        // writes `known`.
        std::vector<double> old = std::move(known);
        known.assign(size_t(n), -1.0);
        sumTree.assign(size_t(n) + 1, 0.0);
        countTree.assign(size_t(n) + 1, 0);
        knownSum = 0;
        knownCount = 0;
        for (int i = 0; i < n && i < int(old.size()); ++i)
            if (old[size_t(i)] >= 0)
                set(i, old[size_t(i)]);
    }
    void clear()
    {
        const int n = int(known.size());
        // Emptied first, so that resize neither returns early on an equal size nor finds old
        // values to carry over.
        known.clear();
        resize(n);
    }
    // Adds to every tree node that covers row `i`; the tree counts from 1. With 8 rows, row 2
    // updates nodes 3, 4 and 8.
    void add(int i, double dv, int dc)
    {
        for (int k = i + 1; k < int(sumTree.size()); k += k & -k) {
            sumTree[size_t(k)] += dv;
            countTree[size_t(k)] += dc;
        }
    }
    void set(int i, double extent)
    {
        double& slot = known[size_t(i)];
        if (slot == extent)
            return;
        // A row measured before changes the sum by the difference alone; a new one also raises the
        // count.
        if (slot >= 0) {
            add(i, extent - slot, 0);
            knownSum += extent - slot;
        } else {
            add(i, extent, 1);
            knownSum += extent;
            ++knownCount;
        }
        slot = extent;
    }
    void forget(int i)
    {
        double& slot = known[size_t(i)];
        if (slot < 0)
            return;
        add(i, -slot, -1);
        knownSum -= slot;
        --knownCount;
        slot = -1;
    }
    // Sum and count of measured rows before `i`.
    std::pair<double, int> prefix(int i) const
    {
        double s = 0;
        int c = 0;
        // Walks down by dropping the lowest set bit: for `i` = 6 it adds node 6 (rows 4 and 5) and
        // node 4 (rows 0 to 3). `i` may equal the row count, which gives the totals.
        for (int k = std::min(i, int(known.size())); k > 0; k -= k & -k) {
            s += sumTree[size_t(k)];
            c += countTree[size_t(k)];
        }
        return {s, c};
    }
};

LazyListView::LazyListView(ScrollController* controller, Qt::Orientation axis, QWidget* parent)
    : ScrollViewBase(controller, axis, parent), extents_(std::make_unique<Extents>())
{
}

LazyListView::~LazyListView()
{
    // Undoes the registrations that obtain made for the items still built.
    auto* autoController = qobject_cast<SmoothAutoScrollController*>(controller());
    if (autoController)
        for (const auto& [i, w] : built_)
            autoController->unregisterItem(i, w);
}

void LazyListView::setItemBuilder(Builder builder, Rebinder rebinder)
{
    builder_ = std::move(builder);
    rebinder_ = std::move(rebinder);
    resetItems();
}

void LazyListView::setItemCount(int count)
{
    count = std::max(0, count);
    if (count == count_)
        return;
    count_ = count;
    // Indexes are collected first because release erases from `built_`, which must not happen
    // while iterating over it.
    std::vector<int> gone;
    for (const auto& [i, w] : built_)
        if (i >= count_)
            gone.push_back(i);
    for (int i : gone)
        release(i);
    relayout();
}

void LazyListView::setItemExtent(std::optional<double> extent)
{
    fixedExtent_ = extent;
    extents_->clear();
    relayout();
}

void LazyListView::setEstimatedItemExtent(double extent)
{
    // With an estimate of 0 and nothing measured, unspaced rows would all share one offset and
    // rowAt could not tell them apart.
    estimatedExtent_ = std::max(1.0, extent);
    relayout();
}

void LazyListView::setSpacing(double spacing)
{
    spacing_ = std::max(0.0, spacing);
    relayout();
}

void LazyListView::setPadding(const QMarginsF& padding)
{
    padding_ = padding;
    // No cross extent is negative, so the next layout sees a change and drops the measurements,
    // unless the extent is fixed.
    lastCross_ = -1;
    relayout();
}

void LazyListView::setCacheExtent(double extent)
{
    cacheExtent_ = std::max(0.0, extent);
    relayout();
}

void LazyListView::setGrid(std::optional<Grid> grid)
{
    grid_ = grid;
    resetItems();
}

void LazyListView::setHeader(QWidget* header)
{
    // Passing the current header again keeps it; a different one, or null, deletes the old.
    if (header_ && header_ != header)
        header_->deleteLater();
    header_ = header;
    if (header) {
        header->setParent(viewport());
        watchForDrags(header);
        header->show();
    }
    relayout();
}

void LazyListView::setFooter(QWidget* footer)
{
    if (footer_ && footer_ != footer)
        footer_->deleteLater();
    footer_ = footer;
    if (footer) {
        footer->setParent(viewport());
        watchForDrags(footer);
        footer->show();
    }
    relayout();
}

void LazyListView::setPinnedHeader(QWidget* header, double minExtent, double maxExtent)
{
    if (pinned_ && pinned_ != header)
        pinned_->deleteLater();
    pinned_ = header;
    pinnedMin_ = std::max(0.0, minExtent);
    // Keeps the maximum at or above the minimum, as std::clamp in layoutContent requires.
    pinnedMax_ = std::max(pinnedMin_, maxExtent);
    if (header) {
        header->setParent(viewport());
        watchForDrags(header);
        header->show();
    } else {
        pinnedMin_ = pinnedMax_ = 0;
    }
    relayout();
}

void LazyListView::setHeaderPinned(bool pinned)
{
    headerPinned_ = pinned;
    relayout();
}

void LazyListView::refreshItems()
{
    // A copy of the indexes, since refreshItem may release items and so change `built_`.
    std::vector<int> indexes = builtIndexes();
    for (int i : indexes)
        refreshItem(i);
}

void LazyListView::refreshItem(int index)
{
    auto it = built_.find(index);
    if (it == built_.end())
        return;
    QWidget* w = it->second;
    const int row = grid_ ? index / std::max(1, columns_) : index;
    // A widget the rebinder accepts stays in place and just loses its measurement. Otherwise it is
    // released, and the next layout obtains one for the index if the row is still in range.
    if (w && rebinder_ && rebinder_(w, index)) {
        if (!fixedExtent_ && !grid_ && row < int(extents_->known.size()))
            extents_->forget(row);
    } else {
        release(index);
        if (!fixedExtent_ && !grid_ && row < int(extents_->known.size()))
            extents_->forget(row);
    }
    relayout();
}

void LazyListView::resetItems()
{
    std::vector<int> indexes = builtIndexes();
    for (int i : indexes)
        release(i);
    // Emptied after the releases above, because release may have just put widgets into the pool
    // that were made for the old builder.
    for (auto& w : pool_)
        if (w)
            w->deleteLater();
    pool_.clear();
    extents_->clear();
    relayout();
}

QWidget* LazyListView::builtItem(int index) const
{
    auto it = built_.find(index);
    return it == built_.end() ? nullptr : it->second.data();
}

std::vector<int> LazyListView::builtIndexes() const
{
    std::vector<int> out;
    out.reserve(built_.size());
    for (const auto& [i, w] : built_)
        out.push_back(i);
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<int> LazyListView::visibleIndexes() const
{
    std::vector<int> out;
    const QRect area = viewport()->rect();
    // Items built for the cache extent lie outside the viewport and are left out here.
    for (const auto& [i, w] : built_)
        if (w && w->isVisible() && w->geometry().intersects(area))
            out.push_back(i);
    std::sort(out.begin(), out.end());
    return out;
}

int LazyListView::columns() const
{
    return grid_ ? std::max(1, columns_) : 1;
}

int LazyListView::rowCount() const
{
    const int c = columns();
    // Rounds up so that a partly filled last row counts: 10 items in 3 columns give (10 + 2) / 3 =
    // 4 rows.
    return (count_ + c - 1) / c;
}

double LazyListView::itemsStart() const
{
    const double padStart = axis() == Qt::Vertical ? padding_.top() : padding_.left();
    // Uses the pinned header's full height, not its current one, so the items' offsets do not
    // shift while it shrinks.
    return padStart + pinnedMax_ + headerExtent_;
}

double LazyListView::rowOffset(int row) const
{
    const double mainSpacing = grid_ ? grid_->mainAxisSpacing : spacing_;
    if (grid_)
        return row * (gridRowExtent_ + mainSpacing);
    if (fixedExtent_)
        return row * (*fixedExtent_ + mainSpacing);
    // Measured rows count exactly, the others as the mean. Row 5 with three rows measured, all
    // before it and 120 in total, and a spacing of 8 starts at 120 + 2 × 40 + 5 × 8 = 240. A row
    // equal to the row count is valid and gives the end, including one spacing after the last row.
    const auto [sum, known] = extents_->prefix(row);
    const double estimate = extents_->knownCount > 0 ? extents_->knownSum / extents_->knownCount : estimatedExtent_;
    return sum + double(row - known) * estimate + row * mainSpacing;
}

// Binary search for the last row that starts at or before the offset. A position in the spacing
// after a row yields that row, one before the items yields 0 and one past the end yields the last
// row.
int LazyListView::rowAt(double offsetInItems) const
{
    const int rows = rowCount();
    if (rows == 0 || offsetInItems <= 0)
        return 0;
    int lo = 0, hi = rows - 1;
    while (lo < hi) {
        // Rounded up, or the search would stop advancing when `lo` and `hi` are neighbours.
        const int mid = (lo + hi + 1) / 2;
        if (rowOffset(mid) <= offsetInItems)
            lo = mid;
        else
            hi = mid - 1;
    }
    return lo;
}

double LazyListView::itemOffset(int index) const
{
    return itemsStart() + rowOffset(grid_ ? index / columns() : index);
}

// Along a vertical axis a widget whose height depends on its width is asked for the height at the
// given cross extent; otherwise the size hint decides.
double LazyListView::measure(QWidget* w, double crossExtent) const
{
    if (!w)
        return 0;
    if (axis() == Qt::Vertical) {
        if (w->hasHeightForWidth())
            return std::max(0, w->heightForWidth(int(crossExtent)));
        return std::max(0, w->sizeHint().height());
    }
    return std::max(0, w->sizeHint().width());
}

double LazyListView::partExtent(QWidget* w, double crossExtent) const
{
    return w ? measure(w, crossExtent) : 0.0;
}

// Tries the widget already built for the index, then pooled ones, then the builder. Pooled widgets
// the rebinder refuses are deleted on the way. The result is null when there is no builder or it
// returns null, so callers must check.
QWidget* LazyListView::obtain(int index)
{
    if (auto it = built_.find(index); it != built_.end() && it->second)
        return it->second;
    QWidget* w = nullptr;
    while (!pool_.empty() && !w) {
        QPointer<QWidget> candidate = pool_.back();
        pool_.pop_back();
        if (!candidate)
            continue;
        if (rebinder_ && rebinder_(candidate, index))
            w = candidate;
        else
            candidate->deleteLater();
    }
    if (!w) {
        if (!builder_)
            return nullptr;
        w = builder_(index);
        if (!w)
            return nullptr;
        ++created_;
        w->setParent(viewport());
        watchForDrags(w);
    }
    built_[index] = w;
    w->show();
    if (auto* autoController = qobject_cast<SmoothAutoScrollController*>(controller()))
        autoController->registerItem(index, w);
    return w;
}

void LazyListView::release(int index)
{
    auto it = built_.find(index);
    if (it == built_.end())
        return;
    // Copied before the erase, which destroys the map's own pointer; it is null if the widget was
    // deleted elsewhere.
    QPointer<QWidget> w = it->second;
    built_.erase(it);
    if (auto* autoController = qobject_cast<SmoothAutoScrollController*>(controller()))
        autoController->unregisterItem(index, w);
    if (!w)
        return;
    w->hide();
    // Pooling needs a rebinder, as nothing else can turn a widget over to another index. The cap
    // limits how many hidden widgets are held.
    if (rebinder_ && pool_.size() < 64)
        pool_.push_back(w);
    else
        w->deleteLater();
}

// Rounds both edges instead of the size, so neighbours without spacing meet exactly: a start of
// 10.4 and an extent of 20.3 cover 10 to 31, and the next item, starting at 30.7, also begins at
// 31.
void LazyListView::placeItem(QWidget* w, double mainStart, double crossStart, double mainExtent, double crossExtent)
{
    const int m0 = int(std::lround(mainStart));
    const int m1 = int(std::lround(mainStart + mainExtent));
    const int c0 = int(std::lround(crossStart));
    const int c1 = int(std::lround(crossStart + crossExtent));
    const QRect r = axis() == Qt::Vertical ? QRect(c0, m0, c1 - c0, m1 - m0) : QRect(m0, c0, m1 - m0, c1 - c0);
    if (w->geometry() != r)
        w->setGeometry(r);
}

// One layout pass: derive the geometry, build and measure the rows in range, correct the scroll
// position if measuring moved the top row, then place everything. The order matters, since
// rowCount needs `columns_`, itemsStart needs `headerExtent_` and rowOffset needs the extents
// sized to the rows.
void LazyListView::layoutContent()
{
    ScrollPosition* pos = position();
    if (!pos)
        return;
    const bool vertical = axis() == Qt::Vertical;
    const double padStart = vertical ? padding_.top() : padding_.left();
    const double padEnd = vertical ? padding_.bottom() : padding_.right();
    const double crossStart = vertical ? padding_.left() : padding_.top();
    const double cross = std::max(0.0, crossExtent() - (vertical ? padding_.left() + padding_.right()
                                                                   : padding_.top() + padding_.bottom()));
    if (cross != lastCross_) {
        lastCross_ = cross;
        if (!fixedExtent_)
            extents_->clear(); // widths changed: measurements no longer hold
    }
    if (grid_) {
        const double spacing = grid_->crossAxisSpacing;
        // Without a set count, takes the fewest columns that keep cells within the maximum: a
        // cross extent of 500, a maximum of 200 and a spacing of 10 give ceil(500 / 210) = 3
        // columns of (500 - 20) / 3 = 160.
        columns_ = grid_->columnCount > 0 ? grid_->columnCount
                                          : std::max(1, int(std::ceil(cross / (grid_->maxCrossAxisExtent + spacing))));
        cellCross_ = std::max(0.0, (cross - spacing * (columns_ - 1)) / columns_);
        gridRowExtent_ = grid_->mainAxisExtent > 0 ? grid_->mainAxisExtent
                                                   : cellCross_ / std::max(1e-6, grid_->childAspectRatio);
    }
    const int rows = rowCount();
    // Grids and fixed extents compute their offsets directly, so they hold no measurements.
    extents_->resize(grid_ || fixedExtent_ ? 0 : rows);

    const double pixels = pos->pixels();
    const double viewportMain = viewportExtent();
    // Shrinks one pixel per scrolled pixel once the leading padding is gone: from 100 down to 60
    // with a padding of 20, a position of 50 gives 100 - 30 = 70.
    pinnedExtent_ = std::clamp(pinnedMax_ - std::max(0.0, pixels - padStart), pinnedMin_, pinnedMax_);
    headerExtent_ = partExtent(header_, cross);
    const double start = itemsStart();

    // Keep the row at the top of the viewport where it is while estimates are replaced.
    const int anchorRow = rows > 0 ? rowAt(pixels - start) : -1;
    // Has to be read before the loop below measures rows; the difference afterwards is how far the
    // anchor row moved.
    const double anchorBefore = anchorRow >= 0 ? rowOffset(anchorRow) : 0.0;

    const double lo = pixels - cacheExtent_;
    const double hi = pixels + viewportMain + cacheExtent_;
    const int firstRow = rows > 0 ? rowAt(lo - start) : 0;
    const int cols = columns();
    {
        // Rows that scrolled away give their widgets back before new rows are built, so a far jump
        // reuses them instead of making a second screenful.
        std::vector<int> away;
        for (const auto& [index, w] : built_) {
            const int r = index / cols;
            if (!w || r < firstRow || r >= rows || start + rowOffset(r) >= hi)
                away.push_back(index);
        }
        for (int index : away)
            release(index);
    }
    int row = firstRow;
    // The offset is computed anew for each row, so measurements just made count at once: rows
    // smaller than estimated lead to more being built until the range is filled.
    while (row < rows && start + rowOffset(row) < hi) {
        for (int c = 0; c < cols; ++c) {
            const int index = row * cols + c;
            if (index >= count_)
                break;
            QWidget* w = obtain(index);
            // The mode checks come first because `known` is empty for grids and fixed extents.
            if (w && !grid_ && !fixedExtent_ && extents_->known[size_t(row)] < 0)
                extents_->set(row, measure(w, cross));
        }
        ++row;
    }
    const int lastRow = row - 1;

    const double mainSpacing = grid_ ? grid_->mainAxisSpacing : spacing_;
    // Takes off the spacing that rowOffset counts after the last row: three fixed rows of 40 with
    // a spacing of 8 give 144 - 8 = 136.
    const double rowsTotal = rows > 0 ? rowOffset(rows) - mainSpacing : 0.0;
    footerExtent_ = partExtent(footer_, cross);
    const double contentExtent = start + rowsTotal + footerExtent_ + padEnd;

    if (anchorRow >= 0 && pixels > start) {
        // If a row above the anchor was estimated at 50 and measures 60, the anchor moves by 10,
        // and adding 10 to the pixels keeps it in place on screen. An overscrolled position is
        // left alone.
        const double delta = rowOffset(anchorRow) - anchorBefore;
        if (std::abs(delta) > 0.01 && !pos->outOfRange()) {
            // The range the measurements give goes out first: whoever follows the pixels (a paging
            // rule asking how far the end is) must not see corrected pixels against the range of
            // the estimates they replaced.
            setContentExtentUnsettled(contentExtent);
            pos->correctBy(delta); // relayout follows with the corrected pixels
            return;
        }
    }

    // A second sweep, because the last row is known only after measuring: rows in range by the
    // estimates may have been pushed out. It also removes entries whose widget is gone, which
    // placeItem below would dereference.
    std::vector<int> gone;
    for (const auto& [index, w] : built_) {
        const int r = index / cols;
        if (r < firstRow || r > lastRow || !w)
            gone.push_back(index);
    }
    for (int index : gone)
        release(index);

    for (const auto& [index, w] : built_) {
        const int r = index / cols;
        const int c = index % cols;
        double extent;
        if (grid_)
            extent = gridRowExtent_;
        else if (fixedExtent_)
            extent = *fixedExtent_;
        else
            extent = extents_->known[size_t(r)] >= 0 ? extents_->known[size_t(r)] : estimatedExtent_;
        const double itemCross = grid_ ? cellCross_ : cross;
        const double itemCrossStart = crossStart + (grid_ ? c * (cellCross_ + grid_->crossAxisSpacing) : 0.0);
        // Subtracting the pixels turns a content offset into a viewport coordinate.
        placeItem(w, start + rowOffset(r) - pixels, itemCrossStart, extent, itemCross);
    }

    if (header_) {
        double at = padStart + pinnedMax_ - pixels;
        if (headerPinned_) {
            // Follows the content until it reaches the lower edge of the pinned header, then stays
            // there.
            at = std::max(at, std::max(0.0, padStart - pixels) + pinnedExtent_);
            header_->raise();
        }
        placeItem(header_, at, crossStart, headerExtent_, cross);
    }
    if (footer_)
        placeItem(footer_, start + rowsTotal - pixels, crossStart, footerExtent_, cross);
    if (pinned_) {
        // Spans the full cross extent, ignoring the side padding. Raised last, it lies above the
        // items and a header that is pinned too.
        placeItem(pinned_, std::max(0.0, padStart - pixels), 0.0, pinnedExtent_, crossExtent());
        pinned_->raise();
    }
    setContentExtent(contentExtent);
    emit laidOut();
}

void LazyListView::contentLayoutRequested()
{
    if (!grid_ && !fixedExtent_) {
        const int cols = columns();
        for (const auto& [index, w] : built_) {
            const int r = index / cols;
            if (w && r < int(extents_->known.size()) && extents_->known[size_t(r)] >= 0) {
                // Measures the built rows again at the width of the last layout, so a changed size
                // hint replaces the stored extent. Rows without a widget keep their last
                // measurement.
                const double now = measure(w, lastCross_);
                if (now != extents_->known[size_t(r)])
                    extents_->set(r, now);
            }
        }
    }
    relayout();
}
