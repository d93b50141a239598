// velmora-test: xvfb timeout=300
// The home screen's pictures in a real window, dark and light, at 1280 × 720 and 400 × 800: the
// home screen with its rows, the watch history page, the open continue menu (desktop size), the
// main drawer, the feed drawer and the help page. With VELMORA_SCREENSHOT_DIR set they are saved
// as <screen>_<theme>_<width>x<height>.png. Each shot is also checked: the main parts lie inside
// the window and do not overlap, and no one-line label is cut; the posters of the rows are drawn
// and the "VELMORA" wordmark keeps its letter spacing without being cut.
#include <QMainWindow>
#include <QSet>
#include <QtTest>

#include "anime_description_page/widgets/anime_poster.h"
#include "anime_description_page/widgets/anime_grid_card.h"
#include "anime_list_page/widgets/content_row.h"
#include "anime_list_page/widgets/responsive_anime_list_layout.h"
#include "components/smooth_scroll/lazy_list_view.h"
#include "home_fixture.h"
#include "home_page/screens/help_page.h"
#include "home_page/screens/home_page.h"
#include "home_page/widgets/home_app_bar.h"
#include "home_page/widgets/main_drawer.h"
#include "home_page/widgets/seasons_row.h"
#include "home_page/widgets/user_feed_page.h"
#include "last_watch/last_watched_provider.h"
#include "navigation/responsive_scaffold.h"
#include "last_watch/screens/last_watch_page.h"
#include "last_watch/widgets/continue_overlay_menu.h"
#include "last_watch/widgets/last_watched_row.h"
#include "last_watch/widgets/last_watched_small_row.h"
#include "support/screenshot_checks.h"
#include "utils/app_theme.h"
#include "utils/clock.h"

using screenshots::inWindow;
// Loaded machines answer slowly: the waits here allow 20 s (they end as soon as the state shows).
template <typename F>
bool waitUntil(F condition, int timeoutMs = 20000)
{
    // The qualified name matters: an unqualified call would find this wrapper again and recurse
    // without end.
    return testsupport::waitUntil(condition, timeoutMs);
}

// One test function runs once per theme and size row. The static helpers that return bool put
// their reason in `why` and leave the QVERIFY2 to the caller, because that macro returns only from
// the function it stands in.
class TestHomeScreenshots : public QObject {
    Q_OBJECT

    static QImage shoot(QWidget& window, const QString& name, const QString& suffix)
    {
        // Handles pending layout and paint events first, so the grab shows the state the test has
        // just waited for.
        QCoreApplication::processEvents();
        QImage image = window.grab().toImage();
        screenshots::saveAndCheck(&window, image, name + QLatin1Char('_') + suffix);
        return image;
    }

    // The poster of `card` has its picture in place: a portrait area of full card height (not a
    // strip), whose inside shows more than one flat colour.
    static bool posterDrawn(const QImage& shot, const QWidget* card, QString* why)
    {
        // The search goes down through all descendants, so the poster may sit at any depth inside
        // the card.
        const AnimePoster* poster = card->findChild<AnimePoster*>();
        if (!poster) {
            *why = QStringLiteral("no poster");
            return false;
        }
        const QRect area = inWindow(poster);
        // Both conditions are needed: 70x90 is portrait but too low, and 200x120 is high enough
        // but not portrait. A 120x180 area passes.
        if (area.height() < kMinPosterHeight || area.height() <= area.width()) {
            *why = QStringLiteral("poster area %1x%2").arg(area.width()).arg(area.height());
            return false;
        }
        // Widget geometry is in logical pixels, the grabbed image in device pixels. At a ratio of
        // 2, an area of 100x150 at (10, 20) becomes 200x300 at (20, 40), and the inset then leaves
        // 176x276. The cut with the image's rectangle keeps pixel() within valid coordinates; a
        // poster wholly outside gives an empty rectangle, no colours and so a failure.
        const qreal dpr = shot.devicePixelRatio();
        const QRect inner = QRect(QPoint(int(area.x() * dpr), int(area.y() * dpr)), area.size() * dpr)
                                .adjusted(kPosterInset, kPosterInset, -kPosterInset, -kPosterInset)
                                .intersected(shot.rect());
        QSet<QRgb> colours;
        // Sampling every second pixel both ways reads about a quarter of the area, which is enough
        // to tell a picture from a flat fill.
        for (int y = inner.top(); y <= inner.bottom(); y += 2)
            for (int x = inner.left(); x <= inner.right(); x += 2)
                colours.insert(shot.pixel(x, y));
        // Colours are compared as exact values, so a placeholder of one or two flat colours fails
        // and a third colour is enough to pass.
        if (colours.size() < kMinPosterColours) {
            *why = QStringLiteral("poster is %1 flat colour(s)").arg(colours.size());
            return false;
        }
        return true;
    }
    static constexpr int kMinPosterHeight = 100;
    // Counted in device pixels, as it is applied after scaling. It keeps the poster's edge out of
    // the colour count.
    static constexpr int kPosterInset = 12;
    static constexpr int kMinPosterColours = 3;

    // The shown wordmark lies inside the window, has the room its letters need, and its letters
    // spread over the width of the spaced word (10 pixels after each letter).
    static bool wordmarkSpaced(const QImage& shot, const QWidget& window, QString* why)
    {
        // A page may hold wordmarks that are hidden at this size, so hidden and zero-width ones
        // are passed over. If several are shown, the last one found is measured.
        const VelmoraWordmark* mark = nullptr;
        for (const VelmoraWordmark* m : window.findChildren<VelmoraWordmark*>())
            if (m->isVisibleTo(&window) && m->width() > 0)
                mark = m;
        if (!mark) {
            *why = QStringLiteral("no wordmark shown");
            return false;
        }
        const QRect area = inWindow(mark);
        // Lying inside the window is not enough: a layout can squeeze the widget below its size
        // hint and cut the letters while it stays within the window.
        if (!window.rect().contains(area) || mark->width() < mark->sizeHint().width() || mark->height() < mark->sizeHint().height()) {
            *why = QStringLiteral("wordmark cut: %1x%2 for %3x%4").arg(area.width()).arg(area.height())
                       .arg(mark->sizeHint().width()).arg(mark->sizeHint().height());
            return false;
        }
        // The ink: columns of the text box that differ from the box's left-most column.
        const qreal dpr = shot.devicePixelRatio();
        // The text box is mapped to window coordinates and scaled to device pixels, to match the
        // image that is read below.
        const QRect text(mark->mapTo(&window, mark->textRect().topLeft()) * dpr, mark->textRect().size() * dpr);
        // This pixel stands for the background, so the check relies on the left edge of the text
        // box being free of ink at mid height.
        const QRgb ground = shot.pixel(text.left(), text.center().y());
        int first = -1;
        int last = -1;
        // Each column is left at its first ink pixel. `first` stays at the first such column and
        // `last` moves on to the latest, so gaps between letters do not end the measurement. The
        // absolute grey difference works for light text on dark as well as dark on light.
        for (int x = text.left(); x <= text.right(); ++x)
            for (int y = text.top(); y <= text.bottom(); ++y)
                if (qAbs(qGray(shot.pixel(x, y)) - qGray(ground)) > kInkContrast) {
                    if (first < 0)
                        first = x;
                    last = x;
                    break;
                }
        // The same font without spacing gives the bare width of the letters; the expected spacing
        // is added separately.
        QFont plain = mark->wordmarkFont();
        plain.setLetterSpacing(QFont::AbsoluteSpacing, 0);
        const int unspaced = QFontMetrics(plain).horizontalAdvance(VelmoraWordmark::kText);
        // The space after the last letter carries no ink, so it is not counted: seven letters at
        // 10 pixels give 6 gaps, or 60 pixels.
        const int spacing = int(VelmoraWordmark::kLetterSpacing * (VelmoraWordmark::kText.size() - 1));
        // Both end columns count, hence the + 1, and the division returns to logical pixels:
        // columns 40 to 439 at a ratio of 2 give 200. With no ink found the width is 0, which
        // fails the test below.
        const int ink = first < 0 ? 0 : int((last - first + 1) / dpr);
        if (ink < unspaced + spacing - kInkSlack) {
            *why = QStringLiteral("wordmark ink %1 px wide, spaced word needs %2").arg(ink).arg(unspaced + spacing);
            return false;
        }
        return true;
    }
    // A difference in grey levels from 0 to 255; fainter pixels, such as the soft edges of
    // letters, do not count as ink.
    static constexpr int kInkContrast = 60;
    // In logical pixels. The font's advance includes side bearings that hold no ink, so the
    // measured width may fall a little short. The slack is smaller than one 10 pixel gap.
    static constexpr int kInkSlack = 8;

    // Waits until the poster of `card` has its picture and has faded in.
    static bool posterLoaded(const QWidget* card)
    {
        // A null card counts as not loaded, so the caller can poll with an item that its strip has
        // not built yet.
        const AnimePoster* poster = card ? card->findChild<AnimePoster*>() : nullptr;
        return poster && poster->state() == AnimePoster::State::loaded && !poster->isFadingIn();
    }

    static void checkLabels(QWidget& window)
    {
        // A failure is recorded against the current row but leaves only this helper; the calling
        // test goes on to its next step.
        QString why;
        QVERIFY2(screenshots::noClippedLabels(&window, &why), qPrintable(why));
    }

private slots:
    // Runs after each data row, also after a failed one, so a row's theme does not leak into the
    // next.
    void cleanup() { AppTheme::defaultTheme().apply(); }

    void screens_data() { screenshots::addThemeAndSizeRows(); }
    void screens()
    {
        QFETCH(int, themeId);
        QFETCH(QSize, size);
        const QString suffix = screenshots::applyRowTheme(themeId, size);
        // Declared outside the blocks below so that all the windows use the same backend. The
        // answers are set before the first page is made, as its requests need them. The counts 7
        // and 10 come back in the wait for the home page.
        hometest::Fixture fixture;
        fixture.backend->setAnswer("LatestWatch", testsupport::FakeAnswer::json(hometest::historyWithPosters(*fixture.backend, 7, 400)));
        fixture.backend->setAnswer("SeasonAnime", testsupport::FakeAnswer::json(hometest::titlesWithPosters(*fixture.backend, 12, 1)));
        fixture.backend->setAnswer("ListAnime", testsupport::FakeAnswer::json(hometest::titlesWithPosters(*fixture.backend, 8, 100)));
        fixture.backend->setAnswer("MostCommentedAnimes", testsupport::FakeAnswer::json(hometest::titlesWithPosters(*fixture.backend, 10, 200)));
        fixture.backend->setAnswer("GetUserFavoriteAnimes", testsupport::FakeAnswer::json(hometest::titlesWithPosters(*fixture.backend, 6, 300)));
        // The theme holder (made by the drawer) applies the stored theme: store the row's.
        QVERIFY(testsupport::run(SharedPrefs::instance().setTheme(themeId)));
        // Picks which widgets are checked: 1280 gives the desktop row and its menu, 400 the small
        // row and remove mode.
        const bool desktop = size.width() >= 768;

        // Home with rows.
        {
            // Each screen has its own block, so its window, and the page it owns as central
            // widget, are destroyed before the next one is built.
            QMainWindow window;
            auto* page = new HomePage;
            window.setCentralWidget(page);
            window.resize(size);
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            LastWatchedProvider* history = providers().lastWatchedProvider();
            // The expected sizes are checked as well as the loading flags, since a row that has
            // not started loading may also report that it is not loading. The size test on the
            // history stands before items[0] and guards that access.
            QVERIFY(waitUntil([&] {
                return !page->mostCommentedRow()->isLoading() && page->mostCommentedRow()->holders().size() == 10
                       && !page->anonsRow()->isLoading() && history->items.size() == 7 && !page->favoritesRow()->isLoading()
                       && history->items[0]->nextEpisode.has_value();
            }));
            LazyListView* continueStrip = desktop ? page->continueRow()->row()->strip() : page->continueRow()->smallRow()->strip();
            // The strip builds its items lazily, so the first one can be null even when the data
            // is there.
            QVERIFY(waitUntil([&] { return continueStrip->builtItem(0) != nullptr; }));
            LazyListView* seasonStrip = page->seasonRow()->row()->strip();
            // The items are fetched anew on each poll rather than kept. Waiting for the fade to
            // end keeps half-transparent posters out of the picture.
            QVERIFY(waitUntil([&] { return posterLoaded(seasonStrip->builtItem(0)) && posterLoaded(continueStrip->builtItem(0)); }));
            QString why;
            QList<const QWidget*> parts{page->seasonRow()->row()->heading()};
            if (desktop) {
                parts.append(page->continueRow()->row()->heading());
            } else {
                LastWatchedSmallRow* small = page->continueRow()->smallRow();
                parts.prepend(page->smallAppBar());
                parts.append({small->heading(), small->continueCard()});
                // Geometry read during the animation would describe a passing position, so the
                // layout check waits for it to end.
                QVERIFY(waitUntil([&] { return !small->isAnimating(); }));
            }
            QVERIFY2(screenshots::laidOut(&window, parts, &why), qPrintable(why));
            checkLabels(window);
            const QImage shot = shoot(window, QStringLiteral("home"), suffix);
            // The three picture checks read live widget geometry against this shot, so they must
            // run before remove mode or the menu changes the page.
            QVERIFY2(posterDrawn(shot, seasonStrip->builtItem(0), &why), qPrintable(why));
            QVERIFY2(posterDrawn(shot, continueStrip->builtItem(0), &why), qPrintable(why));
            QVERIFY2(wordmarkSpaced(shot, window, &why), qPrintable(why));

            if (!desktop) {
                // Remove mode: the hide card in the continue card's place, inside the outline.
                history->toggleRemoveMode();
                LastWatchedSmallRow* small = page->continueRow()->smallRow();
                QVERIFY(waitUntil([&] { return small->hideCard()->isVisible(); }));
                QVERIFY2(screenshots::laidOut(&window, {small->heading(), small->hideCard()}, &why), qPrintable(why));
                checkLabels(window);
                shoot(window, QStringLiteral("home_remove_mode"), suffix);
                // The call flips the mode, so a second one puts the history back as it was for the
                // screens that follow.
                history->toggleRemoveMode();
            }
            if (desktop) {
                // The second card; the null check is needed because the strip may not have built
                // it.
                auto* card = page->continueRow()->row()->strip()->builtItem(1);
                QVERIFY(card);
                QTest::mouseClick(card, Qt::RightButton, Qt::NoModifier, card->rect().center());
                QVERIFY(waitUntil([&] { return page->continueRow()->openMenu() != nullptr; }));
                ContinueOverlayMenu* menu = page->continueRow()->openMenu();
                QVERIFY(window.rect().contains(inWindow(menu->card())));
                shoot(window, QStringLiteral("home_continue_menu"), suffix);
                menu->close();
            }
        }
        // History page.
        {
            QMainWindow window;
            auto* page = new LastWatchPage;
            window.setCentralWidget(page);
            window.resize(size);
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            // The page swaps its body, so the list must be the current one before its cards are
            // looked up.
            QVERIFY(waitUntil([&] { return page->currentBody() == page->listLayout(); }));
            QVERIFY(waitUntil([&] { return page->listLayout()->cardAt(0) != nullptr; }));
            QString why;
            QVERIFY2(screenshots::laidOut(&window, {page->listLayout()->cardAt(0)}, &why), qPrintable(why));
            // The list may rebuild its cards while the history settles: look the card up each time.
            QVERIFY(waitUntil([&] {
                const QWidget* card = page->listLayout()->cardAt(0);
                const AnimePoster* poster = card ? card->findChild<AnimePoster*>() : nullptr;
                return poster && poster->state() == AnimePoster::State::loaded && !poster->isFadingIn();
            }));
            const QImage shot = shoot(window, QStringLiteral("history"), suffix);
            QVERIFY2(posterDrawn(shot, page->listLayout()->cardAt(0), &why), qPrintable(why));
        }
        // The drawers.
        {
            QWidget window;
            window.resize(size);
            auto* drawer = new MainDrawer(&window);
            // The bare window has no layout, so the drawer is given its place by hand, at full
            // height.
            drawer->setGeometry(0, 0, MainDrawer::kWidth, size.height());
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            QList<const QWidget*> rows;
            for (DrawerRow* r : drawer->rows())
                rows.append(r);
            QString why;
            QVERIFY2(screenshots::laidOut(&window, rows, &why), qPrintable(why));
            shoot(window, QStringLiteral("main_drawer"), suffix);
        }
        {
            QWidget window;
            window.resize(size);
            auto* drawer = new HomePageEndDrawer(&window);
            // Capped to the window and set against its right edge: 400 wide gives x = 44, 1280
            // gives x = 924.
            const int w = std::min(size.width(), 356);
            drawer->setGeometry(size.width() - w, 0, w, size.height());
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            // The feed page is looked up on each poll, as it may not exist yet when the drawer is
            // first shown.
            QVERIFY(waitUntil([&] {
                auto* feed = drawer->findChild<UserFeedPage*>();
                return feed && !feed->cards().isEmpty();
            }));
            shoot(window, QStringLiteral("feed_drawer"), suffix);
        }
        // The feed's loading skeleton, once its cards have slid in.
        {
            // Created before the skeleton so that its slide-in runs on the manual clock and moves
            // only when the test advances it.
            ScopedManualClock clock;
            QWidget window;
            window.resize(std::min(size.width(), AppEndDrawer::kWidth), size.height());
            auto* skeleton = new UserFeedPagePlaceHolder(&window);
            skeleton->setGeometry(window.rect());
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            // Goes 100 ms past the full duration; the check that ticking has stopped then proves
            // the cards are at rest before they are measured.
            clock->advance(UserFeedPagePlaceHolder::kDurationMs + 100);
            QVERIFY(!skeleton->isTicking());
            QString why;
            QVERIFY2(screenshots::laidOut(&window, {skeleton->cards()[0], skeleton->cards()[1]}, &why), qPrintable(why));
            checkLabels(window);
            shoot(window, QStringLiteral("feed_skeleton"), suffix);
        }
        // Help page.
        {
            QMainWindow window;
            auto* page = new HelpPage;
            window.setCentralWidget(page);
            window.resize(size);
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            // The first card slides in sideways, and x == 0 is its resting place; a shot taken
            // earlier would show it displaced.
            QVERIFY(waitUntil([&] { return page->cards().first()->cardRect().x() == 0; }));
            shoot(window, QStringLiteral("help"), suffix);
        }
    }
};

// Supplies main() with the application object that widgets need. The moc include after it is
// required because the Q_OBJECT class is defined in a source file, not a header.
QTEST_MAIN(TestHomeScreenshots)
#include "tst_home_screenshots.moc"
