// The home screen's pure rules and widgets offscreen: the particle field's period, spawning and
// resume rules; the backdrop's numbers and its pictures (drawn off the UI thread, cut to what
// shows, kept only while shown, in place before the first frame after it shows again); the
// continue menu's placement and keys; the row
// placeholder's timing; the banner priority; the page across the size classes over the real
// holders (no "Отслеживаю" for a guest, list at most 1500 wide, backdrop only from 768); a
// minimised window stops every frame callback; a continue click and the menu's actions; the small
// continue row's outline and page flip over a manual clock; the feed skeleton's slide.
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMainWindow>
#include <QScopeGuard>
#include <QtTest>

#include "anime_description_page/widgets/anime_grid_card.h"
#include "anime_list_page/widgets/content_row.h"
#include "components/animated_gradient_container.h"
#include "components/animation/kit_animation.h"
#include "components/smooth_scroll/lazy_list_view.h"
#include "components/smooth_scroll/smooth_scroll_area.h"
#include "home_page/providers/home_page_provider.h"
#include "home_page/providers/update_provider.h"
#include "home_page/services/url_launcher.h"
#include "home_page/widgets/update_card.h"
#include "components/buttons/soft_icon_button.h"
#include "components/kit_text.h"
#include "utils/build_settings.h"
#include "home_page/screens/home_page.h"
#include "home_page/widgets/particle_background.h"
#include "home_page/widgets/particle_model.h"
#include "home_page/widgets/season_home_background.h"
#include "home_page/widgets/seasons_row.h"
#include "home_page/widgets/user_feed_page.h"
#include "home_fixture.h"
#include "last_watch/last_watched_provider.h"
#include "last_watch/widgets/continue_overlay_menu.h"
#include "last_watch/widgets/last_watched_row.h"
#include "last_watch/widgets/last_watched_small_row.h"
#include "last_watch/widgets/latest_watch_painter.h"
#include "utils/clock.h"

// Loaded machines answer slowly: the waits here allow 20 s (they end as soon as the state shows).
template <typename F>
bool waitUntil(F condition, int timeoutMs = 20000)
{
    return testsupport::waitUntil(condition, timeoutMs);
}

namespace home_screen_test {
double zero()
{
    return 0.0;
}
} // namespace home_screen_test

namespace home_screen_test {
class RecordingLauncher : public UrlLauncher {
public:
    QList<QUrl> opened;

protected:
    bool open(const QUrl& url) override
    {
        opened.append(url);
        return true;
    }
};
} // namespace home_screen_test

class TestHomeScreen : public QObject {
    Q_OBJECT

    // A home page as the window's content at `size`, once the window is on screen (null if never).
    static HomePage* showHomePage(QMainWindow& window, QSize size)
    {
        auto* page = new HomePage;
        window.setCentralWidget(page);
        window.resize(size);
        window.show();
        return QTest::qWaitForWindowExposed(&window) ? page : nullptr;
    }

private slots:
    // ---- update card -------------------------------------------------------------------------

    // A found update: "Версия 0.4.9+591", no message line without a message, and a click on
    // "Скачать" opens the address in the browser.
    void updateCardShowsTheVersionAndOpensTheAddress()
    {
        hometest::Fixture fixture;
        home_screen_test::RecordingLauncher launcher;
        UrlLauncher::setInstance(&launcher);
        const auto restore = qScopeGuard([] {
            UrlLauncher::setInstance(nullptr);
            BuildSettings::instance() = BuildSettings::defaults();
        });
        QCoreApplication::setApplicationVersion(QStringLiteral("0.4.8+590"));
        BuildSettings::instance().webHost = fixture.backend->host();
        BuildSettings::instance().updateInstallerUrl = QStringLiteral("https://dl.invalid/default.exe");
        fixture.backend->setPathAnswer(QStringLiteral("/windows/latest_version_info.json"),
                                       testsupport::FakeAnswer::json(QByteArray("{\"versionNumber\":\"0.4.9\",\"buildNumber\":591}")));
        UpdateProvider update;
        QWidget window;
        window.resize(600, UpdateCard::kHeight);
        auto* card = new UpdateCard(&update, &window);
        card->resize(window.size());
        window.show();
        QVERIFY(testsupport::run(update.checkForUpdates()));
        QCOMPARE(card->versionLabel()->text(), QStringLiteral("Версия 0.4.9+591"));
        QVERIFY(card->versionLabel()->isVisible());
        QVERIFY(!card->messageLabel()->isVisible());
        QTest::mouseClick(card->downloadButton(), Qt::LeftButton, {}, card->downloadButton()->rect().center());
        QCOMPARE(launcher.opened, QList<QUrl>{QUrl(QStringLiteral("https://dl.invalid/default.exe"))});
    }

    // ---- particle field ----------------------------------------------------------------------

    void loopPeriodFollowsTheWidthWithHysteresis()
    {
        QCOMPARE(ParticleField::durationForWidth(400), qint64(8000));
        QCOMPARE(ParticleField::durationForWidth(1720), qint64(32000));
        QCOMPARE(ParticleField::durationForWidth(5000), qint64(56000));
        ParticleField field(16, 0.5, {QStringLiteral("sun")}, &home_screen_test::zero);
        field.setSize(1720, 300);
        field.tick(0);
        QCOMPARE(field.periodMs(), qint64(32000));
        field.setSize(1735, 300);
        field.tick(16);
        QCOMPARE(field.periodMs(), qint64(32000)); // moved by less than 24
        field.setSize(1744, 300);
        field.tick(32);
        QCOMPARE(field.periodMs(), qint64(32447));
    }

    void aFreshFieldSpawnsEveryTwoSecondsAndNeverFloods()
    {
        ParticleField field(16, 0.5, {QStringLiteral("sun")}, &home_screen_test::zero);
        field.setSize(400, 300);
        qint64 now = 0;
        field.tick(now);
        while (field.particles().isEmpty() && now < 10000)
            field.tick(now += 16);
        QVERIFY2(now >= 2000 && now < 2016, qPrintable(QString::number(now)));
        while (field.particles().size() < 2 && now < 10000)
            field.tick(now += 16);
        QVERIFY(now >= 4000 && now < 4016);
        // A long gap (hidden, stalled) makes nothing; a resume counts no time either.
        const int before = int(field.particles().size());
        field.tick(now += 60000);
        QCOMPARE(int(field.particles().size()), before);
        QCOMPARE(field.spawnCredit(), 0.0);
        field.resume();
        field.tick(now += 200);
        QCOMPARE(field.spawnCredit(), 0.0);
        // At most two per tick, whatever the credit.
        ParticleField fast(16, 1000, {QStringLiteral("sun")}, &home_screen_test::zero);
        fast.setSize(400, 300);
        fast.tick(0);
        fast.tick(200);
        QCOMPARE(fast.particles().size(), 2);
        // A field of no size never makes particles.
        ParticleField empty(16, 1000, {QStringLiteral("sun")}, &home_screen_test::zero);
        empty.setSize(0, 300);
        empty.tick(0);
        empty.tick(200);
        empty.spawn(5);
        QVERIFY(empty.particles().isEmpty());
    }

    void backdropNumbers()
    {
        QCOMPARE(SeasonHomeBackgroundPainter::bandHeight(600), 560.0);
        QCOMPARE(SeasonHomeBackgroundPainter::bandHeight(1200), 860.0);
        QCOMPARE(SeasonHomeBackground::particleBandHeight(600), 520);
        QCOMPARE(SeasonHomeBackground::particleBandHeight(1200), 760);
        QCOMPARE(SeasonHomeBackgroundPainter::parallax(-40, 560), -0.0);
        QCOMPARE(SeasonHomeBackgroundPainter::parallax(10000, 560), -0.34 * 560);
        QCOMPARE(SeasonHomeBackgroundPainter::bob(0.0), 18.0);
        QCOMPARE(SeasonHomeBackgroundPainter::bob(0.5), -18.0);
        const QList<std::pair<double, int>> alphas{{0.24, 61}, {0.07, 18}, {0.1, 26}, {0.13, 33},
                                                   {0.04, 10}, {0.26, 66}, {0.78, 199}, {0.7, 179}};
        for (const auto& [opacity, alpha] : alphas)
            QCOMPARE(SeasonHomeBackgroundPainter::alphaOf(opacity), alpha);
    }

    // ---- rows ---------------------------------------------------------------------------------

    void placeholderCardsArriveOnTime()
    {
        // Card 0 moves from 0 and is in place at 240 ms; card 8 arrives exactly at 1200 ms.
        QCOMPARE(HomePageContentRowPlaceHolder::slideAt(0, 0.0), 1.0);
        QCOMPARE(HomePageContentRowPlaceHolder::slideAt(0, 240.0 / 1200), 0.0);
        QVERIFY(HomePageContentRowPlaceHolder::slideAt(0, 120.0 / 1200) < 1.0);
        QVERIFY(HomePageContentRowPlaceHolder::slideAt(8, 1190.0 / 1200) > 0.0);
        QCOMPARE(HomePageContentRowPlaceHolder::slideAt(8, 1.0), 0.0);
        QCOMPARE(HomePageContentRowPlaceHolder::slideAt(8, 0.8), 1.0);
    }

    void seasonWindAndBurst()
    {
        QCOMPARE(SeasonsRow::windFor(100, 1200), 0.5);
        QCOMPARE(SeasonsRow::windFor(-1000, 1200), -1.0);
        QCOMPARE(SeasonsRow::windFor(10, 0), 1.0);
        QCOMPARE(SeasonsRow::headingText(QStringLiteral("Зима"), 2026), QStringLiteral("Зима 2026"));
        QList<double> winds;
        int bursts = 0;
        SeasonsRow row([&](double w) { winds.append(w); }, [&] { ++bursts; });
        row.resize(1200, 400);
        row.setBurstDraw([] { return 1; });
        row.onScrollOffset(0);
        row.onScrollOffset(-50); // backwards: no burst
        row.onScrollOffset(50);
        row.onScrollOffset(150); // a second forward move of the same scroll: no second burst
        QCOMPARE(bursts, 1);
        row.onScrollEnd();
        QCOMPARE(winds.last(), 0.0);
        row.setBurstDraw([] { return 0; });
        row.onScrollOffset(150);
        row.onScrollOffset(200);
        QCOMPARE(bursts, 1);
    }

    // ---- small continue row -------------------------------------------------------------------

    void stripSelection_data()
    {
        QTest::addColumn<double>("offsetInItems");
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("expected"); // -1: the selection stays
        QTest::newRow("two: first stays below 0.35") << 0.34 << 0 << 2 << -1;
        QTest::newRow("two: second from 0.35") << 0.351 << 0 << 2 << 1;
        QTest::newRow("two: second stays at the start") << 0.0 << 1 << 2 << -1;
        QTest::newRow("five: last stays at n-2.35") << 2.651 << 4 << 5 << -1;
        QTest::newRow("five: last goes back below n-2.35") << 2.64 << 4 << 5 << 3;
        QTest::newRow("five: second-to-last stays below n-1.8") << 3.19 << 3 << 5 << -1;
        QTest::newRow("five: last from n-1.8") << 3.201 << 3 << 5 << 4;
        QTest::newRow("five: middle by nearest card") << 1.6 << 0 << 5 << 2;
        QTest::newRow("far before the start keeps the selection") << -3.0 << 1 << 5 << -1;
        QTest::newRow("before the start stays on the first") << -0.4 << 0 << 5 << -1;
        QTest::newRow("never past the last") << 9.0 << 2 << 5 << -1;
        QTest::newRow("position past the end after removals") << 1.0 << 6 << 3 << 1;
    }
    void stripSelection()
    {
        QFETCH(double, offsetInItems);
        QFETCH(int, position);
        QFETCH(int, count);
        QFETCH(int, expected);
        const std::optional<int> got = LastWatchedStrip::selectionFor(offsetInItems * LastWatchedStrip::kItemExtent, position, count);
        QCOMPARE(got.value_or(-1), expected);
        QCOMPARE(LastWatchedStrip::kItemExtent, 175.5);
    }

    void outlineJoinsTheCarryingCardToThePanel()
    {
        LatestWatchPainter painter;
        const QSizeF size(400, 298);
        const double e = size.height() - LatestWatchPainter::kPanelTop;
        const double tab = LastWatchedStrip::kCardWidth + 8;
        // Tab over the first card: its top spans the card, and the panel below spans the row.
        QPainterPath path = painter.path(size);
        QCOMPARE(path.boundingRect().top(), 0.0);
        QVERIFY(path.contains(QPointF(12 + tab / 2, 20)));
        QVERIFY(!path.contains(QPointF(12 + tab + 20, 20)));
        QVERIFY(path.contains(QPointF(size.width() - 20, e + 20)));
        // Where tab and panel meet the shape is filled, not cut out.
        QVERIFY(path.contains(QPointF(12 + tab / 2, e + 5)));
        // Scrolled half a card: the tab follows the strip.
        painter.offset = -LastWatchedStrip::kItemExtent;
        path = painter.path(size);
        QVERIFY(!path.contains(QPointF(12 + tab / 2, 20)));
        QVERIFY(path.contains(QPointF(12 + LastWatchedStrip::kItemExtent + tab / 2, 20)));
    }

    void smallRowOutlinesAndFlipsToTheScrolledCard()
    {
        ScopedManualClock clock;
        hometest::Fixture fixture;
        QWidget window;
        window.resize(400, 800);
        auto* row = new LastWatchedRow(providers().lastWatchedProvider(), &window);
        row->setGeometry(0, 0, 400, LastWatchedSmallRow::kHeight);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        LastWatchedProvider* history = providers().lastWatchedProvider();
        LastWatchedSmallRow* small = row->smallRow();
        QVERIFY(waitUntil([&] { return history->items.size() == 7 && !history->isLoading && small->isVisible(); }));
        QVERIFY(waitUntil([&] { return small->strip()->builtItem(0) != nullptr; }));
        QCOMPARE(small->tabIndex(), 0);
        QCOMPARE(small->page(), 0.0);
        QCOMPARE(small->fade(), 1.0);
        constexpr double E = LastWatchedStrip::kItemExtent;

        // Scrolled 1.6 cards: the third card is selected; the tab first fades out at the first.
        small->scrollController()->jumpTo(1.6 * E);
        QCOMPARE(history->position, 2);
        QCOMPARE(small->previousIndex(), std::optional<int>(0));
        QCOMPARE(small->outlineOffset(), 1.6 * E);
        QCOMPARE(small->pageTarget(), 2);
        clock->advance(LastWatchedSmallRow::kFlipMs / 2);
        QVERIFY2(small->page() > 0.0 && small->page() < 2.0, qPrintable(QString::number(small->page())));
        QVERIFY(small->fade() > 0.0 && small->fade() < 1.0);
        QCOMPARE(small->continueCard()->pages()->page(), small->page());
        // Faded out (160 ms): the tab moves to the third card and fades in; the flip ends at 180 ms.
        clock->advance(LastWatchedSmallRow::kFadeMs);
        QCOMPARE(small->previousIndex(), std::nullopt);
        QCOMPARE(small->tabIndex(), 2);
        QCOMPARE(small->page(), 2.0);
        QVERIFY(small->fade() < 1.0);
        clock->advance(LastWatchedSmallRow::kFadeMs + 20);
        QCOMPARE(small->fade(), 1.0);
        QVERIFY(!small->isAnimating());
        QVERIFY(qAbs(small->outlineOffset() - (1.6 * E - 2 * E)) < 1e-9);
        // The painted tab stands over the third card as the strip shows it.
        QWidget* third = small->strip()->builtItem(2);
        QVERIFY(third);
        LatestWatchPainter painter;
        painter.offset = small->outlineOffset();
        const QPainterPath outline = painter.path(QSizeF(small->width(), LastWatchedSmallRow::kStackHeight));
        const int cardCentre = third->mapTo(small, third->rect().center()).x();
        QVERIFY(outline.contains(QPointF(cardCentre, 20)));
        QVERIFY(!outline.contains(QPointF(cardCentre - E, 20)));
        // The continue card acts on the selected entry.
        QCOMPARE(small->continueCard()->selectedEntry(), history->items[2]);

        // Remove mode: the hide card replaces the continue card and a new selection flips nothing.
        history->toggleRemoveMode();
        QVERIFY(small->hideCard()->isVisible());
        QVERIFY(!small->continueCard()->isVisible());
        small->scrollController()->jumpTo(0.0);
        QCOMPARE(history->position, 0);
        QCOMPARE(small->pageTarget(), 2);
        history->toggleRemoveMode();

        // Undoing a removal far to the right scrolls the strip just enough to show the card again.
        fixture.backend->setAnswer("HideLatestWatch", testsupport::FakeAnswer::withStatus(200));
        fixture.backend->setAnswer("UndoHideLatestWatch", testsupport::FakeAnswer::withStatus(200));
        history->setPosition(5);
        QVERIFY(testsupport::run(history->removeFromHistory()));
        QCOMPARE(history->items.size(), 6);
        QVERIFY(testsupport::run(history->undoLastRemove()));
        clock->advance(LastWatchedSmallRow::kRestoreMs + 20);
        const double restoredEnd = 5 * E + LastWatchedStrip::kLeading + E;
        QVERIFY2(qAbs(small->scrollController()->offset() - (restoredEnd - small->strip()->width())) < 1,
                 qPrintable(QString::number(small->scrollController()->offset())));
        clock->advance(LastWatchedSmallRow::kFadeMs * 3);
        small->scrollController()->jumpTo(0.0);
        clock->advance(LastWatchedSmallRow::kFadeMs * 3);
        QCOMPARE(history->position, 0);

        // A flip started before the window is minimised jumps to its end; nothing ticks meanwhile.
        small->scrollController()->jumpTo(3.0 * E);
        QCOMPARE(history->position, 3);
        QVERIFY(small->isAnimating());
        window.showMinimized();
        QVERIFY(waitUntil([&] { return !small->isAnimating(); }));
        QCOMPARE(small->page(), 3.0);
        QCOMPARE(small->tabIndex(), 3);
        QCOMPARE(FrameTicker::instance().activeCount(), 0);
    }

    // ---- feed skeleton --------------------------------------------------------------------------

    void feedSkeletonSlidesInOnlyWhileSeen()
    {
        // Card 0 starts at once and is in place at 240 ms; card 15 moves from 900 ms to 1140 ms.
        QCOMPARE(UserFeedPagePlaceHolder::slideAt(0, 0.0), 1.0);
        QCOMPARE(UserFeedPagePlaceHolder::slideAt(0, 240.0 / 1200), 0.0);
        QCOMPARE(UserFeedPagePlaceHolder::slideAt(15, 900.0 / 1200), 1.0);
        QVERIFY(UserFeedPagePlaceHolder::slideAt(15, 1000.0 / 1200) < 1.0);
        QCOMPARE(UserFeedPagePlaceHolder::slideAt(15, 1140.0 / 1200), 0.0);

        ScopedManualClock clock;
        QWidget window;
        window.resize(356, 800);
        auto* skeleton = new UserFeedPagePlaceHolder(&window);
        skeleton->setGeometry(window.rect());
        // Made but not yet seen: no frame callback, no shimmer.
        QVERIFY(!skeleton->isTicking());
        QVERIFY(!skeleton->cards().first()->bar()->controller()->isAnimating());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(skeleton->isTicking());
        QVERIFY(skeleton->cards().first()->bar()->controller()->isAnimating());
        FeedCardPlaceHolder* first = skeleton->cards().first();
        const int home = UserFeedPagePlaceHolder::kSide;
        QVERIFY(first->x() >= home + first->width() - 1);
        clock->advance(300);
        QCOMPARE(first->x(), home);
        QVERIFY(skeleton->cards()[4]->x() > home);
        // Hidden: nothing ticks and the hidden time does not count.
        skeleton->hide();
        QVERIFY(!skeleton->isTicking());
        QVERIFY(!first->bar()->controller()->isAnimating());
        const double progress = skeleton->progress();
        clock->advance(2000);
        QCOMPARE(skeleton->progress(), progress);
        skeleton->show();
        clock->advance(1200);
        QCOMPARE(skeleton->progress(), 1.0);
        QCOMPARE(skeleton->cards().last()->x(), home);
        // Over: only the shimmer stays.
        QVERIFY(!skeleton->isTicking());
    }

    // ---- continue menu --------------------------------------------------------------------------

    void menuPlacement_data()
    {
        QTest::addColumn<QRect>("anchor");
        QTest::addColumn<QSize>("screen");
        QTest::addColumn<QPoint>("expected");
        // Card 270 x 300; lowest top in a 1280 x 720 window: 720 - 12 - 300 = 408.
        QTest::newRow("room below") << QRect(500, 100, 200, 320) << QSize(1280, 720) << QPoint(390, 370);
        QTest::newRow("left edge") << QRect(40, 60, 200, 320) << QSize(1280, 720) << QPoint(12, 330);
        QTest::newRow("near the bottom opens above") << QRect(500, 500, 200, 200) << QSize(1280, 720) << QPoint(390, 250);
        QTest::newRow("above would leave the top") << QRect(500, 150, 200, 500) << QSize(1280, 720) << QPoint(390, 408);
        QTest::newRow("window smaller than the card") << QRect(10, 10, 50, 50) << QSize(200, 200) << QPoint(12, 12);
    }
    void menuPlacement()
    {
        QFETCH(QRect, anchor);
        QFETCH(QSize, screen);
        QFETCH(QPoint, expected);
        QCOMPARE(ContinueOverlayMenu::placement(anchor, screen, QSize(270, 300)), expected);
        QCOMPARE(ContinueOverlayMenu::cardWidth(300), 260);
        QCOMPARE(ContinueOverlayMenu::cardWidth(1280), 270);
    }

    void continueClickAndMenuKeys()
    {
        hometest::Fixture fixture;
        QWidget window;
        window.resize(1280, 720);
        auto* row = new LastWatchedRow(providers().lastWatchedProvider(), &window);
        row->setGeometry(0, 0, 1280, 420);
        window.show();
        LastWatchedProvider* history = providers().lastWatchedProvider();
        QVERIFY(waitUntil([&] { return history->items.size() == 7 && history->items[1]->nextEpisode.has_value(); }));
        QVERIFY(waitUntil([&] { return row->row()->strip()->builtItem(1) != nullptr; }));
        auto* card = qobject_cast<AnimeGridCard*>(row->row()->strip()->builtItem(1));
        QVERIFY(card);
        // Right click: the menu, focus on "continue"; the next item is offered (episode 4 known).
        QTest::mouseClick(card, Qt::RightButton, Qt::NoModifier, card->rect().center());
        QVERIFY(waitUntil([&] { return row->openMenu() != nullptr; }));
        ContinueOverlayMenu* menu = row->openMenu();
        QCOMPARE(menu->rows().size(), 3); // continue, next, remove (nothing to undo yet)
        QVERIFY(waitUntil([&] { return menu->rows().first()->hasFocus(); }));
        QVERIFY(window.rect().contains(QRect(menu->card()->pos(), menu->card()->size())));
        // Arrow up on the first item closes without an action.
        QTest::keyClick(menu->rows().first(), Qt::Key_Up);
        QVERIFY(waitUntil([&] { return row->openMenu() == nullptr; }));
        QVERIFY(history->items[1]->nextEpisode.has_value());
        // Remove from the menu: the card goes, the hide request is sent.
        row->openMenuFor(1, QRect(100, 100, 160, 256));
        menu = row->openMenu();
        QTest::keyClick(menu->rows()[2], Qt::Key_Return);
        QVERIFY(fixture.backend->waitForCount("HideLatestWatch", 1));
        QCOMPARE(fixture.backend->requests("HideLatestWatch").last().query(QStringLiteral("animeId")), QStringLiteral("401"));
        // Now undo is offered (beside the next episode, once the first entry's is known).
        QVERIFY(waitUntil([&] { return history->canUndoRemove() && history->items[0]->nextEpisode.has_value(); }));
        row->openMenuFor(0, QRect(100, 100, 160, 256));
        QCOMPARE(row->openMenu()->rows().size(), 4);
        QTest::keyClick(row->openMenu()->rows().first(), Qt::Key_Escape);
        QVERIFY(waitUntil([&] { return row->openMenu() == nullptr; }));
    }

    // ---- page -----------------------------------------------------------------------------------

    void bannerPriority()
    {
        using B = HomePage::Banner;
        QCOMPARE(HomePage::chooseBanner(false, true, true, false, true, false), B::NoInternet);
        QCOMPARE(HomePage::chooseBanner(true, false, true, false, true, false), B::ServerNotReachable);
        QCOMPARE(HomePage::chooseBanner(true, true, true, true, true, false), B::Update);
        QCOMPARE(HomePage::chooseBanner(true, true, false, true, true, true), B::AskRating);
        QCOMPARE(HomePage::chooseBanner(true, true, false, false, true, true), B::AskTelegram);
        QCOMPARE(HomePage::chooseBanner(true, true, false, false, false, true), B::RelevantAds);
        QCOMPARE(HomePage::chooseBanner(true, true, false, false, false, false), B::None);
    }

    void thePageFollowsTheSizeClasses()
    {
        hometest::Fixture fixture;
        QMainWindow window;
        HomePage* page = showHomePage(window, QSize(1600, 900));
        QVERIFY(page);
        QVERIFY(waitUntil([&] { return page->mostCommentedRow()->holders().size() == 10 && !page->mostCommentedRow()->isLoading(); }));
        QVERIFY(waitUntil([&] { return page->favoritesRow()->isVisible(); }));
        QVERIFY(page->backdrop()->isVisible());
        QVERIFY(!page->smallAppBar()->isVisible());
        // The list is at most 1500 wide and centred.
        QVERIFY(page->anonsRow()->width() <= HomePage::kMaxListWidth);
        const int left = page->anonsRow()->mapTo(page->list(), QPoint(0, 0)).x();
        QVERIFY(qAbs(left - (page->list()->width() - left - page->anonsRow()->width())) <= 2);
        QCOMPARE(page->anonsRow()->strip()->height(), HomeRowMetrics::kLargeStripHeight);
        QVERIFY(page->mostCommentedRow()->heading()->seeAll() == nullptr);
        QVERIFY(page->anonsRow()->heading()->seeAll() != nullptr);

        window.resize(1000, 800);
        QVERIFY(waitUntil([&] { return page->anonsRow()->strip()->height() == HomeRowMetrics::kMediumStripHeight; }));
        QVERIFY(page->backdrop()->isVisible());
        window.resize(700, 800);
        QVERIFY(waitUntil([&] { return page->anonsRow()->strip()->height() == HomeRowMetrics::kSmallStripHeight; }));
        QVERIFY(!page->backdrop()->isVisible());
        QVERIFY(waitUntil([&] { return page->smallAppBar()->isVisible(); }));
        window.resize(1280, 720);
        QVERIFY(waitUntil([&] { return page->backdrop()->isVisible(); }));

        // Minimised: nothing ticks any more.
        QVERIFY(FrameTicker::instance().activeCount() > 0);
        window.showMinimized();
        QVERIFY(waitUntil([] { return FrameTicker::instance().activeCount() == 0; }));
        window.showNormal();
        QVERIFY(waitUntil([&] { return page->backdrop()->isTicking(); }));
    }

    void theBackdropKeepsItsPicturesOnlyWhileShown()
    {
        hometest::Fixture fixture;
        QMainWindow window;
        HomePage* page = showHomePage(window, QSize(1280, 720));
        QVERIFY(page);
        SeasonHomeBackground* backdrop = page->backdrop();
        const auto ready = [backdrop] { return backdrop->painter().isReadyFor(backdrop->size(), backdrop->devicePixelRatioF()); };
        // The first pictures come from the worker thread.
        QVERIFY(waitUntil(ready));
        const qsizetype whole = 3 * qsizetype(backdrop->width()) * backdrop->height() * 4;
        QVERIFY(backdrop->painter().layerBytes() > 0);
        QVERIFY2(backdrop->painter().layerBytes() < whole * 4 / 5, "the layers keep only their visible part");

        // A narrow window hides the backdrop: it lets its pictures go.
        window.resize(700, 800);
        QVERIFY(waitUntil([&] { return !backdrop->isVisible(); }));
        QCOMPARE(backdrop->painter().layerBytes(), qsizetype(0));

        // Wide again: its first frame already has them.
        window.resize(1280, 720);
        QVERIFY(waitUntil([&] { return backdrop->isVisible(); }));
        // (The window's layout may still move the backdrop once more before it settles.)
        QVERIFY(waitUntil([&] {
            backdrop->repaint();
            return ready();
        }));
        // The page's own loads end here, not in the next test's fixture.
        QVERIFY(waitUntil([&] { return !page->mostCommentedRow()->isLoading() && page->mostCommentedRow()->holders().size() == 10; }));
        QVERIFY(testsupport::waitForExchangesToEnd());
    }

    void aGuestSeesNoFollowedRowAndNoContinueRow()
    {
        hometest::Fixture fixture(0);
        QMainWindow window;
        HomePage* page = showHomePage(window, QSize(1280, 720));
        QVERIFY(page);
        QVERIFY(waitUntil([&] { return !page->mostCommentedRow()->isLoading() && page->mostCommentedRow()->holders().size() == 10; }));
        QVERIFY(!page->favoritesRow()->isVisible());
        QVERIFY(!page->continueRow()->isVisible());
        QCOMPARE(fixture.backend->requests("MostCommentedAnimes").last().query(QStringLiteral("userId")), QStringLiteral("0"));
        for (const QLabel* label : page->findChildren<QLabel*>())
            if (label->isVisibleTo(&window))
                QVERIFY(label->text() != QStringLiteral("Отслеживаю"));
    }
};

QTEST_MAIN(TestHomeScreen)
#include "tst_home_screen.moc"
