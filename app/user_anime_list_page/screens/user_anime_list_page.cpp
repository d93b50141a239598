/*
 * Shows the tabs of the app-wide list holder and keeps the pager, the state switch and the bottom
 * bar in step through one TabController. A tap on a state button only asks the controller to
 * animate; highlights, label and indicator change when its signals come back. Each tab body reads
 * its titles and loading flag from the tab holder through weak pointers and refreshes on its
 * changed signal. layoutAppBar() picks the small or the wide arrangement and passes the bar's
 * height on to the bodies that exist.
 */
#include "user_anime_list_page/screens/user_anime_list_page.h"

#include <QBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include "anime_description_page/models/anime_list_filter.h"
#include "anime_list_page/providers/filter_provider.h"
#include "anime_list_page/providers/genres_provider.h"
#include "anime_list_page/screens/anime_list_page.h"
#include "anime_list_page/widgets/filter_panel.h"
#include "anime_list_page/widgets/list_app_bar_surface.h"
#include "anime_list_page/widgets/search_field.h"
#include "anime_list_page/widgets/title_list_body.h"
#include "components/animation/kit_animation.h"
#include "components/app_back_button.h"
#include "components/icons/app_icons.h"
#include "components/pager/pager_view.h"
#include "components/pager/tab_controller.h"
#include "components/smooth_scroll/scroll_controller.h"
#include "navigation/bottom_nav_bar.h"
#include "navigation/responsive_scaffold.h"
#include "navigation/screen_registry.h"
#include "provider_container.h"
#include "user_anime_list_page/providers/user_anime_list_provider.h"
#include "utils/async.h"
#include "utils/my_theme.h"
#include "utils/size_extensions.h"
#include "utils/user_anime_state.h"

namespace user_anime_list_page_detail {

const QString kWindowTitle = QStringLiteral("V E L M O R A - USER ANIME LIST");
const QString kTitle = QStringLiteral("Аниме лист пользователя");

// The tabs' states in tab order.
UserAnimeState stateOfTab(int index)
{
    // The order has to match UserAnimeListProvider::listProviders(), because buildTab() picks the
    // tab by position while the buttons take colour and icon from here. Any index other than 0 and
    // 2 gives plan to watch, the tab at 1.
    switch (index) {
    case 0:
        return UserAnimeState::completed;
    case 2:
        return UserAnimeState::banned;
    default:
        return UserAnimeState::planToWatch;
    }
}

// Pull to refresh of one tab. A plain function, so the task keeps its own copy of the holder.
QCoro::Task<void> reloadTab(std::weak_ptr<StatusAnimeListProvider> weak)
{
    // The locked holder is kept across the wait, so the tab lives until its load has ended.
    if (auto tab = weak.lock())
        co_await tab->loadList();
}

} // namespace user_anime_list_page_detail

using namespace user_anime_list_page_detail;

UserAnimeListPage::UserAnimeListPage(ListFilterPtr initialFilter, QWidget* parent)
    : QWidget(parent)
    , list_(providers().userAnimeListProvider())
{
    setWindowTitle(kWindowTitle);
    setObjectName(QStringLiteral("UserAnimeListPage"));
    if (!initialFilter)
        initialFilter = AnimeListFilter::userList();
    tabs_ = new TabController(3, kInitialTab, this);
    filter_ = new FilterProvider(initialFilter, list_, this);

    auto* bar = new ListAppBarSurface([this] { layoutAppBar(); });
    appBar_ = bar;
    appBar_->setObjectName(QStringLiteral("userAnimeListAppBar"));
    backButton_ = new AppBackButton(appBar_);
    auto* title = new QLabel(appBar_);
    title->setTextFormat(Qt::PlainText);
    title->setText(kTitle);
    title->setFont(MyTheme::current().titleTextStyle.withSize(22).font());
    title_ = title;
    filterButton_ = new AnimeListFilterIcon(filter_, appBar_);
    search_ = new AnimeListSearchField(filter_, nullptr, appBar_);
    switch_ = new UserStateSwitch(tabs_, appBar_);

    pager_ = new PagerView(tabs_->pageController(), 3, [this](int index) { return buildTab(index); });
    AnimeListEndDrawer::Options drawerOptions;
    drawerOptions.userListSort = true;
    drawerOptions.myListSwitch = false;
    auto* drawer = new AppEndDrawer(new AnimeListEndDrawer(filter_, drawerOptions));
    auto* shell = new BottomBarShell;
    bottomBar_ = new UserAnimeListBottomNavBar(tabs_);
    shell->setContent(bottomBar_);
    shell->setBackdropSource(pager_);
    auto* scaffold = new ResponsiveScaffold(appBar_, pager_, drawer, shell, this);
    bar->setBackdrop(pager_);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->addWidget(scaffold);
    // Runs after the rest is built because it reaches into the pager for the tab bodies and shows
    // or hides the bottom bar's shell.
    layoutAppBar();

    QPointer<UserAnimeListProvider> list = list_;
    // The page is the timer's context, so a page deleted before that turn starts no load; the
    // QPointer covers the list holder being gone by then. Until the load starts, the tabs show
    // whatever the app-wide holder still has.
    QTimer::singleShot(0, this, [list, initialFilter] {
        if (list)
            list->applyFilter(initialFilter);
    });
}

UserAnimeListPage::~UserAnimeListPage() = default;

ListFilterPtr UserAnimeListPage::filterFor(const ScreenSpec& spec)
{
    auto filter = AnimeListFilter::userList(spec.id);
    if (spec.fillFilter)
        filter->fromUrlParameters(spec.parameters, providers().genresProvider()->genres());
    return filter;
}

TitleListBody* UserAnimeListPage::tabBody(int index) const
{
    return qobject_cast<TitleListBody*>(pager_->pageWidget(index));
}

QWidget* UserAnimeListPage::buildTab(int index)
{
    if (!list_ || index < 0 || index >= list_->listProviders().size())
        return nullptr;
    const StatusAnimeListProviderPtr tab = list_->listProviders().at(index);
    std::weak_ptr<StatusAnimeListProvider> weak = tab;
    TitleListBody::Source source;
    // The returned pointer carries no ownership: the lock ends on return, so the list stays valid
    // only while the tab's owner keeps it. It must not be stored.
    source.titles = [weak]() -> const QList<AnimeProviderPtr>* {
        auto holder = weak.lock();
        return holder ? &holder->list : nullptr;
    };
    source.isLoading = [weak] {
        auto holder = weak.lock();
        return holder && holder->isLoading;
    };
    source.scroll = tab->scrollController();
    source.refresh = [weak] { return reloadTab(weak); };
    TitleListBody::Cards cards;
    // A body built later starts from the bar's present height; those already built get changes
    // from layoutAppBar().
    cards.safeTop = appBar_->height();
    cards.placeholderItems = kSkeletonItems;
    auto* body = new TitleListBody(std::move(source), std::move(cards));
    // With the body as receiver, Qt drops the connection when the body is deleted, although the
    // tab lives on.
    connect(tab.get(), &ChangeNotifier::changed, body, &TitleListBody::refresh);
    return body;
}

void UserAnimeListPage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutAppBar();
}

void UserAnimeListPage::layoutAppBar()
{
    const QWidget* win = window();
    // The window's width picks the arrangement, the bar's own width places the items. Both fall
    // back to the page's width, at least 1, while no size is known.
    const int windowWidth = win && win->width() > 0 ? win->width() : std::max(1, width());
    const bool small = SizeExtensions::isSm(windowWidth);
    const int barWidth = appBar_->width() > 0 ? appBar_->width() : std::max(1, width());
    const int barHeight = small ? kAppBarHeight : kMediumAppBarHeight;
    // The minimum is compared as well as the height, since a layout can give the bar the right
    // height before it has been fixed. When both match, the bodies are spared a new top inset on
    // each resize.
    if (appBar_->height() != barHeight || appBar_->minimumHeight() != barHeight) {
        appBar_->setFixedHeight(barHeight);
        for (int i = 0; i < 3; ++i)
            if (TitleListBody* body = tabBody(i))
                body->setSafeTop(barHeight);
    }
    if (bottomBar_ && bottomBar_->parentWidget())
        bottomBar_->parentWidget()->setVisible(small);
    ListAppBarRows{backButton_, filterButton_, title_, switch_, search_, 0}.place(barWidth, small);
}

// ---- UserStateSwitch ------------------------------------------------------------------------------

UserStateSwitch::UserStateSwitch(TabController* tabs, QWidget* parent)
    : QWidget(parent)
    , tabs_(tabs)
    , selected_(tabs ? tabs->index() : 0)
{
    setObjectName(QStringLiteral("userStateSwitch"));
    setCursor(Qt::PointingHandCursor);
    for (int i = 0; i < int(borders_.size()); ++i) {
        // The current tab's border starts at 1 and the others at 0, so the first paint shows the
        // final state without a fade.
        borders_[size_t(i)] = new KitAnimationController(kBorderMs, this, i == selected_ ? 1.0 : 0.0);
        connect(borders_[size_t(i)], &KitAnimationController::valueChanged, this, qOverload<>(&QWidget::update));
    }
    if (tabs) {
        connect(tabs, &TabController::indexChanged, this, [this] {
            if (!tabs_)
                return;
            // selected_ moves first, because the targets below and labelText() are read from it.
            // Going from tab 1 to tab 2 sends border 1 to 0 and border 2 to 1, while border 0
            // keeps its target of 0.
            selected_ = tabs_->index();
            for (int i = 0; i < int(borders_.size()); ++i)
                KitMotion::animateWhileVisible(borders_[size_t(i)], this, i == selected_ ? 1.0 : 0.0, kBorderMs,
                                               KitCurves::easeIn);
            update();
        });
    }
}

double UserStateSwitch::borderProgress(int index) const
{
    return index >= 0 && index < int(borders_.size()) ? borders_[size_t(index)]->value() : 0.0;
}

QString UserStateSwitch::labelText() const
{
    return stateString(stateOfTab(selected_));
}

QRect UserStateSwitch::buttonRect(int index) const
{
    // With a gap of 56 and a step of 40 + 8, the buttons start at x 56, 104 and 152.
    return {kLeadingGap + index * (kButton + kButtonGap), 0, kButton, kButton};
}

QSize UserStateSwitch::sizeHint() const
{
    const QFontMetrics metrics(MyTheme::current().titleTextStyle.withSize(20).withWeight(500).font());
    const int label = std::max(kLabelMinWidth, metrics.horizontalAdvance(QStringLiteral("Complete")) + 24);
    // QRect::right() is the last column inside, so 1 is added back: the third button ends at 152 +
    // 40 - 1 = 191, the label starts at 191 + 1 + 20 = 212, and the narrowest hint is 212 + 110 =
    // 322. paintEvent() repeats this sum, so the two have to change together.
    return {buttonRect(2).right() + 1 + kLabelGap + label, kButton};
}

void UserStateSwitch::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const MyTheme& theme = MyTheme::current();
    for (int i = 0; i < 3; ++i) {
        // Inset by 1, half the border's width, so that the pen stays inside the 40 by 40 button
        // instead of spilling over its edge.
        const QRectF box = QRectF(buttonRect(i)).adjusted(1, 1, -1, -1);
        const UserAnimeState state = stateOfTab(i);
        const double border = borderProgress(i);
        p.setPen(border > 0 ? QPen(KitColors::withOpacity(theme.accentColor, border), kBorderWidth) : QPen(Qt::NoPen));
        p.setBrush(stateColor(state));
        p.drawRoundedRect(box, kCorner, kCorner);
        const qreal icon = 24;
        AppIcons::paint(p, QRectF(box.center().x() - icon / 2, box.center().y() - icon / 2, icon, icon), AppIcons::userAnimeState(state),
                        Qt::white);
    }
    const QRectF label(buttonRect(2).right() + 1 + kLabelGap, 0.5, width() - (buttonRect(2).right() + 1 + kLabelGap) - 0.5,
                       kButton - 1);
    p.setPen(QPen(theme.outlineColor, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(label, theme.borderRadius, theme.borderRadius);
    ThemeTextStyle style = theme.titleTextStyle.withSize(20).withWeight(500);
    style.family = QStringLiteral("Rubik");
    p.setFont(style.font());
    p.setPen(style.color);
    p.drawText(label, Qt::AlignCenter, labelText());
}

void UserStateSwitch::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !tabs_)
        return;
    for (int i = 0; i < 3; ++i) {
        if (!buttonRect(i).contains(event->position().toPoint()))
            continue;
        if (i != selected_)
            tabs_->animateTo(i);
        return;
    }
}

// ---- UserAnimeListBottomNavBar ------------------------------------------------------------------

UserAnimeListBottomNavBar::UserAnimeListBottomNavBar(TabController* tabs, QWidget* parent)
    : QWidget(parent)
    , tabs_(tabs)
{
    setObjectName(QStringLiteral("userAnimeListBottomNavBar"));
    positionTarget_ = tabs ? tabs->animationValue() : 0.0;
    position_ = new KitAnimationController(kIndicatorMoveMs, this, positionTarget_);
    colorTo_ = colorFrom_ = indicatorColor(tabs ? tabs->index() : 0);
    // Starting at 1 means the fade is already over, so the first indicator colour is colorTo_
    // unmixed.
    colorChange_ = new KitAnimationController(kIndicatorColorMs, this, 1.0);
    connect(position_, &KitAnimationController::valueChanged, this, qOverload<>(&QWidget::update));
    connect(colorChange_, &KitAnimationController::valueChanged, this, qOverload<>(&QWidget::update));
    if (tabs) {
        // Followed on every tick, so the indicator follows a swipe between tabs.
        connect(tabs, &TabController::animationTick, this, &UserAnimeListBottomNavBar::follow);
        connect(tabs, &TabController::indexChanged, this, &UserAnimeListBottomNavBar::follow);
    }
}

void UserAnimeListBottomNavBar::follow()
{
    if (!tabs_)
        return;
    const double target = tabs_->animationValue();
    // The target is compared, not the shown value, which lags behind; ticks that leave the target
    // unchanged then don't restart the movement.
    if (target != positionTarget_) {
        positionTarget_ = target;
        KitMotion::animateWhileVisible(position_, this, target, kIndicatorMoveMs, KitCurves::ease);
    }
    const QColor color = indicatorColor(tabs_->index());
    if (color != colorTo_) {
        // The colour on show has to be taken before colorTo_ and the progress change. If a new tab
        // is chosen halfway through a fade, the next fade starts from that half-mixed colour;
        // taken later, the indicator would jump.
        colorFrom_ = indicatorColorNow();
        colorTo_ = color;
        colorChange_->setValue(0.0);
        KitMotion::animateWhileVisible(colorChange_, this, 1.0, kIndicatorColorMs);
    }
    update();
}

double UserAnimeListBottomNavBar::indicatorValue() const
{
    return position_->value();
}

QColor UserAnimeListBottomNavBar::indicatorColorNow() const
{
    return KitColors::lerp(colorFrom_, colorTo_, colorChange_->value());
}

double UserAnimeListBottomNavBar::indicatorLeft(double windowWidth, double value)
{
    // The centre moves through one, three and five sixths of the window width less 50. For a 350
    // wide window, 300 / 6 = 50 gives centres 50, 150 and 250 and left edges 25, 125 and 225; at
    // value 1.5 the centre is 200. Those centres are the middles of three 100 wide slots when this
    // bar is 300 wide.
    return (windowWidth - kIndicatorWidth) / 6.0 * (2 * value + 1) - kIndicatorWidth / 2.0;
}

QColor UserAnimeListBottomNavBar::indicatorColor(int index)
{
    // Checked first, because stateOfTab() would turn an index out of range into plan to watch.
    if (index < 0 || index > 2)
        return QColor(255, 165, 0);
    return stateColor(stateOfTab(index));
}

QRect UserAnimeListBottomNavBar::buttonRect(int index) const
{
    const int slot = width() / 3;
    return {index * slot, 0, slot, height()};
}

QSize UserAnimeListBottomNavBar::sizeHint() const
{
    return {300, BottomBarShell::kHeight};
}

void UserAnimeListBottomNavBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int index = tabs_ ? tabs_->index() : 0;
    const double value = indicatorValue();
    // The shell's width is the window's; this content sits inside its side insets.
    const double windowWidth = parentWidget() ? parentWidget()->width() : width() + 2 * BottomBarShell::kHorizontalInset;
    const QRectF indicator(indicatorLeft(windowWidth, value), 0, kIndicatorWidth, kIndicatorHeight);
    QPainterPath bar;
    // The rounded shape reaches 10 above the widget and is cut back to the 50 by 4 strip, so the
    // upper corners vanish and only the lower ones look rounded.
    bar.addRoundedRect(indicator.adjusted(0, -10, 0, 0), 10, 10);
    p.fillPath(bar.intersected([&] {
        QPainterPath clip;
        clip.addRect(indicator);
        return clip;
    }()), indicatorColorNow());
    const MyTheme& theme = MyTheme::current();
    for (int i = 0; i < 3; ++i) {
        const QRectF slot = buttonRect(i);
        const QRectF icon(slot.center().x() - kIconSize / 2, slot.center().y() - kIconSize / 2, kIconSize, kIconSize);
        if (i == index) {
            QColor shadow = theme.shadowColor;
            shadow.setAlphaF(0.3);
            AppIcons::paint(p, icon.translated(0, 1), AppIcons::userAnimeState(stateOfTab(i)), shadow);
        }
        AppIcons::paint(p, icon, AppIcons::userAnimeState(stateOfTab(i)), stateColor(stateOfTab(i)));
    }
}

void UserAnimeListBottomNavBar::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !tabs_)
        return;
    // Slots don't overlap, so at most one tab matches and the loop needs no early exit.
    for (int i = 0; i < 3; ++i)
        if (buttonRect(i).contains(event->position().toPoint()) && i != tabs_->index())
            tabs_->animateTo(i);
}

void registerUserAnimeListScreens()
{
    // The second argument is left unused: the page starts without a parent, so the caller of the
    // builder has to take ownership of it.
    ScreenRegistry::setBuilder(RouteScreen::UserAnimeListPage, [](const ScreenSpec& spec, QWidget*) -> QWidget* {
        return new UserAnimeListPage(UserAnimeListPage::filterFor(spec));
    });
}
