/*
 * Builds a heading with a horizontal strip of title cards, and shows a sliding skeleton in its
 * place while loading. ContentRow keeps the two as pages of a QStackedLayout, and setHolders
 * chooses the page. The strip asks for cards by index through buildCard and rebindCard, which read
 * holders_, so that list must be stored before the strip learns its new count. Heights, gaps and
 * edges come from HomeRowMetrics and the width of the top-level window, which gives the skeleton
 * and the loaded row the same height.
 */
#include "anime_list_page/widgets/content_row.h"

#include <QBoxLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QStackedLayout>
#include <algorithm>

#include "anime_description_page/providers/anime_provider.h"
#include "anime_description_page/widgets/anime_grid_card.h"
#include "anime_list_page/widgets/card_placeholders.h"
#include "components/animation/kit_animation.h"
#include "components/icons/app_icons.h"
#include "components/smooth_scroll/lazy_list_view.h"
#include "components/smooth_scroll/scroll_controller.h"
#include "utils/my_theme.h"
#include "utils/size_extensions.h"

namespace content_row_detail {
// A widget that has no parent yet is its own window, so calls made in a constructor may see the
// widget's own width. The resize handlers measure again once it is placed.
double windowWidthOf(const QWidget* w)
{
    const QWidget* top = w->window();
    return top ? top->width() : w->width();
}
} // namespace content_row_detail

int HomeRowMetrics::stripHeight(double windowWidth)
{
    // Small is tested first, so a width counts as medium only after small is ruled out.
    if (SizeExtensions::isSm(windowWidth))
        return kSmallStripHeight;
    return SizeExtensions::isMd(windowWidth) ? kMediumStripHeight : kLargeStripHeight;
}

int HomeRowMetrics::topGap(double windowWidth)
{
    return SizeExtensions::isSm(windowWidth) ? kSmallTopGap : kTopGap;
}

// ---- SeeAllIcon --------------------------------------------------------------------------------

SeeAllIcon::SeeAllIcon(std::function<void()> onPressed, QWidget* parent)
    : KitIconButton(AppIcons::material(QStringLiteral("double-chevron-right")), kIconSize, kBoxSize,
                    std::move(onPressed), parent)
{
    setObjectName(QStringLiteral("SeeAllIcon"));
}

// ---- ContentRowHeading -------------------------------------------------------------------------

ContentRowHeading::ContentRowHeading(const QString& title, std::function<void()> onSeeAll, QWidget* trailing,
                                     QWidget* parent)
    : QWidget(parent)
{
    setFixedHeight(kHeight);
    layout_ = new QHBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(10);
    title_ = new QLabel(title);
    title_->setTextFormat(Qt::PlainText); // server texts never go through rich text
    title_->setObjectName(QStringLiteral("ContentRowTitle"));
    layout_->addWidget(title_, 1);
    // A trailing control wins over the action: if both are given, onSeeAll is dropped and seeAll()
    // stays null.
    if (trailing) {
        layout_->addWidget(trailing, 0, Qt::AlignVCenter);
    } else if (onSeeAll) {
        seeAll_ = new SeeAllIcon(std::move(onSeeAll));
        layout_->addWidget(seeAll_, 0, Qt::AlignVCenter);
    }
    applyFont();
}

void ContentRowHeading::setTitle(const QString& title)
{
    title_->setText(title);
}

QString ContentRowHeading::title() const
{
    return title_->text();
}

void ContentRowHeading::setLeading(QWidget* leading)
{
    // Destroying the old widget also takes it out of the layout, so no separate removal is needed.
    // Null just clears the slot.
    delete leading_;
    leading_ = leading;
    if (leading_)
        layout_->insertWidget(0, leading_, 0, Qt::AlignVCenter);
}

// Rebuilds the style from the current theme each time instead of adjusting the label's font. It
// runs on every resize, so the size switches between 22 and 24 when the window crosses the small
// limit.
void ContentRowHeading::applyFont()
{
    const MyTheme& theme = MyTheme::current();
    ThemeTextStyle style = theme.titleTextStyle;
    style.family = QStringLiteral("Rubik");
    style.weight = 600;
    style.size = SizeExtensions::isSm(content_row_detail::windowWidthOf(this)) ? 22 : 24;
    QFont font = style.font();
    font.setLetterSpacing(QFont::AbsoluteSpacing, kLetterSpacing);
    title_->setFont(font);
    QPalette pal = title_->palette();
    pal.setColor(QPalette::WindowText, style.color);
    title_->setPalette(pal);
}

void ContentRowHeading::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    applyFont();
}

// ---- HomePageContentRowPlaceHolder -------------------------------------------------------------

HomePageContentRowPlaceHolder::HomePageContentRowPlaceHolder(const QString& title, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("HomePageContentRowPlaceHolder"));
    heading_ = new ContentRowHeading(title, {}, nullptr, this);
    for (int i = 0; i < kCards; ++i)
        cards_.append(new AnimeGridCardPlaceholder(false, false, this));
    animation_ = new KitAnimationController(kDurationMs, this);
    connect(animation_, &KitAnimationController::valueChanged, this, [this] { placeCards(); });
    // Started last, so the heading, the cards and the connection exist by the time a value is
    // reported.
    animation_->forward();
}

double HomePageContentRowPlaceHolder::slideAt(int index, double t)
{
    const double begin = kStagger * index;
    const double local = std::clamp((t - begin) / kSpan, 0.0, 1.0);
    return 1.0 - KitCurves::ease(local);
}

QSize HomePageContentRowPlaceHolder::sizeHint() const
{
    const double w = content_row_detail::windowWidthOf(this);
    return QSize(400, ContentRowHeading::kHeight + HomeRowMetrics::stripHeight(w));
}

void HomePageContentRowPlaceHolder::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeCards();
}

void HomePageContentRowPlaceHolder::placeCards()
{
    const double w = content_row_detail::windowWidthOf(this);
    const bool small = SizeExtensions::isSm(w);
    const int stripH = HomeRowMetrics::stripHeight(w);
    heading_->setGeometry(small ? HomeRowMetrics::kSmallEdge : 0, 0,
                          width() - (small ? 2 * HomeRowMetrics::kSmallEdge : 0), ContentRowHeading::kHeight);
    // The fraction is cut off: strip heights 256, 308 and 342 give cards 160, 192 and 213 wide.
    const int cardW = int(stripH * HomeRowMetrics::kCardAspect);
    const int gap = small ? HomeRowMetrics::kSmallCardGap : HomeRowMetrics::kCardGap;
    const int edge = small ? HomeRowMetrics::kSmallEdge : HomeRowMetrics::kEdge;
    // A call made before the animation exists treats it as finished and puts the cards in their
    // final places.
    const double t = animation_ ? animation_->value() : 1.0;
    for (int i = 0; i < cards_.size(); ++i) {
        // The whole widget is moved here rather than its setSlide used, so a card is not clipped
        // to its own bounds. Card 1 on a small window rests at 16 + 176 = 192, and halfway through
        // its slide sits at 192 + 80 = 272.
        const int x = edge + i * (cardW + gap) + int(slideAt(i, t) * cardW);
        cards_[i]->setGeometry(x, ContentRowHeading::kHeight, cardW, stripH);
    }
}

// ---- ContentRow --------------------------------------------------------------------------------

ContentRow::ContentRow(const QString& title, std::function<void()> onSeeAll, QWidget* trailing, QWidget* parent)
    : QWidget(parent), title_(title), controller_(std::make_unique<SmoothScrollController>())
{
    setObjectName(QStringLiteral("ContentRow"));
    stack_ = new QStackedLayout(this);
    stack_->setContentsMargins(0, 0, 0, 0);
    content_ = new QWidget;
    auto* column = new QVBoxLayout(content_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    heading_ = new ContentRowHeading(title, std::move(onSeeAll), trailing);
    strip_ = new LazyListView(controller_.get(), Qt::Horizontal);
    strip_->setCacheExtent(0); // set from the window width in applyGeometry
    strip_->setItemBuilder([this](int i) { return buildCard(i); }, [this](QWidget* w, int i) { return rebindCard(w, i); });
    column->addWidget(heading_);
    column->addWidget(strip_);
    stack_->addWidget(content_);
    // Needs both heading_ and strip_, so it comes after they are created.
    applyGeometry();
}

// Left to QWidget, the children would be destroyed only after the members, and controller_ is a
// member. Deleting content_ here takes the strip with it while the controller is still alive.
ContentRow::~ContentRow()
{
    // The strip goes before its controller.
    delete content_;
}

void ContentRow::setTitle(const QString& title)
{
    title_ = title;
    heading_->setTitle(title);
}

double ContentRow::windowWidth() const
{
    return content_row_detail::windowWidthOf(this);
}

void ContentRow::setHolders(const QList<AnimeProviderPtr>& holders, bool loading)
{
    // Must be read before holders_ is overwritten, or the lists would always look equal.
    const bool same = holders == holders_;
    holders_ = holders;
    loading_ = loading;
    // While loading, the strip is left alone behind the placeholder.
    if (loading_) {
        if (!placeholder_) {
            placeholder_ = new HomePageContentRowPlaceHolder(title_);
            stack_->addWidget(placeholder_);
        }
        stack_->setCurrentWidget(placeholder_);
        updateGeometry();
        return;
    }
    if (placeholder_) {
        stack_->removeWidget(placeholder_);
        // The next load builds a new placeholder, so its slide-in starts from the beginning.
        placeholder_->deleteLater();
        placeholder_ = nullptr;
    }
    stack_->setCurrentWidget(content_);
    // The count is settled before the refresh, so the refresh works with indices of the new list.
    // If neither the list nor the count changed, the strip is not touched.
    if (strip_->itemCount() != holders_.size())
        strip_->setItemCount(int(holders_.size()));
    if (!same)
        strip_->refreshItems();
    updateGeometry();
}

QWidget* ContentRow::buildCard(int index)
{
    // An index past the end of the list yields a card without a holder instead of an out-of-range
    // read.
    auto* card = AnimeGridCard::numbered(index < holders_.size() ? holders_[index] : nullptr, index);
    if (hook_)
        hook_(card, index);
    return card;
}

bool ContentRow::rebindCard(QWidget* widget, int index)
{
    AnimeGridCard* card = index < holders_.size() ? AnimeGridCard::renumber(widget, holders_[index], index) : nullptr;
    // False reports that this widget could not be re-pointed. The hook is skipped then, since
    // there is no card to give it.
    if (!card)
        return false;
    if (hook_)
        hook_(card, index);
    return true;
}

void ContentRow::applyGeometry()
{
    const double w = windowWidth();
    const bool small = SizeExtensions::isSm(w);
    const int stripH = HomeRowMetrics::stripHeight(w);
    const int gap = small ? HomeRowMetrics::kSmallCardGap : HomeRowMetrics::kCardGap;
    const int edge = small ? HomeRowMetrics::kSmallEdge : HomeRowMetrics::kEdge;
    heading_->setContentsMargins(small ? HomeRowMetrics::kSmallEdge : 0, 0, small ? HomeRowMetrics::kSmallEdge : 0, 0);
    // Gap and edge differ only between small and larger windows, and small has a strip height of
    // its own. A change of height therefore covers them too. stripHeight_ starts at 0, so the
    // first call gets through.
    if (stripH != stripHeight_) {
        stripHeight_ = stripH;
        strip_->setFixedHeight(stripH);
        strip_->setItemExtent(stripH * HomeRowMetrics::kCardAspect);
        strip_->setSpacing(gap);
        strip_->setPadding(QMarginsF(edge, 0, edge, 0));
        updateGeometry();
    }
    // Cards are prepared up to two screen widths beyond the visible part.
    strip_->setCacheExtent(2 * w);
}

// The width offered by the layout is ignored because only the window's width decides: 316, 368 or
// 402 pixels on small, medium and large windows.
int ContentRow::heightForWidth(int) const
{
    const int stripH = HomeRowMetrics::stripHeight(windowWidth());
    return ContentRowHeading::kHeight + stripH;
}

QSize ContentRow::sizeHint() const
{
    return QSize(400, heightForWidth(400));
}

void ContentRow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    applyGeometry();
}
