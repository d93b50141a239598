// The full-page player body over the scripted engine: what the player area shows (video view,
// black box, "Эпизоды отсутствуют" with its retry), the trailer form without the episode row, the
// back button without and with the page's own action, the narrow (380) episode row, the episode
// dropdown's choice (unlocks, closes the dub list, reloads), the arrows' enabled state and the title
// picture fading into the page colour behind it.
#include <QtTest>

#include "anime_description_page/providers/anime_provider.h"
#include "anime_description_page/models/last_watched_anime.h"
#include "anime_description_page/widgets/description_layout.h"
#include "anime_description_page/widgets/player/full_screen_episode_switcher.h"
#include "anime_description_page/widgets/player/mobile_player_body.h"
#include "anime_description_page/widgets/player/player_section.h"
#include "anime_description_page/widgets/player/video_player_widget.h"
#include "components/app_back_button.h"
#include "components/buttons/kit_button.h"
#include "playback/player_fixture.h"
#include "navigation/global_navigator.h"
#include "support/screenshot_checks.h"
#include "support/task_runner.h"
#include "utils/clock.h"

using playback_test::PlayerFixture;
using Content = MobilePlayerBody::PlayerContent;

// Puts a MobilePlayerBody into a bare window over the player fixture, sets the providers' state
// directly or by clicks, and checks the widgets and providers that result. Tests with a widget
// call makePlayer() before bodyIn(), because holders() hands the body the pointers that exist at
// that moment. Reloads are seen as "initialize" calls counted by the scripted engine and are
// awaited with waitUntil(), since they finish after the click returns. playerContent() alone needs
// no widget: it passes provider state to the static function that chooses what the player area
// shows.
class TestMobilePlayerBody : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<ScopedManualClock> clock_;
    std::unique_ptr<PlayerFixture> f_;
    std::unique_ptr<AnimeProvider> anime_;
    std::unique_ptr<QWidget> window_;

    // Borrowed pointers to this test's fixture and title, so the body built from them must be
    // destroyed before either, as cleanup() does.
    PlayerPageHolders holders() const
    {
        PlayerPageHolders h;
        h.anime = anime_.get();
        h.dubs = f_->dubs.get();
        h.player = f_->player.get();
        h.ui = f_->ui.get();
        return h;
    }

    // The first argument runs from 101 while names and addresses count from 1, so the two can't be
    // confused. Tests rely on the fixture leaving the first added episode current.
    void addEpisodes(int count)
    {
        for (int i = 1; i <= count; ++i) {
            auto e = f_->addEpisode(100 + i, std::nullopt, QStringLiteral("https://cdn.example/%1.mp4").arg(i));
            e->name = QStringLiteral("Серия %1").arg(i);
        }
    }

    // The window owns the body. A second call replaces window_ and so deletes the earlier body,
    // after which pointers to it or its children must not be used.
    MobilePlayerBody* bodyIn(QSize size, MobilePlayerBodyOptions options = {})
    {
        window_ = std::make_unique<QWidget>();
        window_->resize(size);
        auto* body = new MobilePlayerBody(holders(), std::move(options), window_.get());
        body->setGeometry(window_->rect());
        window_->show();
        // The lambda takes the bare return of a failing QVERIFY, which this function, returning a
        // pointer, can't contain.
        [&] { QVERIFY(QTest::qWaitForWindowExposed(window_.get())); }();
        return body;
    }

    // Gives the top left corner of w in the body's coordinates, however deeply it is nested; w
    // must be a descendant of body, as mapTo() demands.
    static QPoint inBody(const QWidget* body, const QWidget* w) { return w->mapTo(body, QPoint(0, 0)); }

private slots:
    void init()
    {
        clock_ = std::make_unique<ScopedManualClock>();
        f_ = std::make_unique<PlayerFixture>();
        auto anime = std::make_shared<Anime>();
        // The same number as "animeId" in the episode answer that the retry test prepares.
        anime->animeId = 5;
        anime->name = QStringLiteral("Title");
        anime->russianName = QStringLiteral("Тайтл");
        anime_ = std::make_unique<AnimeProvider>(anime);
    }
    void cleanup()
    {
        // The window goes first, as its body points into the fixture and the title provider; the
        // clock is restored last.
        window_.reset();
        f_.reset();
        anime_.reset();
        clock_.reset();
    }

    void playerContent_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<int>("content");
        QTest::newRow("current episode") << "episode" << int(Content::video);
        QTest::newRow("trailer") << "trailer" << int(Content::video);
        QTest::newRow("dub loading") << "loading" << int(Content::video);
        QTest::newRow("episode list loading") << "episodesLoading" << int(Content::video);
        QTest::newRow("episodes, none chosen") << "list" << int(Content::black);
        QTest::newRow("title with trailers") << "titleTrailers" << int(Content::black);
        QTest::newRow("initialised, nothing") << "initialised" << int(Content::noEpisodes);
        // Differs from the row before only in isInitialized: until initialising is done the area
        // stays black, so the message about missing episodes doesn't appear too early.
        QTest::newRow("still initialising") << "fresh" << int(Content::black);
    }
    void playerContent()
    {
        QFETCH(QString, state);
        QFETCH(int, content);
        DubsProvider& dubs = *f_->dubs;
        Anime anime;
        if (state == QLatin1String("episode") || state == QLatin1String("list")) {
            addEpisodes(2);
            // Keeps the two episodes and drops only the current one, which separates "none chosen"
            // from "no episodes".
            if (state == QLatin1String("list"))
                dubs.currentEpisode.reset();
        }
        if (state == QLatin1String("trailer"))
            dubs.trailer = AnimeTrailer{};
        // Both loading flags are assigned in every row, so the result doesn't depend on what the
        // fixture starts with.
        dubs.isLoading = state == QLatin1String("loading");
        dubs.isEpisodesLoading = state == QLatin1String("episodesLoading");
        if (state == QLatin1String("titleTrailers"))
            anime.trailers << AnimeTrailer{};
        // The two loading rows are marked initialised as well, so they also show that loading wins
        // over the finished state: video, not the missing episodes message.
        dubs.isInitialized = state != QLatin1String("fresh");
        QCOMPARE(int(MobilePlayerBody::playerContentFor(dubs, &anime)), content);
    }

    void noEpisodesShowsTheRetry()
    {
        // Without a dub or episodes, and with the flag below set by hand in place of an init()
        // run, the dubs state is the "initialised, nothing" case of playerContent().
        f_->dubs->currentStudio.reset();
        auto& player = f_->makePlayer();
        f_->dubs->isInitialized = true;
        player.errorText = QStringLiteral("Нет соединения");
        auto* body = bodyIn({400, 800});
        QCOMPARE(body->playerContent(), Content::noEpisodes);
        QVERIFY(body->noEpisodesView()->isVisible());
        QVERIFY(!body->videoView()); // no video surface for a title without episodes
        const QImage shot = body->grab().toImage();
        screenshots::save(shot, QStringLiteral("player_body_no_episodes_400x800"));

        // A tap beside the icon does nothing; on the icon it initialises the dubs state again,
        // which finds nothing here, so nothing starts.
        auto* view = body->noEpisodesView();
        // (5, 5) lies inside the view but far from the icon at its centre, so the tap reaches the
        // widget without counting as a retry.
        QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(5, 5));
        QVERIFY(!f_->dubs->isLoading);
        QTest::mouseClick(view, Qt::LeftButton, {}, view->rect().center());
        QVERIFY(testsupport::waitUntil([&] { return f_->dubs->isInitialized && !f_->dubs->isLoading; }));
        // Counted from the start of the test: neither building the body nor the empty retry may
        // load anything into the engine.
        QCOMPARE(f_->engine().count(QStringLiteral("initialize")), 0);
        QCOMPARE(body->playerContent(), Content::noEpisodes);
    }

    void aRetryThatFindsEpisodesStartsTheChosenOne()
    {
        f_->dubs->currentStudio.reset();
        auto& player = f_->makePlayer();
        // A real init() run on a title that has no dubs yet gives the empty state that the retry
        // has to leave.
        QVERIFY(testsupport::run(f_->dubs->init(anime_->anime)));
        auto* body = bodyIn({400, 800});
        QCOMPARE(body->playerContent(), Content::noEpisodes);

        // Meanwhile the title has a dub and the history an episode of it.
        auto dub = std::make_shared<KodikStudio>();
        // This id is what the history's studioId "1" and the answer's "studioId":1 refer to; if
        // they differ, the watched episode no longer belongs to the dub.
        dub->id = 1;
        dub->kodikId = QString::fromLatin1(KodikStudio::kInternalAnilibria);
        dub->studioName = QStringLiteral("AniLibria");
        dub->isInternal = true;
        dub->isInternalAnilibria = true;
        // Derived from kodikId, so it has to come after that field is set.
        dub->providerType = KodikStudio::providerTypeOf(dub->kodikId);
        anime_->anime->kodikStudios = {dub};
        auto watched = std::make_shared<LastWatchedAnime>();
        watched->lastWatchedEpisode = std::make_shared<AnimeEpisode>();
        watched->lastWatchedEpisode->studioId = QStringLiteral("1");
        // Episode 2 of 3, so that simply starting with the first episode would fail the check
        // below.
        watched->lastWatchedEpisode->number = 2;
        f_->dubs->lastWatchedAnime = watched;
        QString list;
        // For n = 2 this adds a comma, then id 2002, file "v/2002.mp4" and number 2. The first
        // item gets an empty string in place of the comma, which keeps the list valid JSON.
        for (int n = 1; n <= 3; ++n)
            list += QStringLiteral("%1{\"id\":%2,\"animeId\":5,\"sd\":\"v/%2.mp4\",\"hd\":null,\"fhd\":null,"
                                   "\"studioId\":1,\"name\":\"Серия %3\",\"number\":%3,\"isMovie\":false,"
                                   "\"isSpecial\":false,\"preview\":null,\"status\":null}")
                        .arg(n > 1 ? QStringLiteral(",") : QString())
                        .arg(2000 + n)
                        .arg(n);
        // The answer must be in place before the tap, because the retry asks for the episodes at
        // once.
        f_->backend->setAnswer(QStringLiteral("Episode"),
                               testsupport::FakeAnswer::json(QStringLiteral("{\"episodes\":[%1]}").arg(list).toUtf8()));

        QTest::mouseClick(body->noEpisodesView(), Qt::LeftButton, {}, body->noEpisodesView()->rect().center());
        QVERIFY(testsupport::waitUntil([&] { return f_->dubs->currentEpisode && f_->dubs->currentEpisode->number == 2; }));
        // The player had loaded nothing before, so a count of exactly one means that the retry
        // started the chosen episode, and did so once.
        QVERIFY(testsupport::waitUntil([&] { return f_->engine().count(QStringLiteral("initialize")) == 1; }));
        QCOMPARE(body->playerContent(), Content::video);
        QCOMPARE(body->sourceName(), QStringLiteral("AniLibria"));
        Q_UNUSED(player);
    }

    void aTrailerReplacesTheEpisodeRow()
    {
        f_->dubs->currentStudio.reset();
        AnimeTrailer trailer;
        trailer.name = QStringLiteral("PV 2");
        trailer.url = QStringLiteral("https://video.example/pv2");
        f_->dubs->trailer = trailer;
        f_->makePlayer();
        auto* body = bodyIn({400, 800});
        QCOMPARE(body->sourceName(), QStringLiteral("PV 2"));
        QVERIFY(!body->episodeRow()->isVisible());
        QCOMPARE(body->playerContent(), Content::video);
        // The pointer is checked first because videoView() can be null, as it is for a title
        // without episodes.
        QVERIFY(body->videoView() && body->videoView()->isVisible());
        // The trailer's name goes to the source line only; the title stays that of the anime.
        QCOMPARE(body->titleText(), anime_->anime->getName());
    }

    void backWithoutAndWithTheOwnAction()
    {
        // A page above the root: the back button acts.
        GlobalNavigator::instance().selectScreen(QStringLiteral("/anime"));
        // The navigator is shared by the whole process. The guard resets it even when a failed
        // check returns early, so later tests don't start with an extra page.
        const auto restore = qScopeGuard([] { GlobalNavigator::instance().resetForTests(); });
        addEpisodes(3);
        auto& player = f_->makePlayer();
        // Loads the player, so that the default back at the end has something to stop.
        QVERIFY(testsupport::run(player.initializeController(true)));
        f_->ui->toggleLock(true);
        {
            int ownBacks = 0;
            MobilePlayerBodyOptions options;
            options.onBack = [&] { ++ownBacks; };
            auto* body = bodyIn({400, 800}, options);
            QCOMPARE(body->backButton()->mode(), AppBackButton::Mode::Back);
            QTest::mouseClick(body->backButton(), Qt::LeftButton);
            QCOMPARE(ownBacks, 1);
            // The page's own action replaces the default one: the dub is still chosen and the lock
            // still on, whereas the second half expects both cleared.
            QVERIFY(f_->dubs->currentStudio);
            QVERIFY(f_->ui->isLocked);
        }
        auto* body = bodyIn({400, 800});
        QTest::mouseClick(body->backButton(), Qt::LeftButton);
        QVERIFY(!f_->dubs->currentStudio);
        QVERIFY(!f_->dubs->currentEpisode);
        QVERIFY(!f_->ui->isLocked);
        // The player stops asynchronously, unlike the dubs and lock state checked just above, so
        // this is waited for.
        QVERIFY(testsupport::waitUntil([&] { return !player.isPlaying && !player.isMarkedInitialized; }));
    }

    void episodeRowSpacing_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("left");
        QTest::addColumn<int>("actionGap");
        // At 380 the row gives up its left margin and the gap before the action button; at 390 it
        // has both.
        QTest::newRow("380 wide") << 380 << 0 << 0;
        QTest::newRow("390 wide") << 390 << MobilePlayerBody::kEpisodeRowSide << MobilePlayerBody::kActionGap;
    }
    void episodeRowSpacing()
    {
        QFETCH(int, width);
        QFETCH(int, left);
        QFETCH(int, actionGap);
        addEpisodes(3);
        f_->makePlayer();
        int actions = 0;
        MobilePlayerBodyOptions options;
        options.onAction = [&] { ++actions; };
        options.actionTooltip = QStringLiteral("Открыть страницу аниме");
        auto* body = bodyIn({width, 800}, options);
        // Lets pending layout work finish before positions are read.
        QCoreApplication::processEvents();
        QCOMPARE(inBody(body, body->previousButton()).x(), left);
        KitButton* action = body->actionButton();
        QVERIFY(action && action->isVisible());
        QCOMPARE(action->toolTip(), QStringLiteral("Открыть страницу аниме"));
        QCOMPARE(inBody(body, action).x(), inBody(body, body->nextButton()).x() + body->nextButton()->width() + actionGap);
        // The margin at the right end is the same at both widths, so the narrow row gains its
        // space only on the left and before the action.
        QCOMPARE(inBody(body, action).x() + action->width() + MobilePlayerBody::kActionAfter + MobilePlayerBody::kEpisodeRowSide,
                 width);
        QTest::mouseClick(action, Qt::LeftButton);
        QCOMPARE(actions, 1);
        // The player is 16:9 the width of the page.
        QCOMPARE(body->playerArea()->width(), width);
        // Integer division rounds down: 380 gives 213 (from 213.75) and 390 gives 219 (from
        // 219.375).
        QCOMPARE(body->playerArea()->height(), width * 9 / 16);
    }

    void theDropdownChoiceUnlocksAndReloads()
    {
        addEpisodes(4);
        auto& player = f_->makePlayer();
        QVERIFY(testsupport::run(player.initializeController(true)));
        auto* body = bodyIn({400, 800});
        // The first of four episodes is current, so there is nothing to go back to.
        QVERIFY(!body->previousButton()->isEnabled());
        QVERIFY(body->nextButton()->isEnabled());
        // The dub list is opened and the lock set only so that the choice has something to undo.
        f_->ui->toggleDubsList(true);
        f_->ui->toggleLock(true);
        // The load above has already been counted, so later checks are relative to this number.
        const int loads = f_->engine().count(QStringLiteral("initialize"));
        QTest::mouseClick(body->dropdown(), Qt::LeftButton);
        EpisodeListView* list = body->dropdown()->menuList();
        QVERIFY(list);
        QVERIFY(testsupport::waitUntil([&] { return list->isVisible(); }));
        // Rows count from 0, so this picks the third of four, which has a neighbour on each side.
        // The click goes to the viewport, where a scroll area receives its mouse events.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->rowRect(2).center());
        QCOMPARE(f_->dubs->currentEpisode, f_->dubs->episodes.at(2));
        QVERIFY(!body->dropdown()->isMenuOpen());
        QVERIFY(!f_->ui->isLocked);
        QVERIFY(!f_->ui->showDubsList);
        QVERIFY(testsupport::waitUntil([&] { return f_->engine().count(QStringLiteral("initialize")) == loads + 1; }));
        QVERIFY(body->previousButton()->isEnabled());

        // The arrows move by one; a second press within 250 ms is refused and reloads nothing.
        clock_->clock().advance(DubsProvider::kEpisodeSwitchDebounceMs);
        // With the full debounce time passed since the dropdown's choice, that choice can't cause
        // this press to be refused.
        QTest::mouseClick(body->nextButton(), Qt::LeftButton);
        QCOMPARE(f_->dubs->currentEpisode, f_->dubs->episodes.at(3));
        QVERIFY(!body->nextButton()->isEnabled());
        // The clock hasn't moved since the press before, so this one falls inside the debounce
        // time and the episode stays the last.
        QTest::mouseClick(body->previousButton(), Qt::LeftButton);
        QCOMPARE(f_->dubs->currentEpisode, f_->dubs->episodes.at(3));
        QVERIFY(testsupport::waitUntil([&] { return f_->engine().count(QStringLiteral("initialize")) == loads + 2; }));
        // Turns the event loop once more, so that a reload wrongly started by the refused press
        // could show up in the count.
        QTest::qWait(0);
        QCOMPARE(f_->engine().count(QStringLiteral("initialize")), loads + 2);
    }

    void oneEpisodeDisablesBothArrows()
    {
        addEpisodes(1);
        f_->makePlayer();
        auto* body = bodyIn({400, 800});
        // A single episode is both the first and the last, so each arrow is at its end.
        QVERIFY(!body->previousButton()->isEnabled());
        QVERIFY(!body->nextButton()->isEnabled());
    }

    // The title picture behind the body (a loud stand-in colour here) shows at the top and fades
    // into the page colour by its bottom edge; below it the page colour alone, with no band.
    void thePictureFadesIntoThePageColour_data()
    {
        QTest::addColumn<int>("themeId");
        QTest::addColumn<QSize>("size");
        QTest::newRow("dark 700x650") << 0 << QSize(700, 650);
        QTest::newRow("light 700x650") << 1 << QSize(700, 650);
    }
    void thePictureFadesIntoThePageColour()
    {
        QFETCH(int, themeId);
        QFETCH(QSize, size);
        // The theme is applied before the body is built, and the returned suffix keeps the
        // screenshots of the rows apart.
        const QString suffix = screenshots::applyRowTheme(themeId, size);
        addEpisodes(3);
        f_->makePlayer();
        QVERIFY(bodyIn(size));
        const QColor picture(255, 0, 255);
        window_->setObjectName(QStringLiteral("titlePicture"));
        // The selector names the window alone; a bare background rule would also spread to the
        // child widgets and colour the body itself.
        window_->setStyleSheet(QStringLiteral("QWidget#titlePicture { background: %1; }").arg(picture.name()));
        QCoreApplication::processEvents();
        const QImage shot = window_->grab().toImage();
        const QColor page = MyTheme::current().backgroundColor;
        // Follows the same geometry function for this width, so the checked rows move along if the
        // picture's height changes.
        const int bottom = int(DescriptionLayoutGeometry::pictureHeight(size.width()));
        const int x = size.width() - 4; // beside the title and the episode row's controls
        QCOMPARE(shot.pixelColor(x, 4), picture);
        // The colour two pixels above the picture's edge must already be exactly the page's; a
        // fade that ended late would leave a visible step around bottom. The last value, 648 at a
        // height of 650, checks the foot of the page.
        for (int y : {bottom - 2, bottom, bottom + 1, size.height() - 2})
            QVERIFY2(shot.pixelColor(x, y) == page,
                     qPrintable(QStringLiteral("y %1: %2").arg(y).arg(shot.pixelColor(x, y).name())));
        screenshots::saveAndCheck(window_.get(), shot, QStringLiteral("player_body_picture_") + suffix);
    }

    // The body is the small windows' page: dark and light at 400 × 800.
    void screenshots_data()
    {
        QTest::addColumn<int>("themeId");
        QTest::addColumn<QSize>("size");
        QTest::newRow("dark 400x800") << 0 << QSize(400, 800);
        QTest::newRow("light 400x800") << 1 << QSize(400, 800);
    }
    void screenshots()
    {
        QFETCH(int, themeId);
        QFETCH(QSize, size);
        const QString suffix = screenshots::applyRowTheme(themeId, size);
        addEpisodes(12);
        // The status and the filler entry are set before the body is built, so it starts with both
        // in its data.
        f_->dubs->episodes.at(0)->status = AnimeEpisodeStatus{false, std::chrono::seconds(600), std::chrono::seconds(1420), {}};
        anime_->anime->fillers = {1};
        f_->makePlayer();
        MobilePlayerBodyOptions options;
        // The action does nothing; it is given so that the action button belongs to the row whose
        // layout is checked below.
        options.onAction = [] {};
        auto* body = bodyIn(size, options);
        // The body stands in a bare window here, so the page colour is painted on it by its object
        // name, without touching its children.
        window_->setStyleSheet(QStringLiteral("QWidget#mobilePlayerBody { background: %1; }")
                                   .arg(MyTheme::current().backgroundColor.name()));
        QCoreApplication::processEvents();
        QString why;
        QVERIFY2(screenshots::laidOut(body, {body->previousButton(), body->dropdown(), body->nextButton(), body->actionButton()},
                                      &why),
                 qPrintable(why));
        // The episode row must keep clear of the video area even with all its controls present.
        QVERIFY(!body->playerArea()->geometry().intersects(body->episodeRow()->geometry()));
        screenshots::saveAndCheck(window_.get(), window_->grab().toImage(), QStringLiteral("player_body_") + suffix);
    }
};

QTEST_MAIN(TestMobilePlayerBody)
#include "tst_mobile_player_body.moc"
