/*
 * Builds two expandable sections of title cards: one from a list fixed at construction, the other
 * from a provider that is asked for its list when the tile is toggled. Both hand their tile a
 * callback that creates the cards, through cardFor, and on windows that are not large packs them
 * into one horizontally scrolling row. Tapping an enabled card ends in openTitleFrom, which pauses
 * the player before navigating. The first section also scrolls its row to the current title after
 * expanding, finding the card by the object name cardFor gave it.
 */
#include "anime_description_page/widgets/related_sections.h"

#include <QHBoxLayout>
#include <QProgressBar>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>
#include <QVBoxLayout>

#include "anime_description_page/widgets/anime_grid_card.h"
#include "anime_description_page/widgets/anime_list_card.h"
#include "anime_description_page/widgets/app_expansion_tile.h"
#include "anime_description_page/widgets/description_layout.h"
#include "anime_description_page/widgets/description_sections.h"
#include "components/icons/app_icons.h"
#include "navigation/global_navigator.h"
#include "utils/async.h"
#include "utils/size_extensions.h"

namespace related_sections_detail {

// Measures the whole window, not the widget, so a narrow section inside a wide window still gets
// the large layout.
bool isLarge(const QWidget* w)
{
    return SizeExtensions::isLg(qreal(w->window()->width()));
}

bool isSmall(const QWidget* w)
{
    return SizeExtensions::isSm(qreal(w->window()->width()));
}

// Returns a card without a parent; whoever places it in a layout takes ownership. `season` affects
// only the large list card and `episodes` only the grid card, since the list card shows episodes
// regardless.
QWidget* cardFor(QWidget* section, const AnimeProviderPtr& entry, int index, bool large, bool disabled, bool season,
                 bool episodes)
{
    TitleCard* card = nullptr;
    if (large) {
        AnimeListCardOptions o;
        o.index = index;
        o.showSeason = season;
        o.showEpisodes = true;
        o.isDisabled = disabled;
        card = new AnimeListCard(entry, o);
    } else {
        AnimeGridCardOptions o;
        o.index = index;
        o.showEpisodes = episodes;
        o.isDisabled = disabled;
        auto* grid = new AnimeGridCard(entry, o);
        // centerCurrentCardIfNeeded looks the card up by this exact name, so the pattern and the
        // index must stay the same in both places.
        grid->setObjectName(QStringLiteral("related_grid_%1").arg(index));
        const int h = isSmall(section) ? 256 : 342;
        // The width is truncated to whole pixels: 342 gives 213 (from 213.75) and 256 gives 160.
        grid->setFixedSize(int(h * 0.625), h);
        card = grid;
    }
    QPointer<TitleCard> self = card;
    card->setOnTap([self, entry, disabled] {
        if (!self || disabled)
            return;
        openTitleFrom(self, entry);
    });
    return card;
}

// The strip's layout takes ownership of the cards. The heights used here repeat the grid card
// heights in cardFor, so the two must change together or the cards get cut off.
QWidget* row(QWidget* section, QList<QWidget*> cards)
{
    auto* area = new QScrollArea;
    area->setFrameShape(QFrame::NoFrame);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* strip = new QWidget;
    auto* r = new QHBoxLayout(strip);
    r->setContentsMargins(0, 0, 0, 0);
    for (QWidget* c : cards)
        r->addWidget(c);
    // Set only after the layout is filled, because the scroll area sizes the strip from its
    // layout's size hint at this point.
    area->setWidget(strip);
    area->setFixedHeight(isSmall(section) ? 256 + 20 : 342 + 20);
    return area;
}

} // namespace related_sections_detail

using namespace related_sections_detail;

void openTitleFrom(const QObject* element, AnimeProviderPtr entry)
{
    // A null entry returns before the pause, so playback is not interrupted when there is nowhere
    // to go.
    if (!entry)
        return;
    pauseTitlePlayer(element, true);
    QString route = QStringLiteral("/anime/") + QString::number(entry->anime->animeId);
    // The entry travels with the route as its argument; the path itself carries only the id, as in
    // "/anime/42".
    QVariant arguments = QVariant::fromValue(entry);
    spawn(GlobalNavigator::instance().pushNamed(route, arguments));
}

// Returns the first match, skipping null entries, or -1 when the title is not in the list.
int RelatedAnimeSection::currentIndexInRelated(const QList<AnimeProviderPtr>& related, qint64 animeId)
{
    for (int i = 0; i < related.size(); ++i)
        if (related[i] && related[i]->anime->animeId == animeId)
            return i;
    return -1;
}

RelatedAnimeSection::RelatedAnimeSection(QList<AnimeProviderPtr> related, qint64 animeId, QWidget* parent)
    : QWidget(parent), related_(related), animeId_(animeId)
{
    setProperty(kSideSectionProperty, true);
    setObjectName(QStringLiteral("relatedAnimeSection"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    // An empty list leaves the section at zero height without a tile.
    if (related.isEmpty()) {
        setFixedHeight(0);
        return;
    }
    AppExpansionTileOptions o;
    o.leading = AppIcons::material(QStringLiteral("link"));
    o.title = QStringLiteral("Связанные");
    // Without a parent there is no host window to measure yet, so the tile starts collapsed.
    o.initiallyExpanded = parent ? SizeExtensions::isLg(qreal(parent->window()->width())) : false;
    QPointer<RelatedAnimeSection> section = this;
    o.onExpansionChanged = [section](bool expanded) {
        if (section && expanded)
            section->centerCurrentCardIfNeeded();
    };
    QPointer<QWidget> self = this;
    o.children = [self, related, animeId]() -> QList<QWidget*> {
        QList<QWidget*> out;
        if (!self)
            return out;
        const bool large = isLarge(self);
        QList<QWidget*> cards;
        // The card whose id equals the page's own title is disabled, so tapping it does not open
        // the same page again.
        for (int i = 0; i < related.size(); ++i)
            cards << cardFor(self, related[i], i, large, related[i]->anime->animeId == animeId, true, false);
        if (large)
            return cards;
        out << row(self, cards);
        return out;
    };
    tile_ = new AppExpansionTile(o, this);
    col->addWidget(tile_);
}

// Runs on expansion. The large layout has no scrolling row, so there is nothing to centre.
void RelatedAnimeSection::centerCurrentCardIfNeeded()
{
    if (isLarge(this))
        return;
    // Cleared on every expansion so that reopening centres again. If two expansions fall within
    // the delay, the first timer sets the flag and the second one does nothing.
    centred_ = false;
    const int index = currentIndexInRelated(related_, animeId_);
    if (index < 0)
        return;
    QPointer<RelatedAnimeSection> self = this;
    // Waits because the card's position and the scroll range are only meaningful once the new row
    // has been laid out.
    QTimer::singleShot(kCentreDelayMs, this, [self, index] {
        if (!self || self->centred_ || !self->tile_)
            return;
        auto* card = self->tile_->findChild<QWidget*>(QStringLiteral("related_grid_%1").arg(index));
        auto* area = self->tile_->findChild<QScrollArea*>();
        if (!card || !area) // not laid out: nothing to scroll
            return;
        // Puts the card's middle at the viewport's middle: a card at x 640, 160 wide, in a 360
        // viewport gives 640 + 80 - 180 = 540. Cards near either end give values outside the
        // scroll range, hence the clamp below.
        const int target = card->x() + card->width() / 2 - area->viewport()->width() / 2;
        auto* move = new QPropertyAnimation(area->horizontalScrollBar(), "value", area);
        move->setDuration(kCentreAnimationMs);
        move->setEndValue(std::clamp(target, 0, area->horizontalScrollBar()->maximum()));
        move->start(QAbstractAnimation::DeleteWhenStopped);
        self->centred_ = true;
    });
}

SimilarAnimeSection::SimilarAnimeSection(std::shared_ptr<AnimeProvider> holder, QWidget* parent)
    : QWidget(parent), holder_(holder)
{
    setProperty(kSideSectionProperty, true);
    setObjectName(QStringLiteral("similarAnimeSection"));
    setMaximumHeight(560);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    AppExpansionTileOptions o;
    o.leading = AppIcons::material(QStringLiteral("auto_awesome"));
    o.title = QStringLiteral("Похожие");
    QPointer<SimilarAnimeSection> self = this;
    // The flag is set while the tile is closed and reopened by code. Without this check, a load
    // that ended with an empty list would start another load from its own rebuild, and so on.
    o.onExpansionChanged = [self](bool) {
        if (self && !self->property("rebuilding").toBool())
            self->onToggled();
    };
    o.children = [self]() -> QList<QWidget*> {
        QList<QWidget*> out;
        // The section holds the provider weakly, so the content is simply empty once the provider
        // is gone.
        auto h = self ? self->holder_.lock() : nullptr;
        if (!h)
            return out;
        if (h->isSimilarLoading) {
            auto* bar = new QProgressBar;
            // Equal minimum and maximum make the bar show a busy indicator instead of a
            // percentage.
            bar->setRange(0, 0);
            bar->setFixedHeight(3);
            bar->setTextVisible(false);
            out << bar;
            return out;
        }
        const bool large = isLarge(self);
        QList<QWidget*> cards;
        for (int i = 0; i < h->similarAnimes.size(); ++i)
            cards << cardFor(self, h->similarAnimes[i], i, large, false, false, !isSmall(self));
        if (large)
            return cards;
        out << row(self, cards);
        return out;
    };
    tile_ = new AppExpansionTile(o, this);
    col->addWidget(tile_);
    if (holder) {
        // No comparison is made here: any change notification rebuilds the cards while the tile is
        // open. A collapsed tile is left alone.
        connect(holder.get(), &ChangeNotifier::changed, this, [self] {
            // Rebuild the open content when the similar list or its loading flag changed.
            if (self && self->tile_ && self->tile_->isExpanded()) {
                self->setProperty("rebuilding", true);
                self->tile_->setExpanded(false);
                self->tile_->setExpanded(true);
                self->setProperty("rebuilding", false);
            }
        });
    }
}

// Called on collapse as well as expansion. A filled list or a running load stops it, so the list
// is fetched once, but an empty result is requested again on the next toggle.
void SimilarAnimeSection::onToggled()
{
    auto h = holder_.lock();
    if (!h || !h->similarAnimes.isEmpty() || h->isSimilarLoading)
        return;
    spawn(h->loadSimilar());
}
