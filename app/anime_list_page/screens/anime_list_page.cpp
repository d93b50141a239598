/*
 * Builds the title list page and its filter drawer around holders that carry the state. Each page
 * constructor picks its list and filter holders, calls build() and starts loading one event loop
 * turn later. The list holder's notifications then switch the body between skeleton, banner and
 * list, and the list layout asks the page for cards or has it rebind recycled ones. The drawer
 * edits the filter object in place and notifies the filter holder; the list sees a new filter only
 * when it is applied.
 */
#include "anime_list_page/screens/anime_list_page.h"

#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTimer>
#include <QVariantMap>

#include "anime_description_page/models/anime_list_filter.h"
#include "anime_description_page/widgets/anime_grid_card.h"
#include "anime_description_page/widgets/anime_list_card.h"
#include "anime_list_page/providers/anime_list_provider.h"
#include "anime_list_page/providers/filter_provider.h"
#include "anime_list_page/providers/filter_provider_scope.h"
#include "anime_list_page/providers/genres_provider.h"
#include "anime_list_page/widgets/anime_status_slidable.h"
#include "anime_list_page/widgets/filter_panel.h"
#include "anime_list_page/widgets/list_app_bar_surface.h"
#include "anime_list_page/widgets/search_field.h"
#include "anime_list_page/widgets/responsive_anime_list_layout.h"
#include "components/app_back_button.h"
#include "components/authorized.h"
#include "components/banners/banners.h"
#include "components/buttons/app_button.h"
#include "components/buttons/kit_icon_button.h"
#include "components/filter/filter_switch_row.h"
#include "components/icons/app_icons.h"
#include "components/smooth_scroll/scroll_controller.h"
#include "components/smooth_scroll/smooth_scroll_area.h"
#include "components/text_field.h"
#include "navigation/responsive_scaffold.h"
#include "provider_container.h"
#include "utils/list_layout_provider.h"
#include "utils/my_theme.h"
#include "utils/size_extensions.h"

namespace anime_list_page_detail {

const QString kWindowTitle = QStringLiteral("V E L M O R A - ANIMES");
const QString kCatalogueTitle = QStringLiteral("Аниме лист");
constexpr int kSlot = 56;

QLabel* plainLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(parent);
    // The format is set before the text, so a title that contains markup characters is shown
    // literally.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    return label;
}

// Pull to refresh: the first page again. A plain function, so the task holds its own copy of the
// holder's pointer.
QCoro::Task<void> reloadList(QPointer<AnimeListProvider> list)
{
    // The list holder can be gone by the time the task runs; it then ends without loading.
    if (list)
        co_await list->loadList();
}

} // namespace anime_list_page_detail

using namespace anime_list_page_detail;

AnimeListPage::AnimeListPage(const RouteParameters& parameters, FilterProvider* filterHolder, QWidget* parent)
    : QWidget(parent)
{
    list_ = providers().animeListProvider();
    // The holder's own filter object: the route fills it, and the holder keeps it when reloading.
    ListFilterPtr filter = list_->filter;
    // The parameters are written into the list holder's filter object itself, with the genres
    // known at this moment.
    if (!parameters.isEmpty())
        filter->fromUrlParameters(parameters, providers().genresProvider()->genres());
    // The order is the holder passed in, then the nearest scope above the parent, then one made
    // here. The last is a child of the page and shares the list's filter object.
    filter_ = filterHolder ? filterHolder : FilterProviderScope::maybeOf(parent);
    if (!filter_) {
        filter_ = new FilterProvider(filter, list_, this);
        ownsFilter_ = true;
    }
    build(kCatalogueTitle, true, true);
    QPointer<AnimeListProvider> list = list_;
    // Delayed by one event loop turn, so the loading notification comes after construction. With
    // `this` as context the call is dropped if the page dies first, and the guarded pointer covers
    // a list holder that dies first.
    QTimer::singleShot(0, this, [list, filter] {
        if (list)
            list->applyFilter(filter);
    });
}

AnimeListPage::AnimeListPage(QString title, ListFilterPtr filter, bool useFilter, AnimeListProvider* listHolder,
                             QWidget* parent)
    : QWidget(parent)
{
    // A holder passed in stays with its owner and can outlive the page, so its titles are shared
    // with whoever opened it. One made here is a child of the page and dies with it.
    if (listHolder) {
        list_ = listHolder;
    } else {
        ownedList_ = new AnimeListProvider(this);
        list_ = ownedList_;
    }
    if (useFilter) {
        // Without a given filter the panel edits a fresh default one; the list takes over that
        // object at the first apply.
        ListFilterPtr edited = filter ? filter : ListFilterPtr(std::make_shared<AnimeListFilter>());
        filter_ = new FilterProvider(edited, list_, this);
        ownsFilter_ = true;
    }
    build(title, useFilter, false);
    QPointer<AnimeListProvider> list = list_;
    // loadList is called rather than applyFilter because `filter` may be null here: loadList then
    // keeps the list's current filter, while applyFilter would store the null.
    QTimer::singleShot(0, this, [list, filter] {
        if (list)
            spawn(list->loadList(filter));
    });
}

AnimeListPage::~AnimeListPage() = default;

// Creates the widgets once and connects them to the holders, so list_ and filter_ must be set
// before the call. `withSearch` decides on the search field, the filter button and the drawer
// together; `bottomSpace` adds a margin below the body.
void AnimeListPage::build(const QString& title, bool withSearch, bool bottomSpace)
{
    setWindowTitle(kWindowTitle);
    setObjectName(QStringLiteral("AnimeListPage"));

    // App bar.
    auto* bar = new ListAppBarSurface([this] { layoutAppBar(); });
    appBar_ = bar;
    appBar_->setObjectName(QStringLiteral("animeListAppBar"));
    backButton_ = new AppBackButton(appBar_);
    title_ = plainLabel(title, appBar_);
    title_->setObjectName(QStringLiteral("animeListTitle"));
    title_->setFont(MyTheme::current().titleTextStyle.withSize(22).font());
    if (withSearch) {
        search_ = new AnimeListSearchField(filter_, nullptr, appBar_);
    }
    if (filter_ && withSearch) {
        filterButton_ = new AnimeListFilterIcon(filter_, appBar_);
    }

    // Body.
    body_ = new QStackedWidget;
    auto* holder = new QWidget;
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, bottomSpace ? kBottomSpace : 0);
    column->setSpacing(0);
    column->addWidget(body_);
    const bool gridFlag = providers().listLayoutProvider()->isGrid();
    placeholder_ = new ResponsiveAnimeListPlaceHolder(gridFlag);
    nothingFound_ = new NothingFoundBanner;
    // The reload callback holds the list pointer instead of the page, so a pull that is still
    // loading does not depend on the page staying alive.
    QPointer<AnimeListProvider> list = list_;
    layout_ = new ResponsiveAnimeListLayout(list_->scrollController(),
                                            [list] { return anime_list_page_detail::reloadList(list); });
    // One rebind serves grid and list cards, since it checks the type of the card it is given.
    layout_->setBuilders([this](int i) { return gridCard(i); }, [this](QWidget* w, int i) { return rebind(w, i); },
                         [this](int i) { return listCard(i); }, [this](QWidget* w, int i) { return rebind(w, i); });
    layout_->setOptions(listOptions());
    body_->addWidget(placeholder_);
    body_->addWidget(nothingFound_);
    body_->addWidget(layout_);

    QWidget* drawer = (filter_ && withSearch) ? new AppEndDrawer(new AnimeListEndDrawer(filter_)) : nullptr;
    scaffold_ = new ResponsiveScaffold(appBar_, holder, drawer, nullptr, this);
    bar->setBackdrop(holder);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->addWidget(scaffold_);

    connect(list_, &ChangeNotifier::changed, this, &AnimeListPage::refresh);
    connect(providers().listLayoutProvider(), &ChangeNotifier::changed, this,
            [this] { layout_->setOptions(listOptions()); });
    // The bar's height has to be fixed before refresh(), because a skeleton made there takes its
    // top inset from that height.
    layoutAppBar();
    refresh();
}

QWidget* AnimeListPage::currentBody() const
{
    return body_->currentWidget();
}

// Chooses the body from the list holder's state and runs on each of its notifications, so it must
// cope with repeated calls in the same state.
void AnimeListPage::refresh()
{
    if (!list_)
        return;
    if (list_->isLoading) {
        // Only the first notification of a loading run builds a skeleton. Later ones find
        // wasLoading_ set and the skeleton showing, and leave its animation alone.
        if (!wasLoading_ || body_->currentWidget() != placeholder_) {
            // A fresh skeleton replays its slide-in.
            auto* fresh = new ResponsiveAnimeListPlaceHolder(providers().listLayoutProvider()->isGrid());
            fresh->setSafeTop(appBar_->height());
            body_->insertWidget(0, fresh);
            body_->removeWidget(placeholder_);
            // removeWidget takes the old skeleton out of the stack without destroying it, so it is
            // deleted here, once control is back in the event loop.
            placeholder_->deleteLater();
            placeholder_ = fresh;
            body_->setCurrentWidget(placeholder_);
        }
        wasLoading_ = true;
        return;
    }
    wasLoading_ = false;
    layout_->showInBody(body_, nothingFound_, int(list_->list.size()), shownCount_);
}

ResponsiveAnimeListLayout::Options AnimeListPage::listOptions() const
{
    ResponsiveAnimeListLayout::Options options;
    options.gridFlag = providers().listLayoutProvider()->isGrid();
    options.safeTop = appBar_ ? appBar_->height() : 0;
    return options;
}

QWidget* AnimeListPage::gridCard(int index)
{
    AnimeGridCard::Options options;
    options.index = index;
    options.showScore = true;
    options.showNumber = true;
    options.filled = true;
    options.autofocus = index == 0;
    // An index past the end of the list gives a card without a holder instead of an out-of-range
    // read.
    const AnimeProviderPtr holder = list_ && index < list_->list.size() ? list_->list[index] : nullptr;
    return new AnimeCardSlidable(new AnimeGridCard(holder, options));
}

QWidget* AnimeListPage::listCard(int index)
{
    AnimeListCard::Options options;
    options.index = index;
    options.showEpisodes = true;
    const AnimeProviderPtr holder = list_ && index < list_->list.size() ? list_->list[index] : nullptr;
    return new AnimeStatusSlidable(new AnimeListCard(holder, options));
}

// Points a recycled card at the title now at `index`, which must not be negative. False means
// nothing was changed: the list holder is gone, the index is past the end, or the card is of
// neither known type.
bool AnimeListPage::rebind(QWidget* card, int index)
{
    if (!list_ || index >= list_->list.size())
        return false;
    const AnimeProviderPtr holder = list_->list[index];
    // gridCard and listCard return the card inside a swipe wrapper, while the options and the
    // holder belong to the card within.
    if (auto* swipe = qobject_cast<StatusSlidableBase*>(card))
        card = swipe->slidable()->child();
    if (auto* grid = qobject_cast<AnimeGridCard*>(card)) {
        // Starting from the card's present options keeps everything that does not depend on its
        // place.
        AnimeGridCard::Options options = grid->options();
        options.index = index;
        // Only a newly built first card asks for focus; one recycled to index 0 while scrolling
        // must not take it again.
        options.autofocus = false;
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

void AnimeListPage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutAppBar();
}

// Places the bar's parts by hand for three size classes: the small one hides the title, the medium
// one puts the search on a second row, and the wide one has title and search side by side. It runs
// from build(), on page resizes and through the callback given to the bar.
void AnimeListPage::layoutAppBar()
{
    // The bar gets its callback before the back button exists; a call that early has nothing to
    // place.
    if (!backButton_)
        return;
    // Before the first layout the width can be 0, and 1280 stands in for it.
    const int w = width() > 0 ? width() : 1280;
    const QWidget* win = window();
    // The size class follows the window's width but positions follow the bar's own width, so a
    // narrow page in a wide window still gets the wide arrangement.
    const int windowWidth = win ? win->width() : w;
    const bool small = SizeExtensions::isSm(windowWidth);
    const bool medium = SizeExtensions::isMd(windowWidth);
    const int barWidth = appBar_->width() > 0 ? appBar_->width() : w;
    const bool twoRows = medium && search_;
    const int barHeight = twoRows ? kMediumAppBarHeight : kAppBarHeight;
    // The minimum height is compared too, since a bar can have the right height by chance without
    // being fixed to it. When both match, the list and skeleton options are not set again on each
    // resize.
    if (appBar_->height() != barHeight || appBar_->minimumHeight() != barHeight) {
        appBar_->setFixedHeight(barHeight);
        // The body extends behind the bar: the list starts below it.
        if (layout_)
            layout_->setOptions(listOptions());
        if (placeholder_)
            placeholder_->setSafeTop(barHeight);
    }
    backButton_->setGeometry(0, 0, kSlot, kSlot);
    const int filterLeft = barWidth - kSlot;
    if (filterButton_)
        filterButton_->setGeometry(filterLeft, 0, kSlot, kSlot);
    const int rowRight = search_ ? filterLeft : barWidth;
    constexpr int kGap = 8;
    // The field's box (below its label margin) is centred in its 56-high row.
    const int fieldHeight = search_ ? search_->sizeHint().height() : 0;
    // The box's own top offset is taken off so that the box, not the whole field, is centred. With
    // a box 40 high starting at 8, (56 - 40) / 2 - 8 puts the field at 0.
    const int fieldTop = search_ ? (kSlot - int(search_->boxRect().height())) / 2 - int(search_->boxRect().top()) : 0;
    if (!search_) {
        // One slot is left free on both sides, though only the left one holds a button here, which
        // keeps the title's area centred in the bar.
        title_->setGeometry(kSlot, 0, std::max(0, barWidth - 2 * kSlot), kSlot);
        title_->setVisible(true);
        return;
    }
    if (small) {
        title_->setVisible(false);
        // For a bar 400 wide the filter button starts at 344, so the field gets 344 - 56 - 8 = 280
        // and ends at 336, 8 before the button.
        search_->setGeometry(kSlot, fieldTop, std::max(0, rowRight - kSlot - kGap), fieldHeight);
    } else if (medium) {
        title_->setVisible(true);
        title_->setAlignment(Qt::AlignCenter);
        title_->setGeometry(kSlot, 0, std::max(0, barWidth - 2 * kSlot), kSlot);
        search_->setGeometry(16, kSlot + fieldTop, std::max(0, barWidth - 32), fieldHeight);
    } else {
        title_->setVisible(true);
        title_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        // Holding back 200 leaves the title at least 184 after the two gaps of 8, unless the bar
        // is too narrow for any field. In a bar 1000 wide, rowRight is 944 and the field may take
        // up to 688 before its own maximum applies.
        const int fieldWidth = std::min(int(SearchField::kMaxWidth), std::max(0, rowRight - kSlot - 200));
        // Continuing with rowRight at 944 and a field 400 wide, the title gets 472 and ends at
        // 528, and the field runs from 536 to 936.
        const int titleWidth = std::max(0, rowRight - kGap - fieldWidth - kSlot - kGap);
        title_->setGeometry(kSlot, 0, titleWidth, kSlot);
        search_->setGeometry(rowRight - kGap - fieldWidth, fieldTop, fieldWidth, fieldHeight);
    }
}

AnimeListEndDrawer::AnimeListEndDrawer(FilterProvider* holder, QWidget* parent)
    : AnimeListEndDrawer(holder, Options{}, parent)
{
}

// `holder` must not be null, as its filter is read directly while the parts are built. It is not
// owned: the callbacks check for it because it can be destroyed before the drawer.
AnimeListEndDrawer::AnimeListEndDrawer(FilterProvider* holder, Options options, QWidget* parent)
    : QWidget(parent)
    , holder_(holder)
{
    setObjectName(QStringLiteral("animeListEndDrawer"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 16, 0, 0);
    column->setSpacing(0);
    auto* title = plainLabel(QStringLiteral("Фильтр"), this);
    title->setFont(MyTheme::current().titleTextStyle.withSize(22).font());
    title->setContentsMargins(16, 0, 16, 8);
    column->addWidget(title);

    // The sections scroll; the apply row stays below them.
    auto* sections = new QWidget;
    auto* list = new QVBoxLayout(sections);
    list->setContentsMargins(8, 0, 8, 8);
    list->setSpacing(8);
    QPointer<FilterProvider> guarded = holder;
    const auto notify = [guarded] {
        if (guarded)
            guarded->notify();
    };
    if (options.sortButtons) {
        sort_ = new FilterSortButtons(holder->filter->sort, [guarded](const QString& key) {
            if (!guarded)
                return;
            // Goes through the holder to the filter it has at the time of the click. A filter
            // captured at construction would be the wrong object after a reset.
            guarded->filter->sort = key;
            guarded->notify();
        }, options.userListSort, sections);
        list->addWidget(sort_);
    }
    if (options.topSection)
        list->addWidget(options.topSection);
    genres_ = new GenresFilter(holder->filter, notify, providers().genresProvider(), sections);
    list->addWidget(genres_);
    statusTypes_ = new FilterStatusTypesButtons(holder->filter, notify, sections);
    list->addWidget(statusTypes_);
    if (options.myListSwitch) {
        // Follows the session while the panel exists: signing in shows the switch, signing out
        // removes it.
        auto* myList = new Authorized([this]() -> QWidget* {
            // The value is read when the row is built, so a switch that appears after a later
            // sign-in starts from the filter's current state.
            auto* row = new SwitchRow(holder_ ? holder_->filter->fromMyList : false, QStringLiteral("Аниме из моего списка"),
                                      [this](bool v) {
                                          if (!holder_)
                                              return;
                                          holder_->filter->fromMyList = v;
                                          holder_->notify();
                                      });
            myList_ = row;
            return row;
        }, {}, {}, sections);
        myList->setObjectName(QStringLiteral("myListSwitch"));
        list->addWidget(myList);
    }
    hasVideo_ = new SwitchRow(holder->filter->hasVideo, QStringLiteral("Доступно к просмотру"), [this](bool v) {
        if (!holder_)
            return;
        holder_->filter->hasVideo = v;
        holder_->notify();
    });
    list->addWidget(hasVideo_);
    // The stretch takes up spare height, so short content stays at the top instead of spreading
    // out.
    list->addStretch(1);
    auto* scroll = new SmoothScrollArea;
    scroll->setContent(sections);
    column->addWidget(scroll, 1);
    buttons_ = new FilterApplyButtons(holder, this);
    column->addWidget(buttons_);
    // The drawer hears its own edits this way as well, since each of them ends in the holder's
    // notification.
    connect(holder, &ChangeNotifier::changed, this, &AnimeListEndDrawer::refresh);
    refresh();
}

QWidget* AnimeListEndDrawer::applyButton() const
{
    return buttons_->applyButton();
}

QWidget* AnimeListEndDrawer::cleanButton() const
{
    return buttons_->cleanButton();
}

void AnimeListEndDrawer::refresh()
{
    // Once the holder is gone the parts keep the values they showed last.
    if (!holder_)
        return;
    // The holder may have replaced its filter (reset): the parts edit the new one.
    if (sort_)
        sort_->setSort(holder_->filter->sort);
    statusTypes_->rebind(holder_->filter);
    genres_->rebind(holder_->filter);
    // The switch is absent when its option is off or while Authorized has not built the row.
    if (myList_)
        myList_->setValue(holder_->filter->fromMyList);
    hasVideo_->setValue(holder_->filter->hasVideo);
}
