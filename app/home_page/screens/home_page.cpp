/*
 * Builds the home screen once, as a scrolling column of rows over a season backdrop, and
 * afterwards only updates those widgets in place. The shared providers push a change signal
 * without data; each signal makes the page read their present state again, through refreshRows for
 * the rows and refreshBanner for the banner slot. Resizes take a separate path, through
 * applySizeClass, which sets the margins and the backdrop. The constructor ends by running all
 * three by hand, so the page is right before the first signal or resize arrives.
 */
#include "home_page/screens/home_page.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>
#include <QVariantMap>

#include "anime_description_page/models/anime_list_filter.h"
#include "anime_list_page/widgets/content_row.h"
#include "components/banners/banners.h"
#include "components/default_reload_indicator.h"
#include "components/smooth_scroll/scroll_controller.h"
#include "components/smooth_scroll/smooth_scroll_area.h"
#include "favorites/providers/favorites_provider.h"
#include "home_page/providers/home_page_provider.h"
#include "home_page/providers/update_provider.h"
#include "home_page/widgets/home_app_bar.h"
#include "home_page/widgets/rating_banners.h"
#include "home_page/widgets/season_home_background.h"
#include "home_page/widgets/seasons_row.h"
#include "home_page/widgets/update_card.h"
#include "last_watch/last_watched_provider.h"
#include "last_watch/widgets/last_watched_row.h"
#include "navigation/global_navigator.h"
#include "navigation/responsive_scaffold.h"
#include "navigation/screen_registry.h"
#include "provider_container.h"
#include "utils/app_rating_provider.h"
#include "utils/async.h"
#include "utils/connectivity_provider.h"
#include "utils/my_theme.h"
#include "utils/size_extensions.h"

namespace home_page_detail {
// Pull to refresh: connectivity, followed titles and history start; the rows are awaited.
QCoro::Task<void> refreshAll()
{
    ProviderContainer& c = providers();
    // These three are started and left to run, so the returned task ends with loadAll even if one
    // of them is still busy. Their results reach the page through the providers and not through
    // this task.
    spawn(c.connectivityRiverpod()->checkConnection());
    spawn(c.favoriteProvider()->silentReload());
    spawn(c.lastWatchedProvider()->reload());
    co_await c.homePageProvider()->loadAll();
}

// The body behind the list: the page background, the backdrop on medium and large windows.
class Body : public QWidget {
public:
    std::function<void()> onResize;

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        if (onResize)
            onResize();
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), MyTheme::current().backgroundColor);
    }
};
} // namespace home_page_detail

namespace hp_d = home_page_detail;

HomePage::HomePage(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("HomePage"));
    ProviderContainer& c = providers();
    // The backdrop and the list are given the same controller, so it has to exist before either of
    // them.
    controller_ = new SmoothScrollController(0.0, this);

    auto* body = new hp_d::Body;
    // The callback uses list_, columnLayout_ and backdrop_, so it must not run before the
    // constructor has created them.
    body->onResize = [this] { applySizeClass(); };
    body_ = body;
    backdrop_ = new SeasonHomeBackground(controller_, body_);
    list_ = new SmoothScrollArea(controller_, Qt::Vertical, body_);
    list_->setObjectName(QStringLiteral("HomePageList"));
    column_ = new QWidget;
    // Without this the column could paint its own background over the backdrop that lies beneath
    // it.
    column_->setAttribute(Qt::WA_TranslucentBackground);
    columnLayout_ = new QVBoxLayout(column_);
    columnLayout_->setSpacing(0);

    smallAppBar_ = new SmallHomePageAppBar;
    columnLayout_->addWidget(smallAppBar_);
    bannerSlot_ = new QWidget;
    bannerSlot_->setObjectName(QStringLiteral("HomeBannerSlot"));
    auto* slotLayout = new QVBoxLayout(bannerSlot_);
    slotLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout_->addWidget(bannerSlot_);

    // The row's callbacks hold a QPointer, which turns null when the backdrop is deleted, so a
    // late call while the page is being destroyed does nothing.
    QPointer<SeasonHomeBackground> backdrop = backdrop_;
    seasonRow_ = new SeasonsRow(
        [backdrop](double wind) {
            if (backdrop)
                backdrop->setWind(wind);
        },
        [backdrop] {
            // The backdrop is hidden in the small size class, and a burst is then skipped.
            if (backdrop && backdrop->isVisible())
                backdrop->burst();
        });
    columnLayout_->addWidget(seasonRow_);
    continueRow_ = new LastWatchedRow;
    columnLayout_->addWidget(continueRow_);
    favoritesRow_ = new ContentRow(QStringLiteral("Отслеживаю"),
                                   [] { spawn(GlobalNavigator::instance().pushNamed(QStringLiteral("/favorites"))); });
    columnLayout_->addWidget(favoritesRow_);
    mostCommentedRow_ = new ContentRow(QStringLiteral("Обсуждаемые"), {}, new QWidget);
    columnLayout_->addWidget(mostCommentedRow_);
    anonsRow_ = new ContentRow(QStringLiteral("Анонсы"), [] {
        // The arguments are built on each call, so the filter is the one the provider gives at
        // that moment, not the one from when the page was made.
        const QVariantMap args{
            {QStringLiteral("filter"), QVariant::fromValue(ListFilterPtr(providers().homePageProvider()->anonsFilter()))},
            {QStringLiteral("useFilter"), false},
            {QStringLiteral("title"), QStringLiteral("Анонсы")},
        };
        spawn(GlobalNavigator::instance().pushNamed(QStringLiteral("/teleportedList"), args));
    });
    columnLayout_->addWidget(anonsRow_);
    columnLayout_->addSpacing(kBottomGap);
    list_->setContent(column_);

    auto* refresh = new DefaultReloadIndicator(list_, [] { return hp_d::refreshAll(); }, kRefreshEdgeOffset, body_);
    refresh->setObjectName(QStringLiteral("HomeReloadIndicator"));
    // The list was created as a child of the body and now moves into the indicator. The body's
    // layout therefore manages the indicator alone, and the list is reached through it.
    list_->setParent(refresh);

    auto* appBar = new HomePageAppBar;
    auto* scaffold = new ResponsiveScaffold(appBar, body_, ScreenRegistry::buildPart(ShellPart::HomePageEndDrawer, this),
                                           nullptr, this);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->addWidget(scaffold);
    // The reload indicator fills the body; the backdrop lies under it.
    auto* bodyLayout = new QVBoxLayout(body_);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    bodyLayout->addWidget(refresh);
    // The backdrop is in no layout: its place in the stacking order is set here and its geometry
    // in applySizeClass.
    backdrop_->lower();

    // A change in one holder refreshes everything, because the banner depends on several of them
    // at once. Passing this as the context object ends the connections when the page is destroyed.
    for (ChangeNotifier* holder : std::initializer_list<ChangeNotifier*>{
             c.homePageProvider(), c.favoriteProvider(), c.updateProvider(), c.appRatingProvider(), c.connectivityRiverpod()})
        connect(holder, &ChangeNotifier::changed, this, [this] {
            refreshRows();
            refreshBanner();
        });
    refreshRows();
    refreshBanner();
    applySizeClass();
}

HomePage::~HomePage() = default;

HomePage::Banner HomePage::chooseBanner()
{
    ProviderContainer& c = providers();
    ConnectivityProvider* connectivity = c.connectivityRiverpod();
    AppRatingProvider* rating = c.appRatingProvider();
    return chooseBanner(connectivity->isConnected(), connectivity->isServerReachable(),
                        c.updateProvider()->isUpdateAvailable(), rating->ratingBannerRaised(),
                        rating->telegramBannerRaised(), rating->relevantAdsBannerRaised());
}

// The order of the tests is the priority. With no connection and an update available the result is
// NoInternet; with both connection flags true, an update and a raised rating prompt it is Update,
// and the prompt waits.
HomePage::Banner HomePage::chooseBanner(bool connected, bool serverReachable, bool updateAvailable, bool rating,
                                        bool telegram, bool relevantAds)
{
    if (!connected)
        return Banner::NoInternet;
    if (!serverReachable)
        return Banner::ServerNotReachable;
    if (updateAvailable)
        return Banner::Update;
    if (rating)
        return Banner::AskRating;
    if (telegram)
        return Banner::AskTelegram;
    if (relevantAds)
        return Banner::RelevantAds;
    return Banner::None;
}

void HomePage::refreshBanner()
{
    const Banner next = chooseBanner();
    // An unchanged choice keeps the existing widget, so frequent holder signals do not rebuild the
    // banner or restart what it is showing. None needs no widget, so it also returns here when
    // banner_ is null.
    if (next == shownBanner_ && (banner_ || next == Banner::None))
        return;
    if (banner_) {
        // A prompt that is fading out finishes on its own time.
        auto* prompt = qobject_cast<HomePromptBanner*>(banner_);
        if (prompt && prompt->isDismissing() && next == Banner::None) {
            // From here shownBanner_ is None while banner_ still points to the fading prompt. A
            // further None returns at the top; a different banner does not wait for the fade.
            shownBanner_ = next;
            return;
        }
        // Deleting the widget also takes it out of the slot's layout, so the old and the new
        // banner never share the slot.
        delete banner_;
        banner_ = nullptr;
    }
    shownBanner_ = next;
    switch (next) {
    case Banner::None: break;
    case Banner::NoInternet: banner_ = new NoInternetConnectionBanner(providers().connectivityRiverpod()); break;
    case Banner::ServerNotReachable: banner_ = new ServerNotReachableBanner(providers().connectivityRiverpod()); break;
    case Banner::Update: banner_ = new UpdateCard; break;
    case Banner::AskRating: banner_ = new AskRatingBanner; break;
    case Banner::AskTelegram: banner_ = new AskTelegramBanner; break;
    case Banner::RelevantAds: banner_ = new RelevantAdsBanner; break;
    }
    // The banners are created without a parent; adding one to the layout makes bannerSlot_ its
    // owner.
    if (banner_)
        bannerSlot_->layout()->addWidget(banner_);
}

void HomePage::refreshRows()
{
    ProviderContainer& c = providers();
    HomePageProvider* home = c.homePageProvider();
    seasonRow_->setHolders(home->season(), home->seasonLoading());
    mostCommentedRow_->setHolders(home->mostCommented(), home->mostCommentedLoading());
    anonsRow_->setHolders(home->anons(), home->anonsLoading());
    FavoritesProvider* favorites = c.favoriteProvider();
    // An empty list stays visible while it loads and is hidden once loading ends with nothing in
    // it.
    favoritesRow_->setVisible(favorites->isLoading || !favorites->list.isEmpty());
    favoritesRow_->setHolders(favorites->list, favorites->isLoading);
}

void HomePage::applySizeClass()
{
    // The size class follows the top-level window, while the centring below follows the list,
    // which may be narrower than the window.
    const double w = window() ? window()->width() : width();
    const int cls = SizeExtensions::isSm(w) ? 0 : (SizeExtensions::isMd(w) ? 1 : 2);
    const int side = cls == 0 ? 0 : (cls == 1 ? kMediumInset : kLargeInset);
    const int top = cls == 0 ? 0 : (cls == 1 ? kMediumTopInset : kLargeTopInset);
    // Centred, at most 1500 wide.
    const int extra = std::max(0, (list_->width() - 2 * side - kMaxListWidth) / 2);
    // For a large window with a list 2000 wide, extra is (2000 - 160 - 1500) / 2 = 170, so each
    // side margin is 250 and the rows get 1500. At 1600 the difference is negative, extra is 0 and
    // the margins stay 80. Outside the small class the top margin also includes the app bar's
    // height, so the first row starts below the bar.
    columnLayout_->setContentsMargins(side + extra, top + (cls == 0 ? 0 : AppAppBar::kHeight), side + extra, 0);
    // sizeClass_ starts at -1, which matches no class, so the first call always sets the
    // backdrop's visibility.
    if (cls != sizeClass_) {
        sizeClass_ = cls;
        backdrop_->setVisible(cls != 0);
    }
    backdrop_->setGeometry(body_->rect());
}

void HomePage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    applySizeClass();
}

void registerHomeScreens()
{
    // The builder ignores both of its arguments and returns a new page without a parent, so the
    // caller has to take ownership of it.
    ScreenRegistry::setBuilder(RouteScreen::HomePage, [](const ScreenSpec&, QWidget*) -> QWidget* { return new HomePage; });
}
