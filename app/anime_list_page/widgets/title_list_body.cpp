/*
 * Shows a list of titles as one of three stacked pages: a loading skeleton, a banner for an empty
 * list, or the list itself. The titles and the loading state are read through the source's
 * callbacks when needed and not cached, and refresh() picks the page from them. The list asks
 * gridCard() or listCard() for new cards and rebind() to reuse old ones, while applyOptions()
 * passes on the layout setting and the top inset.
 */
#include "anime_list_page/widgets/title_list_body.h"

#include <QBoxLayout>
#include <QStackedWidget>

#include "anime_description_page/providers/anime_provider.h"
#include "anime_description_page/widgets/anime_grid_card.h"
#include "anime_description_page/widgets/anime_list_card.h"
#include "anime_list_page/widgets/responsive_anime_list_layout.h"
#include "components/banners/banners.h"
#include "components/custom_slidable.h"
#include "provider_container.h"
#include "utils/list_layout_provider.h"

TitleListBody::TitleListBody(Source source, Cards cards, QWidget* parent)
    : QWidget(parent)
    , source_(std::move(source))
    , cards_(std::move(cards))
{
    body_ = new QStackedWidget(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(body_);
    placeholder_ = new ResponsiveAnimeListPlaceHolder(providers().listLayoutProvider()->isGrid(),
                                                      ResponsiveListRules::kDefaultAspectRatio, cards_.placeholderItems);
    placeholder_->setSafeTop(cards_.safeTop);
    nothingFound_ = new NothingFoundBanner;
    layout_ = new ResponsiveAnimeListLayout(source_.scroll, source_.refresh);
    // One rebinder serves both modes because it checks the card's type itself. The lambdas hold a
    // plain this, as the list becomes a child of this body's stack.
    layout_->setBuilders([this](int i) { return gridCard(i); }, [this](QWidget* w, int i) { return rebind(w, i); },
                         [this](int i) { return listCard(i); }, [this](QWidget* w, int i) { return rebind(w, i); });
    applyOptions();
    body_->addWidget(placeholder_);
    body_->addWidget(nothingFound_);
    body_->addWidget(layout_);
    connect(providers().listLayoutProvider(), &ChangeNotifier::changed, this, &TitleListBody::applyOptions);
    refresh();
}

// The source is not watched here, so a change of its titles or loading state shows only once this
// runs.
void TitleListBody::refresh()
{
    if (source_.isLoading && source_.isLoading()) {
        body_->setCurrentWidget(placeholder_);
        return;
    }
    layout_->showInBody(body_, nothingFound_, count(), shownCount_);
}

void TitleListBody::setSafeTop(double safeTop)
{
    if (cards_.safeTop == safeTop)
        return;
    // Stored first, since applyOptions() reads the inset from cards_.
    cards_.safeTop = safeTop;
    placeholder_->setSafeTop(safeTop);
    applyOptions();
}

QWidget* TitleListBody::currentBody() const
{
    return body_->currentWidget();
}

int TitleListBody::count() const
{
    // A missing callback and a null list both count as no titles.
    const QList<AnimeProviderPtr>* titles = source_.titles ? source_.titles() : nullptr;
    return titles ? int(titles->size()) : 0;
}

AnimeProviderPtr TitleListBody::holderAt(int index) const
{
    const QList<AnimeProviderPtr>* titles = source_.titles ? source_.titles() : nullptr;
    // An index past the end gives null, which can happen when the list shrank after a card was
    // built.
    return titles && index >= 0 && index < titles->size() ? titles->at(index) : nullptr;
}

void TitleListBody::applyOptions()
{
    // Starts from default options each time, so the aspect ratio and item width keep their
    // defaults.
    ResponsiveAnimeListLayout::Options options;
    options.gridFlag = providers().listLayoutProvider()->isGrid();
    options.safeTop = cards_.safeTop;
    layout_->setOptions(options);
}

QWidget* TitleListBody::gridCard(int index)
{
    AnimeGridCard::Options options;
    options.index = index;
    options.showScore = true;
    options.showNumber = true;
    options.filled = true;
    auto* card = new AnimeGridCard(holderAt(index), options);
    return cards_.swipe ? static_cast<QWidget*>(new AnimeCardSlidable(card)) : card;
}

QWidget* TitleListBody::listCard(int index)
{
    AnimeListCard::Options options;
    options.index = index;
    options.showEpisodes = true;
    auto* card = new AnimeListCard(holderAt(index), options);
    return cards_.swipe ? static_cast<QWidget*>(new AnimeStatusSlidable(card, cards_.rowSwipe)) : card;
}

bool TitleListBody::rebind(QWidget* card, int index)
{
    const AnimeProviderPtr holder = holderAt(index);
    if (!holder)
        return false;
    // Unwraps a swipe item so the type checks below see the card inside.
    if (auto* swipe = qobject_cast<StatusSlidableBase*>(card))
        card = swipe->slidable()->child();
    if (auto* grid = qobject_cast<AnimeGridCard*>(card)) {
        // Starts from the card's own options, so only the index changes and its display flags
        // stay.
        AnimeGridCard::Options options = grid->options();
        options.index = index;
        grid->setOptions(options);
        grid->setProvider(holder);
        return true;
    }
    if (auto* row = qobject_cast<AnimeListCard*>(card)) {
        AnimeListCard::Options options = row->options();
        options.index = index;
        row->setOptions(options);
        row->setProvider(holder);
        return true;
    }
    return false;
}
