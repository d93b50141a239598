/*
 * Shows the suggestions through a stack of two pages, the skeleton and the card layout, with
 * refresh choosing between them on each change the provider reports. A settled card reaches the
 * provider through its holder, the provider drops the title and notifies, and refresh then sees a
 * smaller count and has the cards made again. `shownCount_` and `wasLoading_` carry the state
 * between calls of refresh: the first tells whether the cards must be rebuilt, the second whether
 * a load has just begun.
 */
#include "friend_suggests/screens/friend_suggests_page.h"

#include <QPointer>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "anime_description_page/widgets/anime_grid_card.h"
#include "anime_description_page/widgets/anime_list_card.h"
#include "anime_list_page/widgets/anime_status_slidable.h"
#include "anime_list_page/widgets/responsive_anime_list_layout.h"
#include "components/smooth_scroll/scroll_controller.h"
#include "friend_suggests/providers/friend_suggests_provider.h"
#include "navigation/responsive_scaffold.h"
#include "provider_container.h"
#include "utils/async.h"
#include "utils/list_layout_provider.h"
#include "utils/size_extensions.h"

namespace friend_suggests_page_detail {

QCoro::Task<void> reload(QPointer<FriendSuggestsProvider> holder)
{
    if (holder)
        co_await holder->loadList();
}

bool isGrid()
{
    return providers().listLayoutProvider()->isGrid();
}

} // namespace friend_suggests_page_detail

namespace fspd = friend_suggests_page_detail;

FriendSuggestsPage::FriendSuggestsPage(QWidget* parent) : QWidget(parent), holder_(new FriendSuggestsProvider(this))
{
    setObjectName(QStringLiteral("FriendSuggestsPage"));
    appBar_ = AppAppBar::withTitle(QStringLiteral("Советы друзей"));
    body_ = new QStackedWidget;
    placeholder_ = new ResponsiveAnimeListPlaceHolder(fspd::isGrid());
    placeholder_->setSafeTop(AppAppBar::kHeight);
    // The page owns the provider, yet a reload task or callback may still be around when both go,
    // hence the guarded copy.
    QPointer<FriendSuggestsProvider> guarded = holder_;
    auto* controller = new SmoothScrollController(0.0, this);
    layout_ = new ResponsiveAnimeListLayout(controller, [guarded] { return fspd::reload(guarded); });
    // Both rebind callbacks refuse, so a card is never pointed at another title and stays with the
    // holder it was built for.
    layout_->setBuilders([this](int i) { return gridCard(i); }, [](QWidget*, int) { return false; },
                         [this](int i) { return listCard(i); }, [](QWidget*, int) { return false; });
    auto applyOptions = [this] {
        ResponsiveAnimeListLayout::Options options;
        options.gridFlag = fspd::isGrid();
        options.safeTop = AppAppBar::kHeight;
        layout_->setOptions(options);
    };
    applyOptions();
    body_->addWidget(placeholder_);
    body_->addWidget(layout_);
    auto* scaffold = new ResponsiveScaffold(appBar_, body_, nullptr, nullptr, this);
    appBar_->setBackdropSource(body_);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->addWidget(scaffold);
    connect(holder_, &ChangeNotifier::changed, this, &FriendSuggestsPage::refresh);
    connect(providers().listLayoutProvider(), &ChangeNotifier::changed, this, [this, applyOptions] {
        applyOptions();
        // Forces the count branch in refresh: the number of titles is unchanged after a layout
        // switch, but the cards have to be built again.
        shownCount_ = -1;
        refresh();
    });
    // Nothing is loading yet, so this shows the layout with 0 items until the deferred load raises
    // the flag.
    refresh();
    QTimer::singleShot(0, this, [guarded] {
        if (guarded)
            spawn(guarded->loadList());
    });
}

// The provider is the page's first child, made in the initializer list, so leaving the cleanup to
// the base destructor could delete it ahead of the cards. Deleting the stack here also detaches it
// from the scaffold, so it is not deleted twice.
FriendSuggestsPage::~FriendSuggestsPage()
{
    // The cards go before the holders they show.
    delete body_;
    body_ = nullptr;
}

bool FriendSuggestsPage::showsPlaceholder() const
{
    return body_->currentWidget() == placeholder_;
}

void FriendSuggestsPage::refresh()
{
    if (holder_->isLoading) {
        // Only the first notification of a load swaps the skeleton; later ones during the same
        // load leave the running animation alone.
        if (!wasLoading_) {
            // A fresh skeleton (grid or list as chosen now) replays its slide-in.
            auto* fresh = new ResponsiveAnimeListPlaceHolder(fspd::isGrid());
            fresh->setSafeTop(AppAppBar::kHeight);
            body_->insertWidget(0, fresh);
            // removeWidget takes the old skeleton out of the stack without deleting it, so it is
            // deleted separately.
            body_->removeWidget(placeholder_);
            placeholder_->deleteLater();
            placeholder_ = fresh;
        }
        body_->setCurrentWidget(placeholder_);
        wasLoading_ = true;
        return;
    }
    wasLoading_ = false;
    body_->setCurrentWidget(layout_);
    const int count = int(holder_->suggestions.size());
    // With 5 titles shown and one settled, 4 differs from 5, so the layout is emptied and then
    // filled with 4. The starting value -1 makes the first pass take this branch even for an empty
    // list.
    if (count != shownCount_) {
        // A title left: the cards after it move up, so they are made again for their new places.
        layout_->setItemCount(0);
        layout_->setItemCount(count);
        shownCount_ = count;
    }
    // Called even when the count stands, since a reload can bring the same number of titles in new
    // holders.
    layout_->refreshItems();
}

QWidget* FriendSuggestsPage::gridCard(int index)
{
    AnimeGridCard::Options options;
    options.index = index;
    // Uses the width of the whole window, not of the page, at the moment the card is built.
    options.showScore = !SizeExtensions::isSm(double(window() ? window()->width() : width()));
    options.showSuggester = true;
    options.showNumber = true;
    // An index past the end of the list gives a null holder instead of an out-of-range read.
    const AnimeProviderPtr h = index < holder_->suggestions.size() ? holder_->suggestions[index] : nullptr;
    return new AnimeCardSlidable(new AnimeGridCard(h, options));
}

QWidget* FriendSuggestsPage::listCard(int index)
{
    AnimeListCard::Options options;
    options.index = index;
    options.showSuggester = true;
    const AnimeProviderPtr h = index < holder_->suggestions.size() ? holder_->suggestions[index] : nullptr;
    AnimeStatusSlidable::Options swipe;
    swipe.showSkip = true;
    return new AnimeStatusSlidable(new AnimeListCard(h, options), swipe);
}
