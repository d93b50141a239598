// velmora-test: timeout=300
// The title page over the fake backend with recording stand-ins for the player, the comments and
// the desktop: which tab it opens on, the not-found page, the card's holder after closing, the
// dispose order, F5, the media key, the inline picture-in-picture rules, the dubs tab, the status
// card and speed dial, the action buttons, the description sections, the related and similar
// sections, the loading page, the suggest dialog, and a title opened from a catalogue card.
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QtTest>

#include "anime_description_page/providers/dubs_provider.h"
#include "admin_page/providers/app_on_review_status_provider.h"
#include "anime_description_page/models/last_watched_anime.h"
#include "anime_description_page/models/list_filter_base.h"
#include "anime_description_page/screens/anime_description_page.h"
#include "anime_description_page/screens/title_page_scope.h"
#include "anime_description_page/widgets/anime_grid_card.h"
#include "anime_description_page/widgets/anime_list_card.h"
#include "anime_description_page/widgets/app_expansion_tile.h"
#include "anime_description_page/widgets/description_layout.h"
#include "anime_description_page/widgets/description_placeholder.h"
#include "anime_description_page/widgets/description_sections.h"
#include "anime_description_page/widgets/dubs_tab.h"
#include "anime_description_page/widgets/related_sections.h"
#include "anime_description_page/widgets/status_controls.h"
#include "anime_description_page/widgets/suggest_dialog.h"
#include "anime_description_page/widgets/title_tabs.h"
#include "components/blurred_sliver_app_bar.h"
#include "components/buttons/app_button.h"
#include "components/buttons/kit_icon_button.h"
#include "components/pager/pager_view.h"
#include "components/pager/tab_controller.h"
#include "anime_description_page/widgets/image_viewers.h"
#include "components/smooth_scroll/lazy_list_view.h"
#include "components/smooth_scroll/scroll_controller.h"
#include "components/smooth_scroll/scroll_position.h"
#include "components/smooth_scroll/smooth_scroll_area.h"
#include "navigation/app_navigator.h"
#include "navigation/global_navigator.h"
#include "navigation/nav_route.h"
#include "navigation/navigation.h"
#include "components/snack_bar.h"
#include "support/event_drain.h"
#include "navigation/routes.h"
#include "utils/async.h"
#include "utils/clock.h"
#include "navigation/screen_registry.h"
#include "provider_container.h"
#include "support/nav_window.h"
#include "support/task_runner.h"
#include "user_profile_page/widgets/profile_image.h"
#include "title_page_fixture.h"

using namespace title_page_test;

namespace tst_title_page_screen_detail {

// A page of title `id` shown at `width` × `height`.
std::unique_ptr<AnimeDescriptionPage> openPage(qint64 id, int width, int height, AnimeDescriptionPage::Inputs in = {})
{
    in.animeId = id;
    auto page = std::make_unique<AnimeDescriptionPage>(in);
    page->resize(width, height);
    page->show();
    return page;
}

bool loaded(const AnimeDescriptionPage& page)
{
    return testsupport::waitUntil([&] { return page.content() == AnimeDescriptionPage::Content::loaded; });
}

template <typename T>
T* findVisible(QWidget* root, const QString& name = QString())
{
    for (T* w : root->findChildren<T*>(name))
        if (w->isVisibleTo(root))
            return w;
    return nullptr;
}

QStringList labelTexts(QWidget* root)
{
    QStringList out;
    for (QLabel* l : root->findChildren<QLabel*>())
        if (l->isVisibleTo(root))
            out << l->text();
    return out;
}

QPushButton* buttonWithText(QWidget* root, const QString& text)
{
    for (QPushButton* b : root->findChildren<QPushButton*>())
        if (b->text() == text && b->isVisibleTo(root))
            return b;
    return nullptr;
}


// `count` studios, ids 101 …, the first the most popular.
QJsonArray studiosJson(int count)
{
    QJsonArray out;
    for (int i = 1; i <= count; ++i)
        out.append(QJsonObject{{QStringLiteral("id"), 100 + i},
                               {QStringLiteral("kodikId"), QString::number(100 + i)},
                               {QStringLiteral("episodesCount"), 12},
                               {QStringLiteral("containsSpecials"), false},
                               {QStringLiteral("studioName"), QStringLiteral("Студия %1").arg(i)},
                               {QStringLiteral("isSubtitles"), false},
                               {QStringLiteral("isInternal"), false},
                               {QStringLiteral("containsOVA"), false},
                               {QStringLiteral("popularity"), 1000 - i}});
    return out;
}

// A wheel turn of `angleY` over `pos` of `root`, delivered to the widget under it and handed up
// the parents until one takes it, as the application delivers a wheel from the window system.
void wheelAt(QWidget* root, QPoint pos, int angleY)
{
    QWidget* target = root->childAt(pos);
    for (QWidget* w = target ? target : root; w; w = w == root ? nullptr : w->parentWidget()) {
        const QPointF local = w->mapFrom(root, QPointF(pos));
        QWheelEvent e(local, w->mapToGlobal(local), QPoint(), QPoint(0, angleY), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(w, &e);
        if (e.isAccepted())
            return;
    }
}

// The dubs tab of `page` shown (the player tab, its pages settled) with its studio rows listed.
DubsTab* showDubsTab(AnimeDescriptionPage& page)
{
    DubsTab* tab = page.dubsTab();
    if (!tab || !testsupport::waitUntil([&] { return tab->listState() == DubsTab::ListState::items; }))
        return nullptr;
    page.tabs()->animateTo(TitleTabs::kPlayerTab);
    if (!testsupport::waitUntil([&] {
            return tab->isVisible() && !page.tabs()->indexIsChanging() && page.tabs()->animationValue() == 0;
        }))
        return nullptr;
    return tab;
}

// The list row showing studio `id`.
DubsTabRow* rowOf(DubsTab* tab, qint64 id)
{
    LazyListView* list = tab->listView();
    const QList<qint64> ids = tab->listedStudioIds();
    for (int index : list->builtIndexes()) {
        auto* row = qobject_cast<DubsTabRow*>(list->builtItem(index));
        if (row && index < ids.size() && ids[index] == id && row->content()
            && row->content()->objectName() == QStringLiteral("dubListTile"))
            return row;
    }
    return nullptr;
}

} // namespace tst_title_page_screen_detail

using namespace tst_title_page_screen_detail;

class TestTitlePageScreen : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        fx_ = std::make_unique<Fixture>();
        fx_->answer(QStringLiteral("GetDescription"), description(5));
        fx_->answer(QStringLiteral("Similar"), "[]");
    }
    void cleanup() { fx_.reset(); }

    void initialTabAndCommentTarget();
    void notFoundRunsNothingElse();
    void cardHolderWorksAfterClose();
    void disposeOrder();
    void f5RefreshesOncePerFiveSeconds();
    void f5UnderADialogIsNotThePages();
    void mediaKeyRules();
    void inlinePipAtMedium();
    void smallTabPipRule();
    void overscrollShowsDescriptionText();
    void dubsTabBackAndBanners();
    void dubsTabSlidesBetweenListAndPlayer();
    void dubsTabListScrollsUnderItsPinnedHeader();
    void dubsTabListFollowsResizes();
    void dubsTabRowsComeAndGoWhenTheOrderChanges();
    void backRequestsReachThePageGuard();
    void playButtonWorksAfterShrinking();
    void webPlayerFullWindowFollowsThePlayer();
    void webPlayerFullWindowKeepsTheScrollPosition_data();
    void webPlayerFullWindowKeepsTheScrollPosition();
    void galleryFollowsTheRowAndFades();
    void screenshotRowDragsAndWheels();
    void statusCardGuestAndMarks();
    void speedDialMarks();
    void actionButtons();
    void descriptionSections();
    void similarAndRelated();
    void placeholders();
    void suggestDialog();
    void openFromCardAndBack();
    void windowTitleFollowsTheTitle();

private:
    std::unique_ptr<Fixture> fx_;
};

void TestTitlePageScreen::initialTabAndCommentTarget()
{
    {
        auto page = openPage(5, 400, 800);
        QCOMPARE(page->tabs()->index(), 1);
        QVERIFY(loaded(*page));
        QCOMPARE(fx_->comments.last()->calls.filter(QStringLiteral("firstLoadComments")),
                 QStringList{QStringLiteral("firstLoadComments(-,-)")});
        QCOMPARE(page->applicationTitle(), QStringLiteral("V E L M O R A - Тайтл 5"));
    }
    {
        AnimeDescriptionPage::Inputs in;
        in.lastWatched = std::make_shared<LastWatchedAnime>();
        auto page = openPage(5, 400, 800, in);
        QCOMPARE(page->tabs()->index(), 0);
    }
    {
        AnimeDescriptionPage::Inputs in;
        in.commentId = 31;
        in.replyId = 4;
        auto page = openPage(5, 400, 800, in);
        QCOMPARE(page->tabs()->index(), 1);
        QVERIFY(testsupport::waitUntil([&] { return page->tabs()->index() == 2; }));
        QVERIFY(fx_->comments.last()->calls.contains(QStringLiteral("firstLoadComments(31,4)")));
        // The small window's pages slide to the comments tab; the other two stay built off screen.
        PagerView* pager = page->descriptionLayout()->tabView();
        QVERIFY(pager);
        QCOMPARE(pager->controller(), page->tabs()->pageController());
        QVERIFY(testsupport::waitUntil([&] { return page->tabs()->animationValue() == 2.0; }));
        QCOMPARE(pager->builtPages(), (QList<int>{0, 1, 2}));
        QVERIFY(pager->pageWidget(2)->isVisible());
        QVERIFY(!pager->pageWidget(1)->isVisible());
        QCOMPARE(pager->pageWidget(0), static_cast<QWidget*>(page->dubsTab()));
        // The play button's move back to the player tab keeps the same page widgets.
        QWidget* description = pager->pageWidget(1);
        page->tabs()->animateTo(0);
        QVERIFY(testsupport::waitUntil([&] { return page->tabs()->animationValue() == 0.0; }));
        QVERIFY(page->dubsTab()->isVisible());
        QCOMPARE(pager->pageWidget(1), description);
    }
}

void TestTitlePageScreen::overscrollShowsDescriptionText()
{
    fx_->answer(QStringLiteral("GetDescription"),
                description(5, {{QStringLiteral("description"), QString(QStringLiteral("Длинный текст. ")).repeated(400)}}));
    auto page = openPage(5, 1280, 720);
    QVERIFY(loaded(*page));
    SmoothAutoScrollController* scroll = page->scrollController();
    QVERIFY(testsupport::waitUntil([&] { return scroll->position() && scroll->position()->maxScrollExtent() > 500; }));
    const double end = scroll->position()->maxScrollExtent();
    // Scrolling down slides the background's mask up at half the speed.
    SlidingBackground* sliding = nullptr;
    for (SlidingBackground* b : page->descriptionLayout()->findChildren<SlidingBackground*>())
        if (b != page->dubsTab()->slidingBackground())
            sliding = b;
    QVERIFY(sliding);
    scroll->jumpTo(100);
    QCOMPARE(sliding->offset(), -50.0);
    // Reaching the end is not enough; dragging 100 past it shows the text.
    scroll->jumpTo(end);
    QVERIFY(!page->holder()->isDescriptionTextShown);
    ScrollPosition* position = scroll->position();
    position->beginDrag();
    while (position->pixels() < end + AnimeDescriptionPage::kRevealOverscroll) {
        position->dragUpdate(-10);
        QCOMPARE(page->holder()->isDescriptionTextShown,
                 position->pixels() >= end + AnimeDescriptionPage::kRevealOverscroll);
    }
    position->endDrag(0);
}

void TestTitlePageScreen::notFoundRunsNothingElse()
{
    fx_->answer(QStringLiteral("GetDescription"), "{}", 404);
    AnimeDescriptionPage::Inputs in;
    in.commentId = 31;
    auto page = openPage(5, 1280, 720, in);
    QVERIFY(testsupport::waitUntil([&] { return page->content() == AnimeDescriptionPage::Content::notFound; }));
    QVERIFY(labelTexts(page.get()).contains(QStringLiteral("Аниме не найдено")));
    QCOMPARE(fx_->comments.last()->calls, QStringList{QStringLiteral("setTabController")});
    QVERIFY(fx_->desktop.calls.filter(QStringLiteral("showAnime")).isEmpty());
    QCOMPARE(page->tabs()->index(), 1);
    // An unreadable description ends the same way.
    fx_->backend->setAnswer(QStringLiteral("GetDescription"), testsupport::FakeAnswer::text("not json"));
    auto second = openPage(5, 1280, 720);
    QVERIFY(testsupport::waitUntil([&] { return second->content() == AnimeDescriptionPage::Content::notFound; }));
}

void TestTitlePageScreen::cardHolderWorksAfterClose()
{
    auto anime = Anime::fromJsonList(shortTitle(5));
    QVERIFY(anime);
    auto holder = std::make_shared<AnimeProvider>(anime);
    {
        AnimeDescriptionPage::Inputs in;
        in.holder = holder;
        auto page = openPage(5, 1500, 900, in);
        // The card's record shows at once, before the description arrives.
        QCOMPARE(page->holder(), holder);
        QVERIFY(loaded(*page));
    }
    fx_->answer(QStringLiteral("UserAnimeList"), "true");
    QCoro::waitFor(holder->setStatus(UserAnimeState::planToWatch));
    QCOMPARE(holder->anime->userState, std::optional<UserAnimeState>(UserAnimeState::planToWatch));
    QCOMPARE(fx_->backend->count(QStringLiteral("UserAnimeList")), 1);
}

void TestTitlePageScreen::disposeOrder()
{
    auto page = openPage(5, 1280, 720);
    QVERIFY(loaded(*page));
    QPointer<RecordingVideoPlayer> player = fx_->players.last();
    QPointer<NoComments> comments = fx_->comments.last();
    player->started = true;
    page->dubs()->playerType = PlayerType::internal;
    player->notifyListeners(); // arms the media key: a session exists now
    fx_->desktop.advertReached = true;
    fx_->desktop.pipShown = true;
    fx_->desktop.calls.clear();
    fx_->disposals.clear();
    page.reset();
    QCOMPARE(fx_->desktop.calls,
             (QStringList{QStringLiteral("exitMiniPlayer"), QStringLiteral("exitPlayerFullscreen"),
                          QStringLiteral("release"), QStringLiteral("showLoadedAdvert"), QStringLiteral("closePip")}));
    QCOMPARE(fx_->disposals, (QStringList{QStringLiteral("comments"), QStringLiteral("player")}));
    QVERIFY(player.isNull() && comments.isNull());
}

void TestTitlePageScreen::f5RefreshesOncePerFiveSeconds()
{
    auto page = openPage(5, 1280, 720);
    QVERIFY(loaded(*page));
    qint64 now = 1000;
    page->setMonotonicClock([&] { return now; });
    auto refreshes = [&] { return fx_->comments.last()->calls.count(QStringLiteral("refresh")); };
    QVERIFY(page->handleCommentsRefreshKey(Qt::Key_F5, true));
    now += 4999;
    QVERIFY(page->handleCommentsRefreshKey(Qt::Key_F5, true)); // swallowed
    QCOMPARE(refreshes(), 1);
    now += 1;
    QVERIFY(page->handleCommentsRefreshKey(Qt::Key_F5, true));
    QCOMPARE(refreshes(), 2);
    QVERIFY(!page->handleCommentsRefreshKey(Qt::Key_F4, true));
    QVERIFY(!page->handleCommentsRefreshKey(Qt::Key_F5, false));
    // A real key press reaches the page's handler too.
    now += 6000;
    QTest::keyClick(page.get(), Qt::Key_F5);
    QCOMPARE(refreshes(), 3);
}

void TestTitlePageScreen::f5UnderADialogIsNotThePages()
{
    registerTitleScreens();
    Routes routes(SharedPrefs::instance());
    testsupport::NavWindow nav;
    nav.nav->setRouteFactory(routes.factory());
    nav.nav->pushNamed(QStringLiteral("/anime/5"));
    AnimeDescriptionPage* page = nullptr;
    QVERIFY(testsupport::waitUntil([&] {
        page = nav.window.findChild<AnimeDescriptionPage*>();
        return page && page->content() == AnimeDescriptionPage::Content::loaded;
    }));
    QVERIFY(page->handleCommentsRefreshKey(Qt::Key_F5, true));
    spawn(GlobalNavigator::instance().openDialog(new QLabel(QStringLiteral("dialog"))));
    QVERIFY(testsupport::waitUntil([&] { return !NavRoute::of(page)->isCurrent(); }));
    QVERIFY(!page->handleCommentsRefreshKey(Qt::Key_F5, true));
    QCOMPARE(fx_->comments.last()->calls.count(QStringLiteral("refresh")), 1);
    ScreenRegistry::clearBuilder(RouteScreen::AnimeDescriptionPage);
}

void TestTitlePageScreen::mediaKeyRules()
{
    auto page = openPage(5, 1280, 720);
    QVERIFY(loaded(*page));
    RecordingVideoPlayer* player = fx_->players.last();
    page->dubs()->playerType = PlayerType::internal;
    player->initialized = true;
    player->notifyListeners();
    QCOMPARE(fx_->desktop.count(QStringLiteral("acquire")), 0); // not armed before playback started
    player->started = true;
    player->playing = true;
    player->notifyListeners();
    QCOMPARE(fx_->desktop.count(QStringLiteral("acquire")), 1);
    QVERIFY(fx_->desktop.calls.contains(QStringLiteral("update(playing,Тайтл 5,-)")));
    fx_->desktop.mediaCallback();
    QCOMPARE(player->calls.count(QStringLiteral("togglePlayPause")), 1);
    // The Kodik advert in the inline player blocks the key; from the full-screen player it does not.
    player->advertShown = true;
    fx_->desktop.mediaCallback();
    QCOMPARE(player->calls.count(QStringLiteral("togglePlayPause")), 1);
    player->advertFromFullscreen = true;
    fx_->desktop.mediaCallback();
    QCOMPARE(player->calls.count(QStringLiteral("togglePlayPause")), 2);
    // The web player releases the key and ignores it.
    page->dubs()->playerType = PlayerType::externalKodik;
    player->notifyListeners();
    QCOMPARE(fx_->desktop.count(QStringLiteral("release")), 1);
    page->handleDesktopPlayPauseRequest();
    QCOMPARE(player->calls.count(QStringLiteral("togglePlayPause")), 2);
}

void TestTitlePageScreen::inlinePipAtMedium()
{
    QJsonArray shots;
    for (int i = 0; i < 3; ++i)
        shots.append(QJsonObject{{QStringLiteral("id"), i}, {QStringLiteral("animeId"), 5},
                                 {QStringLiteral("original"), QStringLiteral("/o.jpg")}, {QStringLiteral("preview"), QStringLiteral("/p.jpg")},
                                 {QStringLiteral("fullOriginal"), QStringLiteral("https://127.0.0.1:1/o%1.jpg").arg(i)},
                                 {QStringLiteral("fUllPreview"), QStringLiteral("https://127.0.0.1:1/p%1.jpg").arg(i)}});
    fx_->answer(QStringLiteral("GetDescription"),
                description(5, {{QStringLiteral("screenshots"), shots},
                                {QStringLiteral("description"), QString(QStringLiteral("Длинный текст. ")).repeated(400)}}));
    auto page = openPage(5, 1280, 720);
    QVERIFY(loaded(*page));
    RecordingVideoPlayer* player = fx_->players.last();
    SmoothScrollArea* area = page->descriptionLayout()->scrollArea();
    SmoothAutoScrollController* scroll = page->scrollController();
    QCOMPARE(area->controller(), scroll);
    auto end = [&] { return scroll->position() ? scroll->position()->maxScrollExtent() : 0.0; };
    QVERIFY(page->playerSection());
    auto scrollTo = [&](double value) {
        scroll->jumpTo(value);
        QCoreApplication::processEvents();
    };
    // Web player: nothing happens whatever the scroll position.
    page->dubs()->playerType = PlayerType::externalKodik;
    player->playing = true;
    QVERIFY(testsupport::waitUntil([&] { return end() > 1500; }));
    scrollTo(end());
    QCOMPARE(fx_->desktop.count(QStringLiteral("openPip")), 0);
    // In-app player playing: out of view opens the overlay, back in view closes it.
    scrollTo(0);
    page->dubs()->playerType = PlayerType::internal;
    scrollTo(end());
    QCOMPARE(fx_->desktop.count(QStringLiteral("openPip")), 1);
    QVERIFY(player->calls.contains(QStringLiteral("play")));
    const int sectionTop = page->playerSection()->mapTo(area->content(), QPoint(0, 0)).y();
    scrollTo(sectionTop - 200);
    QCOMPARE(fx_->desktop.count(QStringLiteral("closePip")), 1);
    // Not playing: nothing opens.
    player->playing = false;
    scrollTo(end());
    QCOMPARE(fx_->desktop.count(QStringLiteral("openPip")), 1);
}

void TestTitlePageScreen::smallTabPipRule()
{
    AnimeDescriptionPage::Inputs in;
    in.lastWatched = std::make_shared<LastWatchedAnime>();
    auto page = openPage(5, 400, 800, in);
    QVERIFY(loaded(*page));
    RecordingVideoPlayer* player = fx_->players.last();
    page->dubs()->playerType = PlayerType::internal;
    player->playing = true;
    player->nativePip = true;
    page->tabs()->animateTo(1);
    QVERIFY(player->calls.contains(QStringLiteral("exitPip")));
    QCOMPARE(fx_->desktop.count(QStringLiteral("openPip")), 1);
    QVERIFY(player->calls.contains(QStringLiteral("play")));
    page->tabs()->animateTo(0);
    QCOMPARE(fx_->desktop.count(QStringLiteral("closePip")), 1);
}

void TestTitlePageScreen::dubsTabBackAndBanners()
{
    // No studios, no trailers: "Видео-материалы отсутствуют" once initialised.
    auto page = openPage(5, 400, 800);
    QVERIFY(loaded(*page));
    DubsTab* tab = page->dubsTab();
    QVERIFY(tab);
    QVERIFY(testsupport::waitUntil([&] { return tab->listState() == DubsTab::ListState::noVideo; }));
    QCOMPARE(tab->appBarTitle(), QStringLiteral("Озвучки"));
    QCOMPARE(tab->headerHeight(), 70);
    // Review mode turning on and off while the tab is open: the title follows.
    fx_->answer(QStringLiteral("IsOnCheck"), "true");
    QCoro::waitFor(providers().appOnReviewStatusRiverpod()->checkStatus());
    QCOMPARE(tab->appBarTitle(), QStringLiteral("Трейлеры"));
    fx_->answer(QStringLiteral("IsOnCheck"), "false");
    QCoro::waitFor(providers().appOnReviewStatusRiverpod()->checkStatus());
    QCOMPARE(tab->appBarTitle(), QStringLiteral("Озвучки"));

    // Trailers without studios: titled "Трейлеры", no divider; a trailer row chooses it.
    QJsonArray trailers{QJsonObject{{QStringLiteral("name"), QStringLiteral("PV 1")}, {QStringLiteral("url"), QStringLiteral("https://127.0.0.1:1/t")}}};
    fx_->answer(QStringLiteral("GetDescription"), description(6, {{QStringLiteral("trailers"), trailers}}));
    auto second = openPage(6, 400, 800);
    QVERIFY(loaded(*second));
    tab = second->dubsTab();
    QVERIFY(testsupport::waitUntil([&] { return tab->listState() == DubsTab::ListState::items; }));
    QCOMPARE(tab->appBarTitle(), QStringLiteral("Трейлеры"));
    QVERIFY(!tab->showsTrailerDivider());
    second->tabs()->animateTo(0);
    QPushButton* row = tab->findChild<QPushButton*>(QStringLiteral("trailerListTile"));
    QVERIFY(row);
    row->click();
    QVERIFY(testsupport::waitUntil([&] { return tab->view() == DubsTab::View::player; }));

    // Back: playing → pause and stay; then release the player and show the list; then the
    // description tab; only there, not playing, may the page close.
    RecordingVideoPlayer* player = fx_->players.last();
    player->playing = true;
    QVERIFY(!second->handleBack());
    QCOMPARE(player->calls.last(), QStringLiteral("pause"));
    QVERIFY(!second->handleBack());
    QVERIFY(player->calls.contains(QStringLiteral("disposePlayers")));
    QCOMPARE(tab->view(), DubsTab::View::list);
    QVERIFY(!second->handleBack());
    QCOMPARE(second->tabs()->index(), 1);
    QVERIFY(second->handleBack());
    player->playing = true;
    QVERIFY(!second->handleBack()); // the description tab with a playing video pauses instead

    // A licensed title without trailers shows the licensed view only.
    fx_->answer(QStringLiteral("GetDescription"), description(7, {{QStringLiteral("isLicensed"), true}}));
    auto third = openPage(7, 400, 800);
    QVERIFY(loaded(*third));
    QCOMPARE(third->dubsTab()->view(), DubsTab::View::licensed);
}

void TestTitlePageScreen::dubsTabSlidesBetweenListAndPlayer()
{
    QJsonArray trailers{QJsonObject{{QStringLiteral("name"), QStringLiteral("PV 1")}, {QStringLiteral("url"), QStringLiteral("https://127.0.0.1:1/t")}}};
    fx_->answer(QStringLiteral("GetDescription"), description(6, {{QStringLiteral("trailers"), trailers}}));
    auto page = openPage(6, 400, 800);
    QVERIFY(loaded(*page));
    DubsTab* tab = page->dubsTab();
    QVERIFY(testsupport::waitUntil([&] { return tab->listState() == DubsTab::ListState::items; }));
    page->tabs()->animateTo(0);
    QVERIFY(testsupport::waitUntil([&] {
        return tab->isVisible() && !page->tabs()->indexIsChanging() && page->tabs()->animationValue() == 0;
    }));
    QVERIFY(!tab->isSwitching());

    ScopedManualClock clock;
    tab->findChild<QPushButton*>(QStringLiteral("trailerListTile"))->click();
    QVERIFY(testsupport::waitUntil([&] { return tab->view() == DubsTab::View::player; }));
    QVERIFY(tab->isSwitching());
    clock->advance(DubsTabSwitch::kDurationMs / 2);
    QVERIFY2(qAbs(tab->switchProgress() - 0.5) < 0.05, qPrintable(QString::number(tab->switchProgress())));
    clock->advance(DubsTabSwitch::kDurationMs / 2 + 20);
    QVERIFY(!tab->isSwitching());
    // Back (nothing playing) releases the player; the list slides back in the same way.
    QVERIFY(!page->handleBack());
    QCOMPARE(tab->view(), DubsTab::View::list);
    QVERIFY(tab->isSwitching());
    clock->advance(DubsTabSwitch::kDurationMs + 20);
    QVERIFY(!tab->isSwitching());
}

// A long studio list on a phone-sized page: only what the view shows is built; the wheel glides
// the list under the app bar (which collapses to 56) and the header (which stays pinned below it),
// the background's mask slides at half the speed, and a click on a row chooses that dub.
void TestTitlePageScreen::dubsTabListScrollsUnderItsPinnedHeader()
{
    fx_->answer(QStringLiteral("GetDescription"), description(8, {{QStringLiteral("kodikStudios"), studiosJson(120)}}));
    auto page = openPage(8, 400, 800);
    QVERIFY(loaded(*page));
    DubsTab* tab = showDubsTab(*page);
    QVERIFY(tab);
    LazyListView* list = tab->listView();
    BlurredSliverAppBar* bar = tab->appBar();
    QWidget* header = list->header();
    QVERIFY(header);
    QCOMPARE(list->itemCount(), 120);
    // About a screenful (with the view's margin) of rows is built, whatever the list's length.
    QVERIFY2(list->createdWidgetCount() < 50, qPrintable(QString::number(list->createdWidgetCount())));
    QCOMPARE(bar->height(), int(BlurredSliverAppBar::kExpandedHeight));
    QCOMPARE(header->geometry().top(), bar->geometry().bottom() + 1);
    QCOMPARE(header->height(), 70);
    QCOMPARE(tab->listedStudioIds().first(), 101);

    ScopedManualClock clock;
    ScrollPosition* position = tab->scrollController()->position();
    QVERIFY(position);
    const QPoint over = list->mapTo(page.get(), QPoint(list->width() / 2, 500));
    for (int i = 0; i < 3; ++i)
        wheelAt(page.get(), over, -120);
    // A glide, not a jump: the list moves over the following frames.
    const double started = position->pixels();
    clock->advance(100);
    const double midway = position->pixels();
    QVERIFY2(midway > started, qPrintable(QStringLiteral("%1 → %2").arg(started).arg(midway)));
    clock->advance(1000);
    const double settled = position->pixels();
    QVERIFY2(settled > midway && settled > BlurredSliverAppBar::kExpandedHeight, qPrintable(QString::number(settled)));
    clock->advance(500);
    QCOMPARE(position->pixels(), settled);
    QCOMPARE(bar->height(), int(BlurredSliverAppBar::kCollapsedHeight));
    QCOMPARE(bar->y(), 0);
    QCOMPARE(header->y(), int(BlurredSliverAppBar::kCollapsedHeight));
    QCOMPARE(tab->slidingBackground()->offset(), -settled / 2);
    // The first rows went beneath the header and their widgets were given to rows further down.
    QVERIFY(!rowOf(tab, 101));
    QVERIFY2(list->createdWidgetCount() < 50, qPrintable(QString::number(list->createdWidgetCount())));

    // A click on the first row fully below the header chooses that studio.
    DubsTabRow* target = nullptr;
    for (int index : list->visibleIndexes()) {
        auto* row = qobject_cast<DubsTabRow*>(list->builtItem(index));
        if (row && row->y() > header->geometry().bottom()) {
            target = row;
            break;
        }
    }
    QVERIFY(target);
    QWidget* button = target->content();
    const QPoint centre = button->mapTo(page.get(), button->rect().center());
    const QString name = qobject_cast<QPushButton*>(button)->text();
    QTest::mouseClick(page->windowHandle(), Qt::LeftButton, {}, centre);
    QVERIFY(testsupport::waitUntil([&] { return tab->view() == DubsTab::View::player; }));
    QVERIFY(page->dubs()->currentStudio);
    QCOMPARE(page->dubs()->currentStudio->studioName, name);
}

// Resizing the page lays the list out again: rows take the new width, the rows the view now
// shows are built, and the header stays below the app bar.
void TestTitlePageScreen::dubsTabListFollowsResizes()
{
    fx_->answer(QStringLiteral("GetDescription"), description(8, {{QStringLiteral("kodikStudios"), studiosJson(40)}}));
    auto page = openPage(8, 400, 800);
    QVERIFY(loaded(*page));
    DubsTab* tab = showDubsTab(*page);
    QVERIFY(tab);
    LazyListView* list = tab->listView();
    // The rows shown reach the view's bottom, or the list's end is shown.
    const auto filled = [&] {
        int bottom = 0;
        const std::vector<int> shown = list->visibleIndexes();
        for (int index : shown)
            bottom = std::max(bottom, list->builtItem(index)->geometry().bottom());
        return bottom >= list->height() - 1 || (!shown.empty() && shown.back() == list->itemCount() - 1);
    };
    QVERIFY(filled());
    // Scrolled past the app bar's collapse first: the header must stay pinned through the resizes.
    tab->scrollController()->jumpTo(600);
    for (const QSize size : {QSize(600, 1200), QSize(360, 500)}) {
        page->resize(size);
        QVERIFY(testsupport::waitUntil([&] { return list->width() == size.width() && list->height() == size.height(); }));
        QCoreApplication::processEvents();
        for (int index : list->builtIndexes())
            QCOMPARE(list->builtItem(index)->width(), size.width());
        QVERIFY(filled());
        QCOMPARE(list->header()->y(), tab->appBar()->geometry().bottom() + 1);
        QCOMPARE(tab->appBar()->width(), size.width());
    }
}

// A studio that moves to the top (made a favourite) leaves its place and comes in at the top: over
// 500 ms each row first grows (the first 70 %), then fades in; the one leaving does the reverse and
// is gone at the end.
void TestTitlePageScreen::dubsTabRowsComeAndGoWhenTheOrderChanges()
{
    fx_->answer(QStringLiteral("GetDescription"), description(8, {{QStringLiteral("kodikStudios"), studiosJson(5)}}));
    fx_->answer(QStringLiteral("AddNewFavorite"), "true");
    auto page = openPage(8, 400, 800);
    QVERIFY(loaded(*page));
    DubsTab* tab = showDubsTab(*page);
    QVERIFY(tab);
    QCOMPARE(tab->listedStudioIds(), (QList<qint64>{101, 102, 103, 104, 105}));
    // Rows listed at first stand whole: nothing comes in.
    DubsTabRow* kept = rowOf(tab, 102);
    QVERIFY(kept);
    QCOMPARE(kept->presence(), 1.0);
    const int full = kept->height();
    QVERIFY(full > DubsTabRow::kGap);

    ScopedManualClock clock;
    KodikStudioPtr last = page->dubs()->sortedStudios().last();
    QVERIFY(testsupport::run(page->dubs()->toggleFavoriteDub(last)));
    QCOMPARE(tab->listedStudioIds(), (QList<qint64>{105, 101, 102, 103, 104, 105}));
    QCoreApplication::processEvents();
    auto* arriving = qobject_cast<DubsTabRow*>(tab->listView()->builtItem(0));
    auto* leaving = qobject_cast<DubsTabRow*>(tab->listView()->builtItem(5));
    QVERIFY(arriving && leaving);
    QCOMPARE(arriving->height(), 0);
    QCOMPARE(leaving->height(), full);

    struct Step {
        qint64 atMs;
        double presence;
    };
    qint64 now = 0;
    for (const Step step : {Step{175, 0.35}, Step{350, 0.7}, Step{425, 0.85}}) {
        clock->advance(step.atMs - now);
        now = step.atMs;
        QCoreApplication::processEvents();
        QVERIFY2(std::abs(arriving->presence() - step.presence) < 0.04, qPrintable(QString::number(arriving->presence())));
        QVERIFY(std::abs(leaving->presence() - (1 - step.presence)) < 0.04);
        QVERIFY(std::abs(arriving->height() - full * DubsTabRow::sizeFactor(arriving->presence())) <= 1.5);
        QVERIFY(std::abs(leaving->height() - full * DubsTabRow::sizeFactor(leaving->presence())) <= 1.5);
        QVERIFY(!arriving->content()->isVisible()); // drawn from its picture, no input yet
    }
    QCOMPARE(DubsTabRow::opacity(0.7), 0.0);
    QCOMPARE(DubsTabRow::opacity(0.85), 0.5);
    clock->advance(DubsTab::kRowMotionMs - now + 20);
    QVERIFY(testsupport::waitUntil([&] { return tab->listedStudioIds() == QList<qint64>{105, 101, 102, 103, 104}; }));
    QCoreApplication::processEvents();
    DubsTabRow* top = rowOf(tab, 105);
    QVERIFY(top);
    QCOMPARE(top->presence(), 1.0);
    QCOMPARE(top->height(), full);
    QVERIFY(top->content()->isVisible());
    QCOMPARE(tab->listView()->builtIndexes().size(), 5u);
}

// The title page inside the real root shell: the mouse Back button and the navigator's maybePop
// (edge swipe, back controls) reach the page's back guard through its route's pop scope.
void TestTitlePageScreen::backRequestsReachThePageGuard()
{
    registerTitleScreens();
    AppNavigator::setTransitionDuration(0);
    SnackBarMessenger::setAnimationDuration(0);
    GlobalNavigator::instance().resetForTests();
    Routes routes(SharedPrefs::instance());
    auto* nav = new AppNavigator(QStringLiteral("RootNavigator"));
    nav->setRouteFactory([&routes](const RouteSettings& settings) -> std::unique_ptr<NavRoute> {
        if (settings.name == QStringLiteral("/"))
            return std::make_unique<PageRoute>(settings, [](QWidget*) { return new QWidget; });
        return routes.factory()(settings);
    });
    GlobalNavigator::instance().setNavigator(nav);
    auto shell = std::make_unique<Navigation>(nav);
    shell->resize(400, 800);
    shell->show();
    nav->pushNamed(QStringLiteral("/"));

    QJsonArray trailers{QJsonObject{{QStringLiteral("name"), QStringLiteral("PV 1")}, {QStringLiteral("url"), QStringLiteral("https://127.0.0.1:1/t")}}};
    fx_->answer(QStringLiteral("GetDescription"), description(6, {{QStringLiteral("trailers"), trailers}}));
    nav->pushNamed(QStringLiteral("/anime/6"));
    AnimeDescriptionPage* page = nullptr;
    QVERIFY(testsupport::waitUntil([&] {
        page = shell->findChild<AnimeDescriptionPage*>();
        return page && page->content() == AnimeDescriptionPage::Content::loaded;
    }));
    QPointer<AnimeDescriptionPage> alive = page;
    DubsTab* tab = page->dubsTab();
    QVERIFY(testsupport::waitUntil([&] { return tab->listState() == DubsTab::ListState::items; }));
    page->tabs()->animateTo(TitleTabs::kPlayerTab);
    QVERIFY(testsupport::waitUntil([&] { return !page->tabs()->indexIsChanging(); }));
    tab->findChild<QPushButton*>(QStringLiteral("trailerListTile"))->click();
    QVERIFY(testsupport::waitUntil([&] { return tab->view() == DubsTab::View::player; }));
    RecordingVideoPlayer* player = fx_->players.last();

    auto mouseBack = [&] {
        QWidget* target = page ? static_cast<QWidget*>(page) : static_cast<QWidget*>(shell.get());
        const QPoint at(20, 20);
        QMouseEvent press(QEvent::MouseButtonPress, at, target->mapToGlobal(at), Qt::BackButton, Qt::BackButton, Qt::NoModifier);
        QApplication::sendEvent(target, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, target->mapToGlobal(at), Qt::BackButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(target, &release);
    };
    const auto onTop = [&] { return nav->currentRouteName() == std::optional<QString>(QStringLiteral("/anime/6")); };

    // Playing on the player tab: the Back button pauses and the page stays.
    player->playing = true;
    mouseBack();
    QVERIFY(onTop());
    QCOMPARE(player->calls.last(), QStringLiteral("pause"));
    // Not playing: an edge swipe's maybePop releases the player and brings the list back.
    QVERIFY(nav->maybePop());
    QVERIFY(onTop());
    QVERIFY(player->calls.contains(QStringLiteral("disposePlayers")));
    QCOMPARE(tab->view(), DubsTab::View::list);
    // Nothing chosen: to the description tab, still on the page.
    mouseBack();
    QVERIFY(onTop());
    QCOMPARE(page->tabs()->index(), int(TitleTabs::kDescriptionTab));
    // The description tab while a video plays: pause instead of closing.
    player->playing = true;
    mouseBack();
    QVERIFY(onTop());
    QVERIFY(!player->playing);
    // Description tab, nothing playing: the page closes.
    mouseBack();
    QVERIFY(testsupport::waitUntil([&] { return !alive; }));
    QCOMPARE(nav->currentRouteName(), std::optional<QString>(QStringLiteral("/")));

    GlobalNavigator::instance().resetForTests();
    shell.reset();
    testsupport::drainPostedEvents();
    ScreenRegistry::clearBuilder(RouteScreen::AnimeDescriptionPage);
}

// A page opened wide and then shrunk below 768: a click on "СМОТРЕТЬ" opens the player tab.
void TestTitlePageScreen::playButtonWorksAfterShrinking()
{
    QWidget window;
    window.resize(1280, 720);
    auto* page = new AnimeDescriptionPage(AnimeDescriptionPage::Inputs{5, {}, {}, {}, {}}, &window);
    auto* column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(page);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(loaded(*page));
    window.resize(400, 800);
    DescriptionPlayButton* play = nullptr;
    QVERIFY(testsupport::waitUntil([&] {
        play = findVisible<DescriptionPlayButton>(page);
        return play && play->isVisible() && play->height() > 0 && play->caption() == QStringLiteral("СМОТРЕТЬ");
    }));
    QCOMPARE(page->tabs()->index(), int(TitleTabs::kDescriptionTab));
    QTest::mouseClick(play, Qt::LeftButton, {}, QPoint(play->width() / 2, 10 + 29));
    QVERIFY(testsupport::waitUntil([&] { return page->tabs()->index() == TitleTabs::kPlayerTab; }));
    QVERIFY(testsupport::waitUntil([&] { return page->dubsTab() && page->dubsTab()->isVisible(); }));
}

// The web player asks for its full window on a loaded page: the section covers the whole page,
// follows resizes (a size class change included) and goes when the player stops asking.
void TestTitlePageScreen::webPlayerFullWindowFollowsThePlayer()
{
    auto page = openPage(5, 1280, 720);
    QVERIFY(loaded(*page));
    QVERIFY(testsupport::waitUntil([&] { return page->dubs()->isInitialized && !page->dubs()->isLoading; }));
    RecordingVideoPlayer* player = fx_->players.last();
    page->dubs()->playerType = PlayerType::externalKodik;
    const auto full = [&]() -> QWidget* {
        for (QWidget* w : page->findChildren<QWidget*>(QStringLiteral("fullWindowPlayer")))
            if (w->isVisible())
                return w;
        return nullptr;
    };
    QVERIFY(!full());
    player->webFullscreen = true;
    player->notifyListeners();
    QVERIFY(full() && full()->isVisible());
    QCOMPARE(full()->geometry(), page->rect());
    page->resize(1000, 650);
    QCOMPARE(full()->geometry(), page->rect());
    page->resize(400, 800);
    QVERIFY(full() && full()->isVisible());
    QCOMPARE(full()->geometry(), page->rect());
    // The in-app players never use it.
    page->dubs()->playerType = PlayerType::internal;
    page->dubs()->notifyListeners();
    QVERIFY(testsupport::waitUntil([&] { return !full() || !full()->isVisible(); }));
    page->dubs()->playerType = PlayerType::externalKodik;
    page->dubs()->notifyListeners();
    QVERIFY(full() && full()->isVisible());
    player->webFullscreen = false;
    player->notifyListeners();
    QVERIFY(testsupport::waitUntil([&] { return !full() || !full()->isVisible(); }));
}

// The page scrolled down by the wheel, then covered by the web player's full window while the
// window is full screen (a larger size, another size class or a taller one of the same class):
// after the full window goes and the window has its size back, the page is where it was, and the
// next wheel turn moves it from there.
void TestTitlePageScreen::webPlayerFullWindowKeepsTheScrollPosition_data()
{
    QTest::addColumn<QSize>("fullScreen");
    QTest::addColumn<bool>("toTheEnd");
    QTest::newRow("large class") << QSize(1920, 1080) << false;
    QTest::newRow("taller, scrolled to the end") << QSize(1366, 1000) << true;
}

void TestTitlePageScreen::webPlayerFullWindowKeepsTheScrollPosition()
{
    QFETCH(QSize, fullScreen);
    QFETCH(bool, toTheEnd);
    fx_->answer(QStringLiteral("GetDescription"),
                description(5, {{QStringLiteral("description"), QString(QStringLiteral("Длинный текст. ")).repeated(400)}}));
    auto page = openPage(5, 1280, 720);
    QVERIFY(loaded(*page));
    QVERIFY(testsupport::waitUntil([&] { return page->dubs()->isInitialized && !page->dubs()->isLoading; }));
    SmoothAutoScrollController* scroll = page->scrollController();
    QVERIFY(testsupport::waitUntil([&] { return scroll->position() && scroll->position()->maxScrollExtent() > 400; }));
    const auto settled = [&] {
        return testsupport::waitUntil([&] {
            ScrollPosition* p = scroll->position();
            return p && p->activity() == ScrollActivity::Idle && !p->outOfRange();
        });
    };
    // The sections are all in (the page is as long as it gets) before the wheel turns.
    double extent = -1;
    QVERIFY(testsupport::waitUntil([&] {
        const double now = scroll->position() ? scroll->position()->maxScrollExtent() : -1;
        const bool same = now == extent;
        extent = now;
        QTest::qWait(100);
        return same;
    }));
    // Beside the sections, in the column's own margin: no row there takes the wheel for itself.
    const QPoint middle(150, page->height() / 2);
    for (int turn = 0; turn < (toTheEnd ? 60 : 2); ++turn) {
        wheelAt(page.get(), middle, -120);
        QVERIFY(settled());
        if (scroll->offset() >= scroll->position()->maxScrollExtent())
            break;
    }
    const double before = scroll->offset();
    QVERIFY(before > 100);
    if (toTheEnd)
        QCOMPARE(before, scroll->position()->maxScrollExtent());

    RecordingVideoPlayer* player = fx_->players.last();
    page->dubs()->playerType = PlayerType::externalKodik;
    player->webFullscreen = true;
    player->notifyListeners();
    QVERIFY(page->findChild<QWidget*>(QStringLiteral("fullWindowPlayer")));
    page->resize(fullScreen);
    QVERIFY(settled());
    player->webFullscreen = false;
    player->notifyListeners();
    QTest::qWait(50);
    page->resize(1280, 720);
    QVERIFY(settled());
    QVERIFY(testsupport::waitUntil([&] { return qAbs(scroll->offset() - before) < 1; }));

    // The page is the user's again: a wheel turn up moves it, and a later layout leaves it there.
    wheelAt(page.get(), middle, 120);
    QVERIFY(settled());
    const double moved = scroll->offset();
    QVERIFY(moved < before - 1);
    page->resize(1281, 720);
    QVERIFY(settled());
    QCOMPARE(scroll->offset(), moved);
}

void TestTitlePageScreen::galleryFollowsTheRowAndFades()
{
    testsupport::NavWindow nav;
    nav.window.resize(400, 800);
    nav.nav->setGeometry(0, 0, 400, 800);
    QList<Screenshot> shots;
    for (int i = 0; i < 6; ++i)
        shots << Screenshot{QStringLiteral("https://127.0.0.1:1/o%1.png").arg(i), QStringLiteral("https://127.0.0.1:1/p%1.png").arg(i)};
    auto* row = new Screenshots(shots, nav.nav->topRoute()->widget());
    row->setGeometry(0, 0, 400, row->height());
    row->show();
    QVERIFY(QTest::qWaitForWindowExposed(&nav.window));
    auto centreOf = [&](int i) {
        QWidget* card = row->cards()[i];
        return std::clamp(card->x() + card->width() / 2.0 - row->row()->viewportExtent() / 2, 0.0,
                          row->row()->position()->maxScrollExtent());
    };
    QCOMPARE(row->scrollValue(), 0.0);

    ScopedManualClock clock;
    FullScreenScreenshots* gallery = row->openGallery(2);
    QVERIFY(testsupport::waitUntil([&] { return nav.nav->topRoute() && nav.nav->topRoute()->widget() == gallery; }));
    // The row brings the shown screenshot to its middle over 300 ms while the gallery fades in.
    clock->advance(Screenshots::kSyncMs + 20);
    QCOMPARE(row->scrollValue(), centreOf(2));
    gallery->goTo(3);
    clock->advance(Screenshots::kSyncMs / 2);
    QVERIFY(row->scrollValue() > centreOf(2) && row->scrollValue() < centreOf(3));
    clock->advance(Screenshots::kSyncMs / 2 + 20);
    QCOMPARE(row->scrollValue(), centreOf(3));
    QVERIFY(gallery->appearance() > 0.5 && gallery->appearance() < 1.0);
    clock->advance(PictureViewerBase::kTransitionMs);
    QCOMPARE(gallery->appearance(), 1.0);
    // Closing fades out over a second; only then does the gallery's route go.
    QPointer<FullScreenScreenshots> alive = gallery;
    NavRoute* galleryRoute = nav.nav->topRoute();
    gallery->closeViewer();
    clock->advance(PictureViewerBase::kTransitionMs / 2);
    QCOMPARE(nav.nav->topRoute(), galleryRoute);
    clock->advance(PictureViewerBase::kTransitionMs / 2 + 20);
    QVERIFY(testsupport::waitUntil([&] { return nav.nav->topRoute() != galleryRoute; }));
    QCOMPARE(row->scrollValue(), centreOf(3)); // the row stays at the screenshot last shown
}

void TestTitlePageScreen::screenshotRowDragsAndWheels()
{
    testsupport::NavWindow nav;
    nav.window.resize(400, 800);
    nav.nav->setGeometry(0, 0, 400, 800);
    QList<Screenshot> shots;
    for (int i = 0; i < 6; ++i)
        shots << Screenshot{QStringLiteral("https://127.0.0.1:1/o%1.png").arg(i), QStringLiteral("https://127.0.0.1:1/p%1.png").arg(i)};
    NavRoute* page = nav.nav->topRoute();
    auto* row = new Screenshots(shots, page->widget());
    row->setGeometry(0, 0, 400, row->height());
    row->show();
    QVERIFY(QTest::qWaitForWindowExposed(&nav.window));
    QVERIFY(!row->findChild<QScrollBar*>()); // no native bar
    // A mouse drag moves the row and is no tap: no gallery opens.
    QWidget* card = row->cards().first();
    const QPoint start = card->rect().center();
    QTest::mousePress(card, Qt::LeftButton, {}, start);
    for (int dx = 10; dx <= 120; dx += 10)
        QTest::mouseMove(card, start - QPoint(dx, 0));
    QTest::mouseRelease(card, Qt::LeftButton, {}, start - QPoint(120, 0));
    QVERIFY(testsupport::waitUntil([&] { return row->scrollValue() > 50; }));
    QCOMPARE(nav.nav->topRoute(), page);
    // A sideways wheel moves it further; a tap still opens the gallery.
    const double dragged = row->scrollValue();
    QWheelEvent wheel(QPointF(200, 100), row->mapToGlobal(QPointF(200, 100)), QPoint(), QPoint(-120, 0), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(row->row(), &wheel);
    QVERIFY(testsupport::waitUntil([&] { return row->scrollValue() > dragged; }));
    QTest::mouseClick(row->cards()[1], Qt::LeftButton);
    QVERIFY(testsupport::waitUntil([&] { return nav.nav->topRoute() != page; }));
    QVERIFY(qobject_cast<FullScreenScreenshots*>(nav.nav->topRoute()->widget()));
}

void TestTitlePageScreen::statusCardGuestAndMarks()
{
    fx_->answer(QStringLiteral("GetDescription"),
                description(5, {{QStringLiteral("userState"), QStringLiteral("completed")}, {QStringLiteral("userRating"), 7}}));
    fx_->answer(QStringLiteral("UserAnimeList"), "true");
    auto page = openPage(5, 1500, 900);
    QVERIFY(loaded(*page));
    AnimeStatusCard* card = findVisible<AnimeStatusCard>(page.get());
    QVERIFY(card);
    QVERIFY(page->descriptionLayout()->sideColumn()->isAncestorOf(card));
    QCOMPARE(card->header(), QStringLiteral("В моём списке: COMPLETE ★ 7"));
    // Open the panel, drag to 8, release: completed with mark 8, panel closed.
    card->button(0)->click();
    QVERIFY(card->isPanelOpen());
    QCOMPARE(card->button(0)->text(), QStringLiteral("CLOSE"));
    QVERIFY(!card->button(1)->isVisible());
    card->dragMark(8);
    card->releaseMark();
    QVERIFY(!card->isPanelOpen());
    // The card keeps its open layout while the panel runs back, then shows the four columns.
    QVERIFY(!card->button(1)->isVisible());
    QVERIFY(testsupport::waitUntil([&] { return card->button(1)->isVisible(); }));
    QCOMPARE(card->button(0)->text(), QStringLiteral("COMPLETE"));
    QVERIFY(fx_->backend->waitForCount(QStringLiteral("UserAnimeList"), 1));
    QCOMPARE(fx_->backend->requests(QStringLiteral("UserAnimeList")).last().query(QStringLiteral("rating")), QStringLiteral("8"));
    QVERIFY(testsupport::waitUntil([&] { return page->holder()->anime->userRating == 8; }));
    // 0 on a title with a mark removes the status.
    card->button(0)->click();
    card->dragMark(0);
    card->releaseMark();
    QVERIFY(testsupport::waitUntil([&] { return !page->holder()->anime->userState.has_value(); }));
    // 0 without a mark: nothing, the panel stays open.
    const int requests = fx_->backend->totalCount();
    card->button(0)->click();
    card->dragMark(0);
    card->releaseMark();
    QVERIFY(card->isPanelOpen());
    QCOMPARE(fx_->backend->totalCount(), requests);

    // A guest: every button shows the snack bar and changes nothing.
    fx_->signIn(0);
    AnimeStatusCard guestCard(page->holder()->anime);
    AnimeProviderScope::attach(&guestCard, page->holder());
    for (int i = 0; i < 4; ++i)
        guestCard.button(i)->click();
    QCOMPARE(fx_->services.snackBars, QStringList(4, QStringLiteral("Доступно после регистрации")));
    QVERIFY(!guestCard.isPanelOpen());
    QCOMPARE(fx_->backend->totalCount(), requests);
}

void TestTitlePageScreen::speedDialMarks()
{
    fx_->answer(QStringLiteral("GetDescription"), description(5, {{QStringLiteral("userState"), QStringLiteral("plantowatch")}}));
    fx_->answer(QStringLiteral("UserAnimeList"), "true");
    auto page = openPage(5, 1280, 720);
    QVERIFY(loaded(*page));
    auto* dial = findVisible<AnimeStatusSpeedDial>(page.get());
    QVERIFY(dial);
    QVERIFY(dial->isShown());
    page->tabs()->animateTo(0);
    QVERIFY(dial->isShown()); // medium: always
    dial->toggle();
    QVERIFY(dial->isOpen());
    QCOMPARE(dial->child(0)->text(), QStringLiteral("UNDO"));
    QCOMPARE(dial->child(1)->text(), QStringLiteral("BAN"));
    QVERIFY(dial->markSlider());
    dial->markSlider()->drag(8);
    dial->markSlider()->release();
    QVERIFY(!dial->isOpen());
    QVERIFY(testsupport::waitUntil([&] { return page->holder()->anime->userRating == 8; }));
    QCOMPARE(page->holder()->anime->userState, std::optional<UserAnimeState>(UserAnimeState::completed));

    // Small windows: visible only on the description tab.
    auto small = openPage(5, 400, 800);
    QVERIFY(loaded(*small));
    auto* smallDial = small->findChild<AnimeStatusSpeedDial*>();
    QVERIFY(smallDial && smallDial->isShown());
    small->tabs()->animateTo(2);
    QVERIFY(!smallDial->isShown());
    small->tabs()->animateTo(1);
    QVERIFY(smallDial->isShown());
    // Large windows have none; guests have none.
    auto large = openPage(5, 1500, 900);
    QVERIFY(loaded(*large));
    QVERIFY(!findVisible<AnimeStatusSpeedDial>(large.get()));
    fx_->signIn(0);
    auto guest = openPage(5, 1280, 720);
    QVERIFY(loaded(*guest));
    QVERIFY(!guest->findChild<AnimeStatusSpeedDial*>());
}

void TestTitlePageScreen::actionButtons()
{
    fx_->answer(QStringLiteral("GetDescription"),
                description(5, {{QStringLiteral("status"), QStringLiteral("anons")}, {QStringLiteral("date"), QJsonValue()}}));
    fx_->backend->setAnswer(QStringLiteral("AddFavorite"), testsupport::FakeAnswer::json(QByteArray("true")).after(150));
    auto page = openPage(5, 400, 800);
    auto* play = page->findChild<DescriptionPlayButton*>();
    QVERIFY(play);
    QCOMPARE(play->caption(), QStringLiteral("СМОТРЕТЬ"));
    play->tap(); // loading: no reaction
    QCOMPARE(page->tabs()->index(), 1);
    QVERIFY(loaded(*page));
    play = findVisible<DescriptionPlayButton>(page.get());
    QCOMPARE(play->caption(), QStringLiteral("СКОРО"));
    play->tap();
    QCOMPARE(page->tabs()->index(), 0);
    page->tabs()->animateTo(1);
    auto* comments = findVisible<ProfileIconWidgetButton>(page.get(), QStringLiteral("commentsButton"));
    QVERIFY(comments);
    QTest::mouseClick(comments, Qt::LeftButton);
    QCOMPARE(page->tabs()->index(), 2);
    page->tabs()->animateTo(1);
    // Two quick taps on the favourite button: one request.
    auto* favourite = findVisible<DescriptionFavoriteButton>(page.get());
    QVERIFY(favourite);
    QTest::mouseClick(favourite->button(), Qt::LeftButton);
    QTest::mouseClick(favourite->button(), Qt::LeftButton);
    QVERIFY(testsupport::waitUntil([&] { return page->holder()->anime->isFavorite; }));
    QCOMPARE(fx_->backend->count(QStringLiteral("AddFavorite")), 1);
    // Guest: snack bar, no request.
    fx_->signIn(0);
    QTest::mouseClick(favourite->button(), Qt::LeftButton);
    QCOMPARE(fx_->services.snackBars.last(), QStringLiteral("Доступно после регистрации"));
    QCOMPARE(fx_->backend->count(QStringLiteral("DeleteFavorite")), 0);
    // Medium windows have no watch or discussion button.
    auto medium = openPage(5, 1280, 720);
    QVERIFY(loaded(*medium));
    QVERIFY(!findVisible<ProfileIconWidgetButton>(medium.get(), QStringLiteral("commentsButton")));
    QCOMPARE(findVisible<DescriptionPlayButton>(medium.get())->sizeHint().height(), 0);
    // Review mode: no share button.
    fx_->answer(QStringLiteral("IsOnCheck"), "true");
    QCoro::waitFor(providers().appOnReviewStatusRiverpod()->checkStatus());
    DescriptionShareButton share;
    QVERIFY(!share.button());
    fx_->answer(QStringLiteral("IsOnCheck"), "false");
    QCoro::waitFor(providers().appOnReviewStatusRiverpod()->checkStatus());
}

void TestTitlePageScreen::descriptionSections()
{
    // Five short lines collapse on a small window until "Подробнее"; four do not.
    const QString four = QStringLiteral("a\nb\nc\nd");
    const QString five = QStringLiteral("a\nb\nc\nd\ne");
    fx_->answer(QStringLiteral("GetDescription"), description(5, {{QStringLiteral("description"), five}}));
    auto page = openPage(5, 400, 800);
    QVERIFY(loaded(*page));
    auto* text = page->findChild<DescriptionText*>();
    QVERIFY(text);
    QVERIFY(testsupport::waitUntil([&] { return text->isCollapsed(); }));
    static_cast<QPushButton*>(text->moreButton())->click();
    QVERIFY(testsupport::waitUntil([&] { return !text->isCollapsed(); }));
    QVERIFY(text->label()->textInteractionFlags() & Qt::TextSelectableByMouse);
    QCOMPARE(text->label()->textFormat(), Qt::PlainText);

    fx_->answer(QStringLiteral("GetDescription"), description(6, {{QStringLiteral("description"), four}}));
    auto second = openPage(6, 400, 800);
    QVERIFY(loaded(*second));
    auto* whole = second->findChild<DescriptionText*>();
    QCoreApplication::processEvents();
    QVERIFY(!whole->isCollapsed());

    // The 1999 placeholder date: "--" with "Зима" on small windows, "??" on large ones.
    fx_->answer(QStringLiteral("GetDescription"), description(7, {{QStringLiteral("date"), QStringLiteral("1999-01-01T00:00:00")}}));
    auto old = openPage(7, 400, 800);
    QVERIFY(loaded(*old));
    InfoBox* year = findVisible<InfoBox>(old.get(), QStringLiteral("yearBox"));
    QVERIFY(year);
    QCOMPARE(year->label(), QStringLiteral("Зима"));
    QCOMPARE(year->value(), QStringLiteral("--"));
    QVERIFY(year->tappable());
    auto oldLarge = openPage(7, 1500, 900);
    QVERIFY(loaded(*oldLarge));
    QCOMPARE(findVisible<InfoBox>(oldLarge.get(), QStringLiteral("yearBox"))->value(), QStringLiteral("??"));

    // The franchise slot: administrators only.
    TitlePageHosts::instance().franchiseGraphButton = [](const TitlePageContext&) -> QWidget* { return new QWidget; };
    auto plain = openPage(5, 1280, 720);
    QVERIFY(loaded(*plain));
    QVERIFY(!plain->findChild<QWidget*>(QStringLiteral("franchiseGraphButton")));
    fx_->signIn(77, true);
    auto admin = openPage(5, 1280, 720);
    QVERIFY(loaded(*admin));
    QVERIFY(admin->findChild<QWidget*>(QStringLiteral("franchiseGraphButton")));

    // Genre and studio names with "&", "+", "#" reach the teleported list intact.
    testsupport::NavWindow nav;
    QStringList pushed;
    QList<QVariant> args;
    nav.nav->setRouteFactory([&](const RouteSettings& s) -> std::unique_ptr<NavRoute> {
        pushed << s.name.value_or(QString());
        args << s.arguments;
        return std::make_unique<PageRoute>(s, [](QWidget*) { return new QWidget; });
    });
    QPushButton* tag = findVisible<QPushButton>(admin.get(), QStringLiteral("genreTag"));
    QVERIFY(tag);
    tag->click();
    QVERIFY(testsupport::waitUntil([&] { return pushed.size() == 1; }));
    QCOMPARE(pushed.last(), QStringLiteral("/teleportedList"));
    auto filter = args.last().toMap().value(QStringLiteral("filter")).value<ListFilterPtr>();
    QCOMPARE(filter->genres.first().russName, QStringLiteral("Экшен+Драма #1"));
    QVERIFY(fx_->players.last()->calls.contains(QStringLiteral("pause(closePip)")));
    QPushButton* studio = findVisible<QPushButton>(admin.get(), QStringLiteral("studioTap"));
    QVERIFY(studio);
    studio->click();
    QVERIFY(testsupport::waitUntil([&] { return pushed.size() == 2; }));
    QCOMPARE(args.last().toMap().value(QStringLiteral("title")).toString(), QStringLiteral("Studio & Co"));

    // Review mode: the manga card ignores taps; a long press still copies.
    fx_->answer(QStringLiteral("IsOnCheck"), "true");
    QCoro::waitFor(providers().appOnReviewStatusRiverpod()->checkStatus());
    auto anime = std::make_shared<Anime>();
    SourceManga manga;
    manga.mangaId = 9;
    manga.russianName = QStringLiteral("Манга");
    anime->sourceManga = manga;
    DescriptionMangaSection section(anime);
    QVERIFY(!section.cardEnabled());
    fx_->answer(QStringLiteral("IsOnCheck"), "false");
    QCoro::waitFor(providers().appOnReviewStatusRiverpod()->checkStatus());
    QVERIFY(section.cardEnabled());
}

void TestTitlePageScreen::similarAndRelated()
{
    QJsonArray related{shortTitle(4), shortTitle(5), shortTitle(6)};
    fx_->answer(QStringLiteral("GetDescription"), description(5, {{QStringLiteral("related"), related}}));
    fx_->backend->setAnswer(QStringLiteral("Similar"),
                            testsupport::FakeAnswer::json(QJsonValue(QJsonArray{shortTitle(8), shortTitle(9)})).after(100));
    auto page = openPage(5, 1280, 720);
    QVERIFY(loaded(*page));
    auto* similar = page->findChild<SimilarAnimeSection*>();
    QVERIFY(similar);
    similar->tile()->toggle();
    similar->tile()->toggle();
    QVERIFY(testsupport::waitUntil([&] { return page->holder()->similarAnimes.size() == 2; }));
    QCOMPARE(fx_->backend->count(QStringLiteral("Similar")), 1);

    auto* relatedSection = page->findChild<RelatedAnimeSection*>();
    QVERIFY(relatedSection);
    QCOMPARE(RelatedAnimeSection::currentIndexInRelated(page->holder()->anime->related, 5), 1);
    relatedSection->tile()->setExpanded(true);
    QVERIFY(testsupport::waitUntil([&] { return relatedSection->findChild<AnimeGridCard*>(QStringLiteral("related_grid_1")); }));
    auto* own = relatedSection->findChild<AnimeGridCard*>(QStringLiteral("related_grid_1"));
    QVERIFY(own->options().isDisabled);
    QVERIFY(!relatedSection->findChild<AnimeGridCard*>(QStringLiteral("related_grid_0"))->options().isDisabled);

    // A small window centres the page's own card in the row when the tile opens.
    QJsonArray franchise;
    for (int id = 21; id <= 26; ++id)
        franchise.append(shortTitle(id));
    franchise.append(shortTitle(7));
    fx_->answer(QStringLiteral("GetDescription"), description(7, {{QStringLiteral("related"), franchise}}));
    auto small = openPage(7, 400, 800);
    QVERIFY(loaded(*small));
    auto* row = small->findChild<RelatedAnimeSection*>();
    row->tile()->setExpanded(true);
    QVERIFY(testsupport::waitUntil([&] { return row->isCurrentCardCentred(); }));
    auto* area = row->tile()->findChild<QScrollArea*>();
    QVERIFY(testsupport::waitUntil([&] { return area->horizontalScrollBar()->value() > 0; }));

    // No related titles: no section content.
    fx_->answer(QStringLiteral("GetDescription"), description(6));
    auto bare = openPage(6, 1280, 720);
    QVERIFY(loaded(*bare));
    QVERIFY(!bare->findChild<RelatedAnimeSection*>()->tile());
}

void TestTitlePageScreen::placeholders()
{
    fx_->backend->setAnswer(QStringLiteral("GetDescription"), testsupport::FakeAnswer::json(description(5)).after(400));
    // From a card: the real name shows while loading.
    auto anime = Anime::fromJsonList(shortTitle(5));
    AnimeDescriptionPage::Inputs in;
    in.holder = std::make_shared<AnimeProvider>(anime);
    auto page = openPage(5, 1280, 720, in);
    QVERIFY(testsupport::waitUntil([&] { return page->holder()->isLoading; }));
    auto* placeholder = page->findChild<AnimeDescriptionPagePlaceholder*>();
    QVERIFY(placeholder);
    QVERIFY(placeholder->showsRealInfo());
    QVERIFY(placeholder->hasCommentsSkeleton());
    QCOMPARE(page->applicationTitle(), QStringLiteral("V E L M O R A"));
    // From a link: the info skeleton; small windows have no comment skeleton.
    auto small = openPage(5, 400, 800);
    QVERIFY(testsupport::waitUntil([&] { return small->holder()->isLoading; }));
    auto* smallPlaceholder = small->findChild<AnimeDescriptionPagePlaceholder*>();
    QVERIFY(!smallPlaceholder->showsRealInfo());
    QVERIFY(!smallPlaceholder->hasCommentsSkeleton());
    // Both loads end before the fixture goes.
    QVERIFY(loaded(*page) && loaded(*small));
}

void TestTitlePageScreen::suggestDialog()
{
    const QByteArray friends =
        "[{\"userId\":1,\"name\":\"Аня\",\"genderId\":1,\"avatarId\":0,\"imageUrl\":\"3\",\"lastOnline\":\"2026-01-02T10:00:00\","
        "\"rank\":{\"rankId\":1,\"nameEng\":\"r\",\"nameRus\":\"р\",\"requiredMMR\":0,\"commentLength\":1},\"isBestFriend\":false},"
        "{\"userId\":2,\"name\":\"Борис\",\"genderId\":1,\"avatarId\":0,\"imageUrl\":\"4\",\"lastOnline\":\"2026-01-02T10:00:00\","
        "\"rank\":{\"rankId\":1,\"nameEng\":\"r\",\"nameRus\":\"р\",\"requiredMMR\":0,\"commentLength\":1},\"isBestFriend\":false},"
        "{\"userId\":3,\"name\":\"Вера\",\"genderId\":1,\"avatarId\":0,\"imageUrl\":\"5\",\"lastOnline\":\"2026-01-02T10:00:00\","
        "\"rank\":{\"rankId\":1,\"nameEng\":\"r\",\"nameRus\":\"р\",\"requiredMMR\":0,\"commentLength\":1},\"isBestFriend\":false}]";
    fx_->answer(QStringLiteral("GetFriendsToSuggest"), friends);
    fx_->answer(QStringLiteral("AddSuggestion"), "true");
    testsupport::NavWindow nav;
    openSuggestDialog(5);
    SuggestDialog* dialog = nullptr;
    QVERIFY(testsupport::waitUntil([&] {
        dialog = nav.window.findChild<SuggestDialog*>();
        return dialog && dialog->tiles().size() == 3;
    }));
    QCOMPARE(fx_->backend->requests(QStringLiteral("GetFriendsToSuggest")).last().query(QStringLiteral("animeId")), QStringLiteral("5"));
    QVERIFY(!dialog->sendButton()->hasOnPressed());
    // Tick Аня, then search "Б" (capital): select-all reflects the whole list, ticks only the view.
    dialog->tiles().first()->checkBox()->click();
    QVERIFY(dialog->sendButton()->hasOnPressed());
    dialog->searchField()->setText(QStringLiteral("б"));
    QVERIFY(testsupport::waitUntil([&] { return dialog->tiles().size() == 1; }));
    QVERIFY(!dialog->selectAll()->isChecked());
    dialog->selectAll()->click();
    QVERIFY(dialog->holder()->list[1]->selected);
    QVERIFY(!dialog->holder()->list[2]->selected);
    dialog->searchField()->setText(QString());
    QVERIFY(testsupport::waitUntil([&] { return dialog->tiles().size() == 3; }));
    // Selected friends hidden by a search are still sent; the dialog closes itself first.
    dialog->searchField()->setText(QStringLiteral("ВЕРА"));
    QVERIFY(testsupport::waitUntil([&] { return dialog->tiles().size() == 1; }));
    QPointer<SuggestDialog> guard = dialog;
    QTest::mouseClick(dialog->sendButton(), Qt::LeftButton);
    QVERIFY(fx_->backend->waitForCount(QStringLiteral("AddSuggestion"), 1));
    const auto sent = fx_->backend->requests(QStringLiteral("AddSuggestion")).last();
    QCOMPARE(sent.query(QStringLiteral("friendId")), QStringLiteral("1,2"));
    QCOMPARE(sent.query(QStringLiteral("animeId")), QStringLiteral("5"));
    QCOMPARE(sent.body, QByteArray("{}"));
    QVERIFY(testsupport::waitUntil([&] { return guard.isNull(); }));
    QVERIFY(fx_->services.snackBars.isEmpty());

    // A failed suggestion shows the error snack bar; an empty list shows "Пусто".
    fx_->answer(QStringLiteral("AddSuggestion"), "{}", 500);
    fx_->answer(QStringLiteral("GetFriendsToSuggest"), "[]");
    openSuggestDialog(5);
    QVERIFY(testsupport::waitUntil([&] {
        dialog = nav.window.findChild<SuggestDialog*>();
        return dialog && dialog->emptyText() == QStringLiteral("Пусто");
    }));
    QVERIFY(!dialog->selectAll()->isChecked());
    QCoro::waitFor(dialog->holder()->suggest());
    QCOMPARE(fx_->services.snackBars, QStringList{QStringLiteral("Что-то пошло не так")});
}

void TestTitlePageScreen::openFromCardAndBack()
{
    // A catalogue card opens the page with its own holder; a status set on the page (speed dial at
    // 1280 × 720) shows on the card, and nothing reloads the list.
    registerTitleScreens();
    Routes routes(SharedPrefs::instance());
    testsupport::NavWindow nav;
    nav.window.resize(1280, 720);
    nav.nav->setGeometry(0, 0, 1280, 720);
    nav.nav->setRouteFactory(routes.factory());
    fx_->answer(QStringLiteral("UserAnimeList"), "true");
    auto holder = std::make_shared<AnimeProvider>(Anime::fromJsonList(shortTitle(5)));
    AnimeListCard card(holder);
    card.openDescription();
    AnimeDescriptionPage* page = nullptr;
    QVERIFY(testsupport::waitUntil([&] {
        page = nav.window.findChild<AnimeDescriptionPage*>();
        return page && page->content() == AnimeDescriptionPage::Content::loaded;
    }));
    QCOMPARE(page->holder(), holder);
    auto* dial = findVisible<AnimeStatusSpeedDial>(page);
    QVERIFY(dial);
    dial->child(0)->click(); // PLAN
    QVERIFY(testsupport::waitUntil([&] { return holder->anime->userState == UserAnimeState::planToWatch; }));
    GlobalNavigator::instance().pop();
    QVERIFY(testsupport::waitUntil([&] { return !nav.window.findChild<AnimeDescriptionPage*>(); }));
    QCOMPARE(card.provider()->anime->userState, std::optional<UserAnimeState>(UserAnimeState::planToWatch));

    // The same on a large window through the status card.
    nav.window.resize(1600, 900);
    nav.nav->setGeometry(0, 0, 1600, 900);
    card.openDescription();
    QVERIFY(testsupport::waitUntil([&] {
        page = nav.window.findChild<AnimeDescriptionPage*>();
        return page && fx_->backend->count(QStringLiteral("GetDescription")) == 2 && !holder->isLoading
               && page->content() == AnimeDescriptionPage::Content::loaded && findVisible<AnimeStatusCard>(page);
    }));
    findVisible<AnimeStatusCard>(page)->button(2)->click(); // BAN
    QVERIFY(testsupport::waitUntil([&] { return holder->anime->userState == UserAnimeState::banned; }));
    GlobalNavigator::instance().pop();
    QVERIFY(testsupport::waitUntil([&] { return !nav.window.findChild<AnimeDescriptionPage*>(); }));
    QCOMPARE(card.provider()->anime->userState, std::optional<UserAnimeState>(UserAnimeState::banned));
    QCOMPARE(fx_->backend->count(QStringLiteral("ListAnime")), 0);
    ScreenRegistry::clearBuilder(RouteScreen::AnimeDescriptionPage);
}


void TestTitlePageScreen::windowTitleFollowsTheTitle()
{
    // The window shows the title's name once it is loaded, and again after a page above it (the
    // profile, which writes its own) is left with a back request.
    registerTitleScreens();
    Routes routes(SharedPrefs::instance());
    testsupport::NavWindow nav;
    nav.nav->setRouteFactory(routes.factory());
    nav.window.setWindowTitle(QStringLiteral("V E L M O R A - Tester"));
    auto holder = std::make_shared<AnimeProvider>(Anime::fromJsonList(shortTitle(5)));
    AnimeListCard card(holder);
    card.openDescription();
    const auto loadedTitle = [&] {
        return !holder->isLoading && nav.window.windowTitle() == QStringLiteral("V E L M O R A - ") + holder->anime->getName();
    };
    QVERIFY(testsupport::waitUntil([&] {
        auto* page = nav.window.findChild<AnimeDescriptionPage*>();
        return page && page->content() == AnimeDescriptionPage::Content::loaded && loadedTitle();
    }));
    QVERIFY(!holder->anime->getName().isEmpty());

    spawn(GlobalNavigator::instance().pushNamed(QStringLiteral("/friends")));
    QVERIFY(testsupport::waitUntil([&] { return !findVisible<AnimeDescriptionPage>(&nav.window); }));
    nav.window.setWindowTitle(QStringLiteral("V E L M O R A - Tester"));
    QVERIFY(nav.nav->maybePop());
    QVERIFY(testsupport::waitUntil(loadedTitle));
    ScreenRegistry::clearBuilder(RouteScreen::AnimeDescriptionPage);
}

QTEST_MAIN(TestTitlePageScreen)
#include "tst_title_page_screen.moc"
