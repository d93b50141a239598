// velmora-test: sources=catalogue_fixture.cpp timeout=300
// The catalogue's screens and their parts over the fake backend: the list geometry rules, the card
// texts, the picture loader (retries on the injected clock, disk cache, corrupt entries, one
// request per link, a second width asked for while the picture decodes, links that are not
// http/https), the poster's fall-back, and the catalogue page
// (skeleton, then the list or "Ничего не найдено", a search typed into its field); a recycled or
// changed card paints exactly like a new one (its kept pictures follow its title and the theme).
#include <QBuffer>
#include <QFile>
#include <QFutureWatcher>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScopeGuard>
#include <QSemaphore>
#include <QThreadPool>
#include <QtTest>
#include <algorithm>

#include "anime_description_page/widgets/anime_poster.h"
#include "anime_description_page/models/anime_list_filter.h"
#include "anime_description_page/widgets/anime_grid_card.h"
#include "anime_description_page/widgets/anime_list_card.h"
#include "anime_description_page/widgets/app_expansion_tile.h"
#include "anime_description_page/widgets/kind_badge.h"
#include "anime_description_page/widgets/score_card.h"
#include "anime_description_page/widgets/title_card.h"
#include "anime_list_page/providers/anime_list_provider.h"
#include "anime_list_page/providers/filter_provider.h"
#include "anime_list_page/catalogue_screen_registration.h"
#include "anime_list_page/screens/anime_list_page.h"
#include "anime_list_page/providers/filter_provider_scope.h"
#include "anime_list_page/widgets/filter_panel.h"
#include "anime_list_page/widgets/responsive_anime_list_layout.h"
#include "components/filter/filter_switch_row.h"
#include "components/painted_bands.h"
#include "navigation/nav_session.h"
#include "navigation/screen_registry.h"
#include "provider_container.h"
#include "anime_list_page/widgets/anime_status_slidable.h"
#include "catalogue_fixture.h"
#include "components/smooth_scroll/lazy_list_view.h"
#include "components/smooth_scroll/scroll_controller.h"
#include "components/smooth_scroll/scroll_position.h"
#include "favorites/providers/favorites_provider.h"
#include "favorites/screens/favorite_list_page.h"
#include "utils/shared_prefs.h"
#include "anime_list_page/widgets/search_field.h"
#include "components/buttons/kit_icon_button.h"
#include "components/text_field.h"
#include "utils/app_theme.h"
#include "utils/clock.h"
#include "utils/image_loader.h"
#include "utils/picture_decoder.h"

using catalogue_test::json;
using catalogue_test::titles;
using testsupport::FakeAnswer;
using testsupport::waitUntil;

namespace catalogue_screens_test {

// The bytes are a real encoded picture rather than a stub, because the loader and the decoder
// under test have to read its size and pixels. The default of 40x60 is what later checks count on:
// asked for at width 20, it comes out as 20x30.
QByteArray png(int w = 40, int h = 60, QColor color = QColor(200, 30, 30))
{
    // RGB32 carries no alpha, so the picture is opaque and a card painted with it does not let
    // what lies beneath show through.
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // QImage::save needs a device that is open for writing; the buffer writes straight into
    // `bytes`, so nothing has to be copied out afterwards.
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Any status other than 200 goes out with an empty body, still labelled image/png, so a test that
// sees a picture after a 503 or a 404 can only have got it from another answer.
FakeAnswer picture(int status = 200)
{
    return FakeAnswer::withStatus(status, status == 200 ? png() : QByteArray()).withHeader("Content-Type", "image/png");
}

// Loads `url` and waits for the answer.
QImage loadNow(ImageLoader& loader, const QUrl& url, int width = 0)
{
    // A separate flag is needed because a failed load also calls back, with a null image: `out`
    // alone could not tell "still waiting" from "gave up". Callers read failure from isNull() on
    // the result.
    bool done = false;
    QImage out;
    loader.load(url, width, nullptr, [&](const QImage& image) {
        out = image;
        done = true;
    });
    waitUntil([&] { return done; });
    return out;
}

} // namespace catalogue_screens_test

using namespace catalogue_screens_test;

using RowBands = QList<QPair<int, int>>; // first row, row count

// Qt Test runs init() and cleanup() around each slot, and around each row of a slot that has a
// `_data` partner, so a row starts with its own backend. A failing QVERIFY or QCOMPARE returns
// from the slot at once, which is why tests that change process-wide state put it back through
// scope guards.
class TestCatalogueScreens : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        // The old fixture is destroyed before the new one is built. With the assignment alone,
        // make_unique would run first and two fixtures would be alive together for a moment.
        f_.reset();
        f_ = std::make_unique<catalogue_test::Fixture>();
    }
    // Runs while the fixture is still alive, since f_ is replaced only in the next init(); the
    // shared loader is thus shut down before the backend it may be talking to goes away.
    void cleanup() { ImageLoader::shutdown(); }

    void columns_data()
    {
        // A small table of widths, picked around the places where the answer changes: 767 and 768
        // sit on either side of the small-window border, 1500 and 2500 must agree because of the
        // cap, and an itemWidth of 0 means that no width is given.
        QTest::addColumn<double>("available");
        QTest::addColumn<bool>("small");
        QTest::addColumn<double>("itemWidth");
        QTest::addColumn<int>("expected");
        QTest::newRow("phone 360 clamps to 2") << 360.0 << true << 0.0 << 2;
        QTest::newRow("phone 767") << 767.0 << true << 0.0 << 3;
        QTest::newRow("medium 768") << 768.0 << false << 0.0 << 3;
        QTest::newRow("medium 1400") << 1400.0 << false << 0.0 << 6;
        QTest::newRow("wide 1500") << 1500.0 << false << 0.0 << 6;
        QTest::newRow("wide 2500 capped at 1500") << 2500.0 << false << 0.0 << 6;
        QTest::newRow("list area 1000 on a large window") << 1000.0 << false << 0.0 << 4;
        // By plain division 1500 / 460 is 3.26, so three columns fit; 800 / 460 is 1.74, which
        // would leave one, and the lower limit raises it to 2.
        QTest::newRow("item 460, 1500") << 1500.0 << false << 460.0 << 3;
        QTest::newRow("item 460, 800 clamps to 2") << 800.0 << false << 460.0 << 2;
    }
    void columns()
    {
        QFETCH(double, available);
        QFETCH(bool, small);
        QFETCH(double, itemWidth);
        QFETCH(int, expected);
        // Turns the table's 0 into an absent value, so that columnCount() falls back to its own
        // item width instead of being handed a zero.
        const std::optional<double> item = itemWidth > 0 ? std::optional<double>(itemWidth) : std::nullopt;
        QCOMPARE(ResponsiveListRules::columnCount(available, small, item), expected);
    }

    void paddingAndMode()
    {
        // The arguments are left, top, right and bottom. For a small window the second flag
        // changes the top alone, 20 against 8; the bottom stays at 64 in the three cases.
        QCOMPARE(ResponsiveListRules::padding(true, true), QMarginsF(16, 20, 16, 64));
        QCOMPARE(ResponsiveListRules::padding(true, false), QMarginsF(16, 8, 16, 64));
        QCOMPARE(ResponsiveListRules::padding(false, true, 10), QMarginsF(48, 30, 48, 64));
        // The first argument is false in both calls, so the second one alone flips the answer
        // here.
        QVERIFY(ResponsiveListRules::gridMode(false, false)); // wide windows always show the grid
        QVERIFY(!ResponsiveListRules::gridMode(false, true));
        // The skeleton: cards 0, 10 and 20 move together; card 1 starts 60 ms (0.05) later.
        QCOMPARE(ResponsiveAnimeListPlaceHolder::slideOffset(0, 0.0), 1.0);
        // Compared at 0.07 as well as at the ends, because cards that merely start and finish
        // alike could still differ on the way.
        QCOMPARE(ResponsiveAnimeListPlaceHolder::slideOffset(10, 0.07), ResponsiveAnimeListPlaceHolder::slideOffset(20, 0.07));
        QCOMPARE(ResponsiveAnimeListPlaceHolder::slideOffset(1, 0.05), 1.0);
        // With a step of 0.05, card 9 starts at 0.45. Being at rest by 0.55 means its slide takes
        // at most 0.10 of the run, which is 120 ms when 0.05 is 60 ms.
        QCOMPARE(ResponsiveAnimeListPlaceHolder::slideOffset(9, 0.55), 0.0);
    }

    void cardTexts()
    {
        struct Row {
            int length;
            qreal size;
        };
        // The lengths sit on both sides of each border: up to 24 characters the name starts at
        // size 20, from 25 to 30 at 18, and from 31 on at 16.
        for (const Row& r : {Row{24, 20}, Row{25, 18}, Row{30, 18}, Row{31, 16}})
            QCOMPARE(AnimeListCard::nameStartSize(r.length), r.size);
        // 26 characters is the longest name that still counts as short; one more switches the grid
        // card to its long form.
        QVERIFY(!AnimeGridCard::isLongName(QString(26, QLatin1Char('a'))));
        QVERIFY(AnimeGridCard::isLongName(QString(27, QLatin1Char('a'))));
        QCOMPARE(AnimeListCard::seasonName(3), QStringLiteral("Зима"));
        QCOMPARE(AnimeListCard::seasonName(10), QStringLiteral("Осень"));
        // Two decimals are kept even for a whole mark, so 7 reads "7.00" and 8.5 reads "8.50".
        QCOMPARE(ScoreCard::ratingText(7), QStringLiteral("7.00"));
        QCOMPARE(ScoreCard::ratingText(8.5), QStringLiteral("8.50"));
        QCOMPARE(ScoreCard::popularity(0).text, QStringLiteral("0"));
        QCOMPARE(BadgePainter::shortName(228), QStringLiteral("TV"));
        // A record without a kind still gets a badge text, three dashes, instead of an empty
        // badge.
        QCOMPARE(BadgePainter::shortName(std::nullopt), QStringLiteral("---"));
        QCOMPARE(BadgePainter::fontSize(48), 12.0);
        // The rating chip is compact on a small window even when not asked to be.
        QVERIFY(ScoreCard::resolve(ScoreCard::rating(8, false), true).compact);
        QVERIFY(!ScoreCard::resolve(ScoreCard::rating(8, false), false).compact);
    }

    void cardParts()
    {
        // The fixture's titles are the short (list) form, read by fromJsonList; the full reader
        // rejects a bare-number kind, and a holder given nothing shows an empty placeholder record.
        QJsonObject movie = catalogue_test::title(5, QStringLiteral("Movie"));
        // These fields override the fixture's defaults before the record is read; the counter, the
        // friend line and the mark checked below follow from them.
        movie[QStringLiteral("kind")] = 2;
        movie[QStringLiteral("userState")] = QStringLiteral("completed");
        movie[QStringLiteral("friendRating")] = 0;
        // Confirms that the full reader turns this form down, so the holder below has to go
        // through fromJsonList.
        QVERIFY(!Anime::fromJson(movie));
        auto holder = std::make_shared<AnimeProvider>(Anime::fromJsonList(movie));
        QCOMPARE(holder->anime->kind.kindId, 2);
        QCOMPARE(holder->anime->userState, UserAnimeState::completed);
        AnimeListCard list(holder, AnimeListCardOptions{0, true, false, false, false});
        list.resize(500, int(AnimeListCard::kHeight));
        QVERIFY(!list.showsEpisodeCounter()); // movies have no counter
        QVERIFY(!list.showsFriendLine());     // a friend mark of 0 shows nothing
        QVERIFY(list.showsMark());
        AnimeGridCardOptions gridOptions;
        gridOptions.showScore = true;
        gridOptions.showEpisodes = true;
        gridOptions.showYear = true;
        AnimeGridCard grid(holder, gridOptions);
        // "episodes" is missing from the expected chips although showEpisodes is on, because a
        // movie has no counter. The year is added only when the record has a date, so the check
        // does not depend on what the fixture puts there.
        QStringList expected{QStringLiteral("score")};
        if (holder->anime->date)
            expected << QStringLiteral("year");
        QCOMPARE(grid.chips(), expected);
    }

    void expansionTileBuildsItsContentOnlyWhileOpen()
    {
        // Counts the runs of the builder, which is how the test tells content that was kept from
        // content that was built again.
        int built = 0;
        QList<bool> changes;
        AppExpansionTileOptions options;
        options.title = QStringLiteral("Похожие");
        options.headerHeight = 56;
        // New labels are made on every call, so each opening gets widgets of its own. The builder
        // must not hand out widgets from an earlier run, since the tile drops its content once it
        // has closed.
        options.children = [&] {
            ++built;
            return QList<QWidget*>{new QLabel(QStringLiteral("a")), new QLabel(QStringLiteral("b"))};
        };
        options.onExpansionChanged = [&](bool open) { changes.append(open); };
        AppExpansionTile tile(options);
        tile.resize(300, 56);
        tile.show();
        QVERIFY(!tile.content());
        QCOMPARE(built, 0); // a closed tile builds none of its children

        QTest::mouseClick(tile.header(), Qt::LeftButton);
        QCOMPARE(changes, QList<bool>{true}); // told at the start of the animation
        // The content has to exist while the tile is still moving, otherwise the opening would
        // reveal an empty area.
        QVERIFY(tile.content() && tile.isAnimating());
        QVERIFY(waitUntil([&] { return !tile.isAnimating(); }));
        // Half a turn is the resting angle of an open tile's arrow.
        QCOMPARE(tile.iconTurns(), 0.5);
        QVERIFY(tile.heightForWidth(300) > 56);
        tile.setExpanded(true); // already open: nothing
        QCOMPARE(changes.size(), 1);

        tile.toggle();
        QCOMPARE(changes.last(), false);
        QVERIFY(tile.content()); // kept while the reverse runs
        // The content goes only when the reverse animation has ended. Once it is gone the tile
        // asks for its header's 56 again.
        QVERIFY(waitUntil([&] { return !tile.content(); }));
        QCOMPARE(tile.heightForWidth(300), 56);
        QCOMPARE(built, 1);

        // The same options are used for a second tile, so `built` goes on from 1 to 2. This tile
        // starts open with its arrow already turned and no animation to wait for.
        options.initiallyExpanded = true;
        AppExpansionTile open(options);
        QVERIFY(open.content() && !open.isAnimating());
        QCOMPARE(open.iconTurns(), 0.5);
        QCOMPARE(built, 2);
    }

    void loaderRetriesOnTheClockThenServesFromDisk()
    {
        testsupport::TempDir dir;
        // Puts the delay between tries under the test's control: no retry comes until the clock is
        // moved, so the test neither sleeps nor depends on the machine's speed.
        ScopedManualClock clock;
        // Queued answers are used up first, in order, and the standing one serves whatever
        // follows. The loader therefore meets 503, then 429, then the picture: three requests in
        // all.
        f_->backend().enqueuePath("/p.png", picture(503));
        f_->backend().enqueuePath("/p.png", picture(429));
        f_->backend().setPathAnswer("/p.png", picture());
        ImageLoader loader(dir.path());
        const QUrl url = f_->backend().url(QStringLiteral("/p.png"));
        bool done = false;
        QImage got;
        loader.load(url, 20, nullptr, [&](const QImage& i) {
            got = i;
            done = true;
        });
        // The first answer has come back and its retry waits on the clock.
        QVERIFY(waitUntil([&] { return loader.failedAttempts(url) == 1; }));
        QCOMPARE(f_->backend().countPath("/p.png"), 1);
        // One millisecond short of the delay and then the last one, which pins the retry to the
        // exact moment: a loader that retried sooner would show a second request here.
        clock->advance(ImageLoader::kRetryDelayMs - 1);
        QCOMPARE(f_->backend().countPath("/p.png"), 1); // no retry before its time
        clock->advance(1);
        QVERIFY(waitUntil([&] { return f_->backend().countPath("/p.png") == 2; }));
        // The second failure has to be handled too before the clock moves again, for the same
        // reason as the first.
        QVERIFY(waitUntil([&] { return loader.failedAttempts(url) == 2; }));
        clock->advance(ImageLoader::kRetryDelayMs);
        QVERIFY(waitUntil([&] { return done; }));
        QCOMPARE(f_->backend().countPath("/p.png"), 3);
        // The picture sent is 40 wide, so a width of 20 shows that it was scaled down on the way.
        QCOMPARE(got.width(), 20); // decoded at the asked width
        QVERIFY(QFile::exists(loader.cacheFile(url)));

        // A second run (empty memory) is served from disk.
        ImageLoader second(dir.path());
        // The count staying at 3 after this load is what proves the disk was used; a picture alone
        // could also have come from the backend.
        QVERIFY(!loadNow(second, url, 20).isNull());
        QCOMPARE(f_->backend().countPath("/p.png"), 3);
    }

    void loaderGivesUpAndRefusesOtherSchemes()
    {
        testsupport::TempDir dir;
        ImageLoader loader(dir.path());
        f_->backend().setPathAnswer("/gone.png", picture(404));
        QVERIFY(loadNow(loader, f_->backend().url(QStringLiteral("/gone.png"))).isNull());
        // Unlike the 503 and 429 of the previous test, a 404 is a final answer, so the load ends
        // with a null image after one request and needs no clock.
        QCOMPARE(f_->backend().countPath("/gone.png"), 1); // 404 is not retried
        f_->backend().setPathAnswer("/text.png", FakeAnswer::text("not a picture"));
        // The answer arrives with success but its body cannot be decoded, which must end in a null
        // image as well and not leave the caller waiting.
        QVERIFY(loadNow(loader, f_->backend().url(QStringLiteral("/text.png"))).isNull());

        // file: is never read.
        QFile local(dir.filePath(QStringLiteral("local.png")));
        QVERIFY(local.open(QIODevice::WriteOnly));
        // The file holds a valid picture, so a null result can come only from refusing the scheme
        // and not from a failed decode.
        local.write(png());
        local.close();
        QVERIFY(loadNow(loader, QUrl::fromLocalFile(local.fileName())).isNull());
        // The two attempts are /gone.png and /text.png; the file link must not add a third.
        QCOMPARE(loader.networkAttempts(), 2);
    }

    void pictureReaderRefusesOversizedDeclarations()
    {
        // One call yields several widths from the same bytes, keyed by the width asked for. The
        // key 0 stands for the picture's own size, and the height follows the proportions: 20 of
        // 40 wide gives 30 of 60 high.
        const QHash<int, QImage> poster = PictureDecoder::decode(png(40, 60), {0, 20, 80});
        QCOMPARE(poster.value(0).size(), QSize(40, 60));
        QCOMPARE(poster.value(20).size(), QSize(20, 30));
        QCOMPARE(poster.value(80).size(), QSize(40, 60)); // never enlarged
        // A few hundred bytes declaring a picture wider than any poster: refused before decoding.
        QVERIFY(PictureDecoder::decode(png(PictureDecoder::kMaxSide + 1, 1), {0, 20}).isEmpty());
        // The first 60 bytes still hold the whole PNG header, so the size reads as valid and it is
        // the missing pixel data that makes the decode fail. The result is empty rather than a
        // half-filled picture.
        QVERIFY(PictureDecoder::decode(png(40, 60).left(60), {0}).isEmpty()); // cut short
    }

    void loaderAnswersAWidthAskedForWhileThePictureDecodes()
    {
        testsupport::TempDir dir;
        ImageLoader loader(dir.path());
        f_->backend().setPathAnswer("/shot.png", picture());
        const QUrl url = f_->backend().url(QStringLiteral("/shot.png"));
        // The worker threads are held busy, so the picture's decode waits until the test lets it run.
        QThreadPool* pool = QThreadPool::globalInstance();
        // The global pool belongs to the whole process, so its size is remembered here and has to
        // be put back for later tests.
        const int threads = pool->maxThreadCount();
        QSemaphore gate;
        // With a single thread, one blocked task is enough to hold back whatever is queued behind
        // it.
        pool->setMaxThreadCount(1);
        pool->start([&gate] { gate.acquire(); });
        // Covers an early return from a failed check. The gate must open before waitForDone(),
        // which would otherwise wait forever for the blocked task, and that task must end before
        // `gate` leaves the scope.
        auto release = qScopeGuard([&] {
            gate.release();
            pool->waitForDone();
            pool->setMaxThreadCount(threads);
        });
        QImage wide;
        QImage narrow;
        int answers = 0;
        loader.load(url, 20, nullptr, [&](const QImage& image) {
            wide = image;
            ++answers;
        });
        // The answer has come and its decode is queued.
        QVERIFY(waitUntil([&] { return !loader.findChildren<QFutureWatcherBase*>().isEmpty(); }));
        // The decode already queued knows nothing of width 10, so the loader has to notice this
        // request when the work finishes and answer it too, instead of dropping it or downloading
        // again.
        loader.load(url, 10, nullptr, [&](const QImage& image) {
            narrow = image;
            ++answers;
        });
        // The guard is switched off because its steps now run by hand: the gate must open in the
        // middle of the test, as neither answer can come while it is shut.
        release.dismiss();
        gate.release();
        QVERIFY(waitUntil([&] { return answers == 2; }));
        pool->waitForDone();
        pool->setMaxThreadCount(threads);
        QCOMPARE(wide.width(), 20);
        QCOMPARE(narrow.width(), 10);
        QCOMPARE(f_->backend().countPath("/shot.png"), 1);
        // The late width is kept in memory like the first, so another request for it can be
        // answered without a decode.
        QCOMPARE(loader.cached(url, 10).width(), 10);
    }

    void loaderFetchesALinkOnceAndReplacesACorruptEntry()
    {
        testsupport::TempDir dir;
        ImageLoader loader(dir.path());
        // The delay of 100 ms keeps the first request under way while the loop below asks twice
        // more.
        f_->backend().setPathAnswer("/same.png", picture().after(100));
        const QUrl url = f_->backend().url(QStringLiteral("/same.png"));
        int answers = 0;
        // Widths 10, 20 and 30 make the three calls differ, so sharing the request has to go by
        // link and not by link and width. Null images are not counted, so reaching 3 means that
        // all three got a picture.
        for (int i = 0; i < 3; ++i)
            loader.load(url, 10 * (i + 1), nullptr, [&](const QImage& image) { answers += image.isNull() ? 0 : 1; });
        QVERIFY(waitUntil([&] { return answers == 3; }));
        QCOMPARE(f_->backend().countPath("/same.png"), 1);

        QFile entry(loader.cacheFile(url));
        // Opening for writing alone empties the file first, so no part of the valid entry survives
        // behind the garbage.
        QVERIFY(entry.open(QIODevice::WriteOnly));
        entry.write("garbage");
        entry.close();
        // A new loader has nothing in memory and must go to the spoilt file on disk; the first one
        // still holds the picture.
        ImageLoader fresh(dir.path());
        QVERIFY(!loadNow(fresh, url).isNull());
        QCOMPARE(f_->backend().countPath("/same.png"), 2); // dropped and fetched again
    }

    void recycledCardsPaintLikeNewOnes_data()
    {
        QTest::addColumn<bool>("grid");
        QTest::newRow("grid card") << true;
        QTest::newRow("list card") << false;
    }
    void recycledCardsPaintLikeNewOnes()
    {
        QFETCH(bool, grid);
        // The theme is shared by the whole application, so it is put back even when a check fails
        // halfway, or later tests would run in the light one.
        auto cleanTheme = qScopeGuard([] { AppTheme::defaultTheme().apply(); });
        // Blue for the first title and yellow for the second: a card that kept the old picture
        // after being recycled cannot pass for a new one.
        f_->backend().setPathAnswer("/a.png", FakeAnswer::withStatus(200, png(40, 60, Qt::blue)).withHeader("Content-Type", "image/png"));
        f_->backend().setPathAnswer("/b.png", FakeAnswer::withStatus(200, png(40, 60, Qt::yellow)).withHeader("Content-Type", "image/png"));
        auto holderFor = [&](qint64 id, const QString& name, const QString& picture) {
            QJsonObject json = catalogue_test::title(id, name);
            json[QStringLiteral("fullImageLink")] = f_->backend().url(picture).toString();
            return std::make_shared<AnimeProvider>(Anime::fromJsonList(json));
        };
        const AnimeProviderPtr first = holderFor(1, QStringLiteral("Первый"), QStringLiteral("/a.png"));
        // At 38 characters this name is over the 26 that a grid card takes as short, while the
        // first has 6. Recycling therefore has to change the text's layout as well as its words.
        const AnimeProviderPtr second = holderFor(2, QStringLiteral("Второй тайтл с очень длинным названием"), QStringLiteral("/b.png"));
        QWidget window;
        window.resize(1280, 720);
        window.show();
        // Cards being compared get the same options and size, so any difference in pixels comes
        // from the card's history. The window is their parent and deletes them.
        auto makeCard = [&](const AnimeProviderPtr& holder) -> TitleCard* {
            TitleCard* card = nullptr;
            if (grid) {
                AnimeGridCardOptions options;
                options.index = 3;
                options.showScore = true;
                options.showNumber = true;
                options.showYear = true;
                card = new AnimeGridCard(holder, options, &window);
                card->resize(220, 420);
            } else {
                card = new AnimeListCard(holder, AnimeListCardOptions{3, true, false, true, false}, &window);
                card->resize(500, int(AnimeListCard::kHeight));
            }
            card->show();
            return card;
        };
        // A finished load is not enough: while the picture fades in, two cards would be caught at
        // different opacities and differ for no real reason.
        auto settled = [](TitleCard* card) {
            return waitUntil([card] { return card->poster()->state() != AnimePoster::State::loading && !card->poster()->isFadingIn(); });
        };
        // What the card shows now, painted the way the window paints it, without the focus glow the
        // window's first card takes or the hover of one made under the pointer.
        auto look = [&](TitleCard* card) {
            card->clearFocus();
            QEvent leave(QEvent::Leave);
            QApplication::sendEvent(card, &leave);
            QApplication::processEvents(); // palette changes of a new theme are posted
            // Comes after the posted events and right before the grab, so that the picture is at
            // rest when the pixels are taken.
            settled(card);
            return card->grab().toImage();
        };

        TitleCard* card = makeCard(first);
        QVERIFY(settled(card));
        const QImage firstLook = look(card);
        // Shows that painting did fill the kept overlay. Without this the later comparisons could
        // pass on a card that keeps nothing.
        QVERIFY(card->overlayIsCached());
        QCOMPARE(look(makeCard(first)), firstLook); // a second paint from the kept pictures is the same

        // Recycled for another title.
        card->setProvider(second);
        // Checked before anything paints again: the overlay must be dropped by setProvider()
        // itself, not at some later repaint.
        QVERIFY(!card->overlayIsCached());
        QVERIFY(settled(card));
        QCOMPARE(look(card), look(makeCard(second)));
        // Guards the comparison above from passing for the wrong reason, such as both cards being
        // blank or still showing the first title.
        QVERIFY(look(card) != firstLook);

        // The title changed in place (a list state, a mark and the score).
        second->anime->userState = UserAnimeState::completed;
        second->anime->userRating = 9;
        second->anime->rating = 9.75;
        // The fields are plain members and changing them tells nobody; this call is what makes the
        // card drop its kept overlay.
        second->notifyListeners();
        QCOMPARE(look(card), look(makeCard(second)));

        // Another theme.
        AppTheme::lightTheme().apply();
        // The recycled card has lived through the theme change while the other is built under the
        // new theme, so leftovers of the old colours would show up here.
        QCOMPARE(look(card), look(makeCard(second)));
    }

    // An overlay keeps only its rows that show: runs of rows with something in them (runs closer
    // than a few empty rows together), and drawn at their rows they give the whole picture's pixels.
    void paintedBandsKeepOnlyTheRowsThatShow_data()
    {
        QTest::addColumn<QList<int>>("paintedRows");
        QTest::addColumn<RowBands>("bands"); // first row, row count
        QTest::newRow("nothing") << QList<int>{} << RowBands{};
        QTest::newRow("top and bottom") << QList<int>{0, 1, 99} << RowBands{{0, 2}, {99, 1}};
        // Rows 10 and 19 have eight empty rows between them and become one band of 19 - 10 + 1 =
        // 10 rows. In the next case nine empty rows lie between 10 and 20, and the bands stay
        // apart.
        QTest::newRow("a small gap joins") << QList<int>{10, 19, 40} << RowBands{{10, 10}, {40, 1}};
        QTest::newRow("a wide gap parts") << QList<int>{10, 20} << RowBands{{10, 1}, {20, 1}};
    }
    void paintedBandsKeepOnlyTheRowsThatShow()
    {
        QFETCH(QList<int>, paintedRows);
        // The alias is needed here: QFETCH is a macro, and the comma inside QPair<int, int> would
        // split its argument in two.
        QFETCH(RowBands, bands);
        QImage picture(30, 100, QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::transparent);
        // One pixel a row is the least that must count as painted. The column moves with the row
        // (row 99 lands in column 9), so a search that looks only at an edge would miss some, and
        // the partial alpha would reveal a row drawn twice.
        for (int row : paintedRows)
            picture.setPixel(row % 30, row, qPremultiply(qRgba(200, 40, 10, 90 + row)));
        const QList<PaintedBand> kept = paintedBands(picture);
        RowBands got;
        for (const auto& band : kept)
            got.append({band.top, band.image.height()});
        QCOMPARE(got, bands);

        // Also at a fractional place, as the backdrop's ribbon moves with the scrolling.
        for (const QPointF at : {QPointF(0, 0), QPointF(0, 3.6), QPointF(0, -7.3)}) {
            QImage whole(picture.size(), QImage::Format_ARGB32_Premultiplied);
            whole.fill(QColor(20, 120, 60));
            // Copied before anything is painted, so both images start from the same background;
            // QImage gives each its own pixels at the first write.
            QImage banded = whole;
            // The temporary painter ends with this statement, so `whole` is finished before it is
            // compared.
            QPainter(&whole).drawImage(at, picture);
            {
                // The braces end the painter before the comparison reads the image it paints on.
                QPainter p(&banded);
                drawPaintedBands(p, at, kept, 1.0);
            }
            QCOMPARE(banded, whole);
        }
    }

    void posterFallsBackToTheNextLink()
    {
        // A 404 is not retried, so the poster can move on to its next link without waiting for a
        // delay.
        f_->backend().setPathAnswer("/broken.png", picture(404));
        f_->backend().setPathAnswer("/mal.png", picture());
        auto anime = std::make_shared<Anime>();
        anime->fullImageLink = f_->backend().url(QStringLiteral("/broken.png")).toString();
        anime->malImage = f_->backend().url(QStringLiteral("/mal.png")).toString();
        // The main link is given twice, in the record and as the second argument, yet the list
        // holds two entries: itself once and malImage.
        QCOMPARE(AnimePoster::candidateLinks(anime.get(), *anime->fullImageLink).size(), 2); // repeats tried once
        AnimePoster poster(anime, QString());
        poster.resize(100, 150);
        poster.show();
        QVERIFY(waitUntil([&] { return poster.state() == AnimePoster::State::loaded; }));
        // The loaded state alone would not say which link won; this shows that it was the second.
        QCOMPARE(poster.currentLink(), *anime->malImage);

        AnimePoster empty(nullptr, QString());
        // Read without waiting, since a poster without a link has no load that could later change
        // its state.
        QCOMPARE(empty.state(), AnimePoster::State::failed); // no link: the failure box at once
    }

    void searchBoxStartsWithTheFiltersSearch()
    {
        // Declared before the holder that keeps a pointer to it, so it is destroyed after that
        // holder.
        AnimeListProvider list;
        auto filter = std::make_shared<AnimeListFilter>();
        filter->search = QStringLiteral("Naruto");
        FilterProvider holder(filter, &list);
        QCOMPARE(holder.searchText, QStringLiteral("Naruto"));
        // The answer must be in place before applyFilter(), which sends the request.
        f_->backend().setAnswer("ListAnime", FakeAnswer::json(json(titles(0))));
        holder.applyFilter();
        // Waits for the load to end as well as for the request to arrive, so that nothing is under
        // way when the locals are destroyed.
        QVERIFY(waitUntil([&] { return f_->backend().count("ListAnime") == 1 && !list.isLoading; }));
        QCOMPARE(f_->backend().requests("ListAnime").first().query("name"), QStringLiteral("Naruto"));
    }

    void phoneShellPageAndDrawerShareTheAppWideFilter()
    {
        // These providers outlive a single test. They are cleared first so that no earlier filter
        // shows through, and again at the end so that this one's edit does not leak out.
        resetProvidersForTests();
        f_->backend().setAnswer("ListAnime", FakeAnswer::json(json(titles(0))));
        registerCatalogueScreens();
        QWidget shell; // stands for the phone shell's scaffold
        shell.resize(400, 800);
        // Has to be attached before the page is made, because the page picks up its filter from
        // the shell it is placed in.
        FilterProviderScope::attach(&shell, providers().animeListFilter());
        auto* page = new AnimeListPage(RouteParameters{}, nullptr, &shell);
        QCOMPARE(page->filterHolder(), providers().animeListFilter());
        // Compares the filter objects themselves and not their contents: an equal copy would drift
        // away at the first edit.
        QCOMPARE(page->filterHolder()->filter, providers().animeListProvider()->filter); // the list's own filter
        // The shell is also the drawer's parent, but deleting a child first is fine in Qt, as it
        // takes itself off its parent's list. Holding it here lets the test remove it before the
        // providers are reset.
        std::unique_ptr<QWidget> drawer(ScreenRegistry::buildPart(ShellPart::AnimeListEndDrawer, &shell));
        auto* panel = drawer->findChild<AnimeListEndDrawer*>();
        QVERIFY(panel);
        auto* icon = qobject_cast<AnimeListFilterIcon*>(page->filterButton());
        QVERIFY(icon && !icon->isTinted());
        // The click goes to the switch inside the row; the check that follows shows that this one
        // turns `tv` off in the shared filter.
        QTest::mouseClick(panel->statusTypes()->switches()[3]->switchWidget(), Qt::LeftButton, {},
                          panel->statusTypes()->switches()[3]->switchWidget()->rect().center());
        QVERIFY(!providers().animeListFilter()->filter->tv);
        QVERIFY(icon->isTinted()); // the page's icon follows the drawer's edit
        // The edit sends a request of its own, and its load has to finish before the providers are
        // reset below.
        QVERIFY(waitUntil([&] { return f_->backend().count("ListAnime") >= 1 && !providers().animeListProvider()->isLoading; }));
        // The page and the drawer use the app-wide providers, so both go before those are reset.
        delete page;
        drawer.reset();
        resetProvidersForTests();
    }

    void favouritesShowTheCacheFirstThenTheFollowedTitles()
    {
        f_->signIn(7);
        // The cache is stored under the user's id as text, so "7" must match the signIn(7) above
        // for the page to find it. waitFor() runs the event loop until the write is done.
        QCoro::waitFor(SharedPrefs::instance().setHomePageFavoritesCache(QStringLiteral("7"), QString::fromUtf8(json(titles(3, 10)))));
        // The two sets differ in length and in ids, so the test can tell the cache from the
        // answer. The 300 ms leave time to see the cached three before the two take their place.
        f_->backend().setAnswer("GetUserFavoriteAnimes", FakeAnswer::json(json(titles(2, 40))).after(300));
        FavoritesProvider favourites(SharedPrefs::instance(), false);
        QWidget window;
        window.resize(400, 800);
        auto* page = new FavoriteListPage(&favourites, &window);
        page->resize(window.size());
        window.show();
        QCOMPARE(page->windowTitle(), QStringLiteral("V E L M O R A - FAVORITES"));
        // The cached titles at once, then the answer replaces them.
        QVERIFY(waitUntil([&] { return page->currentBody() == page->listLayout() && favourites.length() == 3; }));
        QVERIFY(waitUntil([&] { return favourites.length() == 2 && favourites.list.first()->anime->animeId == 40; }));
        // The list holder changes before the view has rebuilt its rows, so this waits for the
        // first card to be bound to the new title and not to a cached one.
        QVERIFY(waitUntil([&] {
            auto* card = page->listLayout()->cardAt(0);
            return card && qobject_cast<AnimeListCard*>(card) && qobject_cast<AnimeListCard*>(card)->provider() == favourites.list.first();
        }));
        auto* row = qobject_cast<AnimeStatusSlidable*>(page->listLayout()->view()->builtItem(0)->findChild<AnimeStatusSlidable*>());
        QVERIFY(row);
        QCOMPARE(row->secondaryButtons().last()->caption(), QStringLiteral("ОТПИСКА")); // followed rows can unfollow

        f_->backend().setAnswer("GetUserFavoriteAnimes", FakeAnswer::json(json(titles(0))));
        // Reloads the same provider under the open page, which must go from the list to the banner
        // without being made again.
        QCoro::waitFor(favourites.loadList());
        QVERIFY(waitUntil([&] { return page->currentBody() == page->nothingFound(); }));
    }

    void teleportedListShowsSkeletonThenCardsOrBanner()
    {
        // The delay keeps the answer back long enough for the skeleton to be seen; an instant one
        // could skip that state.
        f_->backend().setAnswer("ListAnime", FakeAnswer::json(json(titles(12))).after(150));
        QWidget window;
        window.resize(1280, 720);
        auto* page = new AnimeListPage(QStringLiteral("По жанру"), std::make_shared<AnimeListFilter>(), true, nullptr, &window);
        // The window has no layout, so the page gets its size by hand; the size decides how the
        // list arranges its cards.
        page->resize(window.size());
        window.show();
        QVERIFY(waitUntil([&] { return page->currentBody() == page->placeholder(); }));
        QVERIFY(waitUntil([&] { return page->currentBody() == page->listLayout(); }));
        QCOMPARE(page->listHolder()->length(), 12);
        QVERIFY(waitUntil([&] { return page->listLayout()->cardAt(0) != nullptr; }));
        auto* card = qobject_cast<AnimeGridCard*>(page->listLayout()->cardAt(0));
        QVERIFY(card);
        QCOMPARE(card->provider(), page->listHolder()->list.first()); // the list's own holder

        // A search typed into the field reaches the server intact.
        f_->backend().setAnswer("ListAnime", FakeAnswer::json(json(titles(0))));
        page->searchField()->controller()->setFocus();
        // The text is made of characters with a meaning in a link: unescaped, "&" would start a
        // new parameter, "#" would cut off the rest and "+" could be read as a space.
        QTest::keyClicks(page->searchField()->controller(), QStringLiteral("C++ & #1"));
        QTest::keyClick(page->searchField()->controller(), Qt::Key_Return);
        QVERIFY(waitUntil([&] { return page->currentBody() == page->nothingFound(); }));
        // Takes the last request, because the page's first load is on record as well.
        QCOMPARE(f_->backend().requests("ListAnime").last().query("name"), QStringLiteral("C++ & #1"));
        QVERIFY(page->searchField()->controller()->hasFocus()); // a reload does not take the focus away
    }

    // The search row (the box and its search button) keeps to its width cap in every window size;
    // in a narrow window it fits the space it has.
    void searchRowKeepsItsWidthCap()
    {
        f_->backend().setAnswer("ListAnime", FakeAnswer::json(json(titles(3))));
        QWidget window;
        auto* page = new AnimeListPage(QStringLiteral("По жанру"), std::make_shared<AnimeListFilter>(), true, nullptr, &window);
        window.show();
        // The same page goes from wide to narrow, so the row has to adapt to a changed size and
        // not just to the one it was made with.
        for (const QSize size : {QSize(1600, 900), QSize(1280, 720), QSize(1000, 800), QSize(400, 800)}) {
            window.resize(size);
            page->resize(size);
            SearchField* field = page->searchField();
            QRect row;
            // Measures again on every try, because the layout may still be catching up with the
            // resize. The button counts only while it is visible; a hidden one could keep old
            // geometry and stretch the row.
            QVERIFY(waitUntil([&] {
                row = field->textField()->geometry();
                if (field->searchButton()->isVisible())
                    row |= field->searchButton()->geometry();
                // QRect::right() is left + width - 1, so staying below the field's width means
                // that the row ends inside it.
                return field->width() > 0 && row.right() < field->width();
            }));
            QVERIFY2(row.width() <= SearchField::kMaxWidth, qPrintable(QStringLiteral("%1 wide at %2").arg(row.width()).arg(size.width())));
            // A lower bound, so that a row squeezed to almost nothing does not pass for one that
            // keeps to its cap.
            QVERIFY(row.width() >= std::min(int(SearchField::kMaxWidth), 250));
        }
    }

    void aNewQueryOpensAtTheTop()
    {
        f_->backend().setAnswer("ListAnime", FakeAnswer::json(json(titles(100))));
        QWidget window;
        window.resize(1280, 720);
        auto* page = new AnimeListPage(QStringLiteral("По жанру"), std::make_shared<AnimeListFilter>(), true, nullptr, &window);
        page->resize(window.size());
        window.show();
        QVERIFY(waitUntil([&] { return page->currentBody() == page->listLayout() && page->listLayout()->cardAt(0); }));
        SmoothScrollController* scroll = page->listHolder()->scrollController();
        // The position and its range exist only after the list has been laid out; jumping earlier
        // would have no end to jump to.
        QVERIFY(waitUntil([&] { return scroll->position() && scroll->position()->maxScrollExtent() > 0; }));
        // Reaching the end asks for more titles. An empty answer keeps the list at its 100 and
        // stops it growing under the test.
        f_->backend().setAnswer("ListAnime", FakeAnswer::json(json(titles(0)))); // the next page: none
        scroll->jumpTo(scroll->position()->maxScrollExtent());
        QVERIFY(scroll->offset() > 0);

        // A search sent from the box: the 52 new titles open at their top.
        f_->backend().setAnswer("ListAnime", FakeAnswer::json(json(titles(52, 500))));
        page->searchField()->controller()->setFocus();
        QTest::keyClicks(page->searchField()->controller(), QStringLiteral("mecha"));
        QTest::keyClick(page->searchField()->controller(), Qt::Key_Return);
        QVERIFY(waitUntil([&] { return page->listHolder()->length() == 52 && page->currentBody() == page->listLayout(); }));
        // The new list must be long enough to scroll. With nothing to scroll the offset would be 0
        // in any case and the next check would prove nothing.
        QVERIFY(waitUntil([&] { return scroll->position() && scroll->position()->maxScrollExtent() > 0; }));
        QCOMPARE(scroll->offset(), 0.0);
        QVERIFY(page->listLayout()->cardAt(0));
    }

    // A teleported list without "useFilter" (a studio, the announcements): the back button and the
    // title only; no search field, no filter icon, no panel.
    void teleportedListWithoutFilterHasNoSearchOrPanel()
    {
        f_->backend().setAnswer("ListAnime", FakeAnswer::json(json(titles(3))));
        // Both a wide and a narrow window are tried, as the page arranges itself by size. The
        // window is made anew in each round and takes its page with it.
        for (const QSize size : {QSize(1280, 720), QSize(400, 800)}) {
            QWidget window;
            window.resize(size);
            auto* page = new AnimeListPage(QStringLiteral("Studio & Co"), std::make_shared<AnimeListFilter>(), false, nullptr, &window);
            page->resize(window.size());
            window.show();
            QVERIFY(waitUntil([&] { return page->currentBody() == page->listLayout(); }));
            QVERIFY(!page->searchField());
            QVERIFY(!page->filterButton());
            // The accessors returning null would not rule out a search field or a panel that was
            // built and merely hidden; looking through the children does.
            QVERIFY(!page->findChild<AnimeListSearchField*>());
            QVERIFY(!page->findChild<AnimeListEndDrawer*>());
            QCOMPARE(page->titleLabel()->text(), QStringLiteral("Studio & Co"));
            QVERIFY(page->titleLabel()->isVisible());
        }
    }

    // "Аниме из моего списка" follows signing in and out while the panel is open.
    void myListSwitchFollowsTheSession()
    {
        f_->signOut();
        // The notice is sent by hand, since listeners learn of a changed session through
        // NavSession.
        NavSession::instance().notifySessionChanged();
        AnimeListProvider list;
        FilterProvider holder(std::make_shared<AnimeListFilter>(), &list);
        QWidget window;
        window.resize(400, 800);
        auto* drawer = new AnimeListEndDrawer(&holder, &window);
        drawer->resize(window.size());
        window.show();
        // Finds the row by what can be seen and not by whether it exists, so a row that is hidden
        // and one that was never built both count as absent. isVisibleTo() asks about the row
        // within the drawer and leaves the window's own state out. A missing slot gives an empty
        // list and so a null result.
        const auto shown = [&]() -> SwitchRow* {
            QWidget* slot = drawer->findChild<QWidget*>(QStringLiteral("myListSwitch"));
            for (SwitchRow* row : slot ? slot->findChildren<SwitchRow*>() : QList<SwitchRow*>())
                if (row->isVisibleTo(drawer))
                    return row;
            return nullptr;
        };
        QVERIFY(!shown());
        f_->signIn(7);
        NavSession::instance().notifySessionChanged();
        QVERIFY(waitUntil([&] { return shown() != nullptr; }));
        KitSwitch* toggle = shown()->switchWidget();
        // Waits for the layout to give the new row a size, because the key press is meant for a
        // switch that is really on screen.
        QVERIFY(waitUntil([&] { return toggle->isVisible() && toggle->width() > 0 && toggle->height() > 0; }));
        // The test expects a flip of whatever the filter starts with, so it does not depend on the
        // default.
        const bool before = holder.filter->fromMyList;
        QTest::keyClick(toggle, Qt::Key_Space);
        QCOMPARE(holder.filter->fromMyList, !before);
        f_->signOut();
        NavSession::instance().notifySessionChanged();
        // The switch may be gone after signing out, so `toggle` is not used past this point; the
        // row is looked up afresh on each try.
        QVERIFY(waitUntil([&] { return shown() == nullptr; }));
    }

private:
    // Held by pointer so that init() can replace the whole fixture between tests.
    std::unique_ptr<catalogue_test::Fixture> f_;
};

// Provides main() with the QApplication that the widgets need. The .moc include after it is
// required because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(TestCatalogueScreens)
#include "tst_catalogue_screens.moc"
