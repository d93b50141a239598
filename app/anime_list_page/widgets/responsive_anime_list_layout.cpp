/*
 * Lays out a title list as a grid of cards or a column of fixed-height rows, and draws the sliding
 * placeholder cards in the same geometry. ResponsiveListRules turns the width and the small-window
 * flag into columns and padding, and both widgets feed these to a LazyListView in their
 * relayout(), which runs on each resize. The real list keeps its last mode and column count so
 * that a plain resize need not rebuild the cards. The placeholder rebuilds its cards each time and
 * takes their slide position from the shared progress t_.
 */
#include "anime_list_page/widgets/responsive_anime_list_layout.h"

#include <QEasingCurve>
#include <QResizeEvent>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <cmath>

#include "anime_list_page/widgets/anime_status_slidable.h"
#include "anime_list_page/widgets/card_placeholders.h"
#include "components/smooth_scroll/lazy_list_view.h"
#include "components/smooth_scroll/scroll_controller.h"
#include "utils/size_extensions.h"

namespace responsive_anime_list_layout_detail {

constexpr int kRowSide = 10;
constexpr int kRowTop = 14;
constexpr double kGridTop = 20;
constexpr double kListTop = 8;
constexpr double kBottom = 64;
constexpr double kSmallSide = 16;
constexpr double kSide = 48;
// In progress units, card k slides from 0.05 * k to 0.05 * k + 0.1, so each card starts when the
// one before it is halfway.
constexpr double kSlideStep = 0.05;
constexpr double kSlideLength = 0.1;

// A list row: the card inside the row's insets.
class ListRow : public QWidget {
public:
    explicit ListRow(QWidget* card, QWidget* parent = nullptr)
        : QWidget(parent)
        , card_(card)
    {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(kRowSide, kRowTop, kRowSide, kRowTop);
        // The layout makes the row the card's parent, so the card is destroyed with the row and
        // card_ is a plain pointer to it.
        layout->addWidget(card);
    }
    QWidget* card() const { return card_; }

private:
    QWidget* card_;
};

// Judges by the top-level window's width, not the widget's own, so a list in a narrow part of a
// wide window keeps the large layout.
bool smallWindowOf(const QWidget* w)
{
    const QWidget* win = w->window();
    return SizeExtensions::isSm(win ? win->width() : w->width());
}

// Places `view` at most 1500 wide, centred at the top of `host`.
void centre(QWidget* host, QWidget* view)
{
    // A host 1800 wide gives a view 1500 wide at x = 150; a host under the limit is filled from x
    // = 0.
    const int w = std::min(host->width(), int(ResponsiveListRules::kMaxWidth));
    view->setGeometry((host->width() - w) / 2, 0, w, host->height());
}

} // namespace responsive_anime_list_layout_detail


// Counts the whole items that fit, ignoring the gaps between them, then clamps to the column
// limits. On a large window, 1700 available with an item width of 200 is cut to 1500, and 1500 /
// 200 = 7.5 gives 7 before the clamp.
int ResponsiveListRules::columnCount(double available, bool smallWindow, std::optional<double> itemWidth)
{
    const double item = itemWidth.value_or(smallWindow ? kSmallItemWidth : kItemWidth);
    const double width = smallWindow ? available : std::min(available, kMaxWidth);
    const int n = int(std::floor(width / item));
    return std::clamp(n, kMinColumns, kMaxColumns);
}

// The safe area is added to the top inset alone: a small window in grid mode with safeTop 24 gets
// 16 at the sides, 44 above and 64 below.
QMarginsF ResponsiveListRules::padding(bool smallWindow, bool gridMode, double safeTop)
{
    const double side = smallWindow ? responsive_anime_list_layout_detail::kSmallSide : responsive_anime_list_layout_detail::kSide;
    return {side, safeTop + (gridMode ? responsive_anime_list_layout_detail::kGridTop : responsive_anime_list_layout_detail::kListTop), side, responsive_anime_list_layout_detail::kBottom};
}

ResponsiveAnimeListLayout::ResponsiveAnimeListLayout(ScrollController* controller,
                                                     DefaultReloadIndicator::RefreshOperation refresh, QWidget* parent)
    : QWidget(parent)
{
    view_ = new LazyListView(controller);
    view_->setCacheExtent(ResponsiveListRules::kCacheExtent);
    reload_ = new DefaultReloadIndicator(view_, std::move(refresh), ResponsiveListRules::kRefreshOffset, this);
}

void ResponsiveAnimeListLayout::setBuilders(Builder gridBuilder, Rebinder gridRebinder, Builder listBuilder,
                                            Rebinder listRebinder)
{
    gridBuilder_ = std::move(gridBuilder);
    gridRebinder_ = std::move(gridRebinder);
    listBuilder_ = std::move(listBuilder);
    listRebinder_ = std::move(listRebinder);
    // Forgetting the mode makes relayout() install the builders and reset the items even when the
    // mode and columns are unchanged; otherwise cards from the old builders would stay.
    modeSet_ = false;
    relayout();
}

void ResponsiveAnimeListLayout::setOptions(Options options)
{
    options_ = options;
    // The early return in relayout() does not compare the aspect ratio, so a change of that alone
    // would be missed without this.
    modeSet_ = false;
    relayout();
}

void ResponsiveAnimeListLayout::setItemCount(int count)
{
    view_->setItemCount(count);
}

void ResponsiveAnimeListLayout::refreshItems()
{
    view_->refreshItems();
}

// `shownCount` is the caller's record of the count last given to the view. Emptying the list sets
// it to 0, so going from 20 to 0 and back to 20 sets the count again, while 20 to 20 just
// refreshes the items.
void ResponsiveAnimeListLayout::showInBody(QStackedWidget* body, QWidget* empty, int count, int& shownCount)
{
    if (count == 0) {
        body->setCurrentWidget(empty);
        shownCount = 0;
        return;
    }
    body->setCurrentWidget(this);
    if (count != shownCount) {
        setItemCount(count);
        shownCount = count;
    }
    refreshItems();
}

QWidget* ResponsiveAnimeListLayout::cardAt(int index) const
{
    QWidget* w = view_->builtItem(index);
    // Unwraps from the outside in: first the list row, then a swipe wrapper that may sit inside
    // it. ListRow has no Q_OBJECT, hence dynamic_cast. A null item passes through both casts and
    // is returned as null.
    if (auto* row = dynamic_cast<responsive_anime_list_layout_detail::ListRow*>(w))
        w = row->card();
    if (auto* swipe = qobject_cast<StatusSlidableBase*>(w))
        w = swipe->slidable()->child();
    return w;
}

bool ResponsiveAnimeListLayout::smallWindow() const
{
    return responsive_anime_list_layout_detail::smallWindowOf(this);
}

void ResponsiveAnimeListLayout::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void ResponsiveAnimeListLayout::relayout()
{
    responsive_anime_list_layout_detail::centre(this, reload_);
    const bool small = smallWindow();
    const bool grid = ResponsiveListRules::gridMode(options_.gridFlag, small);
    const int columns = ResponsiveListRules::columnCount(width(), small, options_.gridItemWidth);
    const QMarginsF padding = ResponsiveListRules::padding(small, grid, options_.safeTop);
    // With the same mode and columns and some items present, new padding is enough and the built
    // cards are kept. An empty view takes the full path.
    if (modeSet_ && grid == grid_ && columns == columns_ && view_->itemCount() > 0) {
        view_->setPadding(padding);
        return;
    }
    // Must be worked out before grid_ is overwritten below, or a switch between grid and rows
    // would go unnoticed and the old kind of card would remain.
    const bool modeChanged = !modeSet_ || grid != grid_;
    modeSet_ = true;
    grid_ = grid;
    columns_ = columns;
    view_->setPadding(padding);
    if (grid) {
        LazyListView::Grid g;
        g.columnCount = columns;
        g.childAspectRatio = options_.aspectRatio;
        g.crossAxisSpacing = ResponsiveListRules::spacing(small);
        g.mainAxisSpacing = ResponsiveListRules::spacing(small);
        view_->setItemExtent(std::nullopt);
        view_->setGrid(g);
    } else {
        view_->setGrid(std::nullopt);
        view_->setItemExtent(ResponsiveListRules::kRowHeight);
    }
    // A new column count alone keeps the builders, since the cards are of the same kind. The
    // lambdas read the builder members when called, and an unset builder yields an empty widget.
    if (modeChanged) {
        if (grid) {
            view_->setItemBuilder([this](int i) { return gridBuilder_ ? gridBuilder_(i) : new QWidget; },
                                  [this](QWidget* w, int i) { return gridRebinder_ && gridRebinder_(w, i); });
        } else {
            view_->setItemBuilder([this](int i) -> QWidget* { return new responsive_anime_list_layout_detail::ListRow(listBuilder_ ? listBuilder_(i) : new QWidget); },
                                  [this](QWidget* w, int i) {
                                      // The view hands back the whole row, while the caller's
                                      // rebinder knows just the card, so the row is unwrapped
                                      // first. Without a row or a rebinder the result is false.
                                      auto* row = dynamic_cast<responsive_anime_list_layout_detail::ListRow*>(w);
                                      return row && listRebinder_ && listRebinder_(row->card(), i);
                                  });
        }
        view_->resetItems();
    }
}

ResponsiveAnimeListPlaceHolder::ResponsiveAnimeListPlaceHolder(bool gridFlag, double aspectRatio, int items, QWidget* parent)
    : QWidget(parent)
    , gridFlag_(gridFlag)
    , aspectRatio_(aspectRatio)
    , items_(std::max(0, items))
{
    // Mouse events pass through the placeholder to whatever lies beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    view_ = new LazyListView(nullptr, Qt::Vertical, this);
    view_->setCacheExtent(ResponsiveListRules::kCacheExtent);
    auto* animation = new QVariantAnimation(this);
    animation->setDuration(kAnimationMs);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    // Each tick stores the progress and moves the cards built so far; cards built later read t_ in
    // the item builder, so they join at the current position.
    connect(animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        t_ = v.toDouble();
        for (int i : view_->builtIndexes()) {
            QWidget* w = view_->builtItem(i);
            const double offset = slideOffset(i, t_);
            if (auto* grid = dynamic_cast<AnimeGridCardPlaceholder*>(w))
                grid->setSlide(offset);
            else if (auto* row = dynamic_cast<responsive_anime_list_layout_detail::ListRow*>(w))
                static_cast<AnimeListCardPlaceholder*>(row->card())->setSlide(offset);
        }
    });
    animation_ = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
    relayout();
}

// Returns 1 before a card's slide and 0 once it has ended. For k = 3 at t = 0.2 the start is 0.15,
// local is 0.05 / 0.1 = 0.5, the easing gives 0.5 and so does the result. The modulo makes later
// cards repeat the timing of the first kAnimatedCards.
double ResponsiveAnimeListPlaceHolder::slideOffset(int index, double t)
{
    const int k = index % kAnimatedCards;
    const double start = responsive_anime_list_layout_detail::kSlideStep * k;
    const double local = std::clamp((t - start) / responsive_anime_list_layout_detail::kSlideLength, 0.0, 1.0);
    return 1.0 - QEasingCurve(QEasingCurve::InOutCubic).valueForProgress(local);
}

void ResponsiveAnimeListPlaceHolder::setSafeTop(double safeTop)
{
    // relayout() rebuilds every card here, so an unchanged inset is dropped early.
    if (safeTop_ == safeTop)
        return;
    safeTop_ = safeTop;
    relayout();
}

void ResponsiveAnimeListPlaceHolder::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void ResponsiveAnimeListPlaceHolder::relayout()
{
    responsive_anime_list_layout_detail::centre(this, view_);
    const bool small = responsive_anime_list_layout_detail::smallWindowOf(this);
    const bool grid = ResponsiveListRules::gridMode(gridFlag_, small);
    view_->setPadding(ResponsiveListRules::padding(small, grid, safeTop_));
    if (grid) {
        LazyListView::Grid g;
        g.columnCount = ResponsiveListRules::columnCount(width(), small);
        g.childAspectRatio = aspectRatio_;
        g.crossAxisSpacing = ResponsiveListRules::spacing(small);
        g.mainAxisSpacing = ResponsiveListRules::spacing(small);
        view_->setItemExtent(std::nullopt);
        view_->setGrid(g);
    } else {
        view_->setGrid(std::nullopt);
        view_->setItemExtent(ResponsiveListRules::kRowHeight);
    }
    // `grid` is captured by value, so the builder has to be installed again after a mode change.
    // Cards start at the offset for t_, which lets a resize in mid-animation carry on instead of
    // starting over.
    view_->setItemBuilder([this, grid](int i) -> QWidget* {
        QWidget* w = nullptr;
        if (grid) {
            auto* card = new AnimeGridCardPlaceholder(true, false);
            card->setSlide(slideOffset(i, t_));
            w = card;
        } else {
            auto* card = new AnimeListCardPlaceholder;
            card->setSlide(slideOffset(i, t_));
            w = new responsive_anime_list_layout_detail::ListRow(card);
        }
        return w;
    });
    view_->setItemCount(items_);
    view_->resetItems();
}
