/*
 * Builds the screen as a stack of three pages (skeleton, empty banner, card layout) and picks one
 * of them whenever the provider reports a change. Opening the screen and pulling to refresh start
 * the same reload task, and its progress comes back only through the provider's `isLoading` and
 * `list`, which refresh reads. The layout asks for cards by index through the builders, and rebind
 * lets a grid card be pointed at another title. The provider is not owned here, so the refresh and
 * card methods check the guarded pointer before using it.
 */
#include "favorites/screens/favorite_list_page.h"

#include <QBoxLayout>
#include <QStackedWidget>
#include <QTimer>

#include "anime_description_page/providers/anime_provider.h"
#include "anime_description_page/widgets/anime_grid_card.h"
#include "anime_description_page/widgets/anime_list_card.h"
#include "anime_list_page/widgets/anime_status_slidable.h"
#include "anime_list_page/widgets/responsive_anime_list_layout.h"
#include "components/banners/banners.h"
#include "components/smooth_scroll/scroll_controller.h"
#include "favorites/providers/favorites_provider.h"
#include "navigation/responsive_scaffold.h"
#include "navigation/screen_registry.h"
#include "provider_container.h"
#include "utils/async.h"
#include "utils/list_layout_provider.h"

namespace favorite_list_page_detail {

const QString kWindowTitle = QStringLiteral("V E L M O R A - FAVORITES");

// Pull to refresh: the list again. A plain function, so the task keeps its own guarded pointer.
QCoro::Task<void> reload(QPointer<FavoritesProvider> holder)
{
    // Checked once, before the load starts: with the provider gone the task ends without doing
    // anything.
    if (holder)
        co_await holder->loadList();
}

} // namespace favorite_list_page_detail

// A null `holder` falls back to the app-wide provider, which is how the registered route opens the
// page.
FavoriteListPage::FavoriteListPage(FavoritesProvider* holder, QWidget* parent)
    : QWidget(parent)
    , holder_(holder ? holder : providers().favoriteProvider())
{
    setWindowTitle(favorite_list_page_detail::kWindowTitle);
    setObjectName(QStringLiteral("FavoriteListPage"));
    appBar_ = AppAppBar::withTitle(QStringLiteral("Отслеживаю"));
    body_ = new QStackedWidget;
    // Read once so that the skeleton and the layout start in the same form.
    const bool gridFlag = providers().listLayoutProvider()->isGrid();
    placeholder_ = new ResponsiveAnimeListPlaceHolder(gridFlag);
    placeholder_->setSafeTop(AppAppBar::kHeight);
    nothingFound_ = new NothingFoundBanner;
    // The refresh callback captures this pointer and not the page, so it depends only on the
    // provider being alive.
    QPointer<FavoritesProvider> guarded = holder_;
    layout_ = new ResponsiveAnimeListLayout(holder_->scrollController(),
                                            [guarded] { return favorite_list_page_detail::reload(guarded); });
    // Grid and list share one rebind method, which tells the two kinds of card apart by widget
    // type.
    layout_->setBuilders([this](int i) { return gridCard(i); }, [this](QWidget* w, int i) { return rebind(w, i); },
                         [this](int i) { return listCard(i); }, [this](QWidget* w, int i) { return rebind(w, i); });
    ResponsiveAnimeListLayout::Options options;
    options.gridFlag = gridFlag;
    options.safeTop = AppAppBar::kHeight;
    layout_->setOptions(options);
    body_->addWidget(placeholder_);
    body_->addWidget(nothingFound_);
    body_->addWidget(layout_);
    auto* scaffold = new ResponsiveScaffold(appBar_, body_, nullptr, nullptr, this);
    appBar_->setBackdropSource(body_);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->addWidget(scaffold);

    connect(holder_, &ChangeNotifier::changed, this, &FavoriteListPage::refresh);
    // The options are built from scratch, so `safeTop` has to be set again along with the grid
    // flag or the inset under the app bar would fall back to its default.
    connect(providers().listLayoutProvider(), &ChangeNotifier::changed, this, [this] {
        ResponsiveAnimeListLayout::Options o;
        o.gridFlag = providers().listLayoutProvider()->isGrid();
        o.safeTop = AppAppBar::kHeight;
        layout_->setOptions(o);
    });
    // The provider may already hold titles from an earlier opening; this shows them without
    // waiting for its next signal.
    refresh();
    // Runs on a later event loop turn, after the constructor has finished. The page as context
    // cancels the call if the page is deleted first, and `guarded` covers the provider going away.
    QTimer::singleShot(0, this, [guarded] {
        if (guarded)
            spawn(favorite_list_page_detail::reload(guarded));
    });
}

FavoriteListPage::~FavoriteListPage() = default;

FavoritesProvider* FavoriteListPage::holder() const
{
    return holder_;
}

QWidget* FavoriteListPage::currentBody() const
{
    return body_->currentWidget();
}

// Follows the provider's flag, not the fact that a load runs: a pull to refresh over shown titles
// keeps the cards on screen.
void FavoriteListPage::refresh()
{
    if (!holder_)
        return;
    if (holder_->isLoading) {
        body_->setCurrentWidget(placeholder_);
        return;
    }
    // `shownCount_` starts at -1, which no list length equals, so even a first count of 0 differs
    // from it.
    layout_->showInBody(body_, nothingFound_, holder_->length(), shownCount_);
}

QWidget* FavoriteListPage::gridCard(int index)
{
    AnimeGridCard::Options options;
    options.index = index;
    options.showScore = true;
    options.showNumber = true;
    options.filled = true;
    // An index past the end gives a null holder instead of an out-of-range read: with 100 titles,
    // index 99 is the last real one and index 100 gives null.
    const AnimeProviderPtr holder = holder_ && index < holder_->list.size() ? holder_->list[index] : nullptr;
    return new AnimeCardSlidable(new AnimeGridCard(holder, options));
}

QWidget* FavoriteListPage::listCard(int index)
{
    AnimeListCard::Options options;
    options.index = index;
    options.showEpisodes = true;
    const AnimeProviderPtr holder = holder_ && index < holder_->list.size() ? holder_->list[index] : nullptr;
    AnimeStatusSlidable::Options swipe;
    // Decided once, when the row is built; a null holder or title leaves the unfollow action off.
    swipe.showUnfollow = holder && holder->anime && holder->anime->isFavorite;
    return new AnimeStatusSlidable(new AnimeListCard(holder, options), swipe);
}

bool FavoriteListPage::rebind(QWidget* card, int index)
{
    // A row's unfollow option belongs to its title: rows are built anew rather than re-pointed.
    if (!holder_ || index >= holder_->list.size() || qobject_cast<AnimeStatusSlidable*>(card))
        return false;
    // Undoes the nesting made in gridCard (swipe item, then grid card). A widget built any other
    // way is refused.
    auto* swipe = qobject_cast<AnimeCardSlidable*>(card);
    auto* grid = swipe ? qobject_cast<AnimeGridCard*>(swipe->slidable()->child()) : nullptr;
    if (!grid)
        return false;
    // Starts from the card's own options so that the score, number and fill flags set in gridCard
    // survive and only the index changes.
    AnimeGridCard::Options options = grid->options();
    options.index = index;
    grid->setOptions(options);
    grid->setProvider(holder_->list[index]);
    return true;
}

void registerFavoriteScreens()
{
    // The page is made without a parent, so the builder's caller takes ownership of it.
    ScreenRegistry::setBuilder(RouteScreen::FavoriteListPage,
                               [](const ScreenSpec&, QWidget*) -> QWidget* { return new FavoriteListPage; });
}
