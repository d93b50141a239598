// velmora-test: xvfb timeout=300
// The title page in a real window, dark and light, at 1280 × 720, at a phone width (400 × 800)
// and on a large window (1600 × 900), over the fake backend's title and pictures: the loaded page,
// the loading page, the not-found page, the screenshot gallery and the suggest dialog. With
// VELMORA_SCREENSHOT_DIR set the pictures are saved there as <screen>_<theme>_<w>x<h>.png.
//
// Each screen is also checked for what a broken layout shows first: its main parts lie inside the
// window without overlapping, and no one-line label is cut.
#include <QBuffer>
#include <QDateTime>
#include <QCheckBox>
#include <QLabel>
#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QtTest>

#include "anime_description_page/screens/anime_description_page.h"
#include "anime_description_page/widgets/anime_poster.h"
#include "anime_description_page/widgets/description_layout.h"
#include "anime_description_page/widgets/description_sections.h"
#include "anime_description_page/widgets/dubs_tab.h"
#include "anime_description_page/widgets/player/dub_list_tile.h"
#include "anime_description_page/widgets/player/player_page_holders.h"
#include "anime_description_page/widgets/title_tabs.h"
#include "components/blur/backdrop_cache.h"
#include "components/blurred_sliver_app_bar.h"
#include "components/pager/tab_controller.h"
#include "components/smooth_scroll/lazy_list_view.h"
#include "anime_description_page/widgets/image_viewers.h"
#include "anime_description_page/widgets/suggest_dialog.h"
#include "components/smooth_scroll/scroll_controller.h"
#include "components/smooth_scroll/smooth_scroll_area.h"
#include "support/nav_window.h"
#include "support/screenshot_checks.h"
#include "title_page_fixture.h"

using namespace title_page_test;
using testsupport::FakeAnswer;
using testsupport::waitUntil;

namespace title_page_screenshots_detail {

// Draws a picture in memory and returns it as PNG bytes, so no image file is needed on disk. The
// seed alone picks the hue, seed * 53 modulo 360: seed 5 gives 265, seed 21 gives 1113 % 360 = 33.
// The same seed and size therefore give the same picture.
QByteArray picture(int seed, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    const QColor base = QColor::fromHsv((seed * 53) % 360, 140, 190);
    QLinearGradient g(0, 0, size.width(), size.height());
    g.setColorAt(0, base.lighter(130));
    g.setColorAt(1, base.darker(170));
    QPainter p(&image);
    // A QImage built from a size starts with undefined pixels, so this fill has to cover the whole
    // rectangle before anything else is drawn.
    p.fillRect(image.rect(), g);
    p.setPen(Qt::NoPen);
    p.setBrush(base.lighter(160));
    // Both radii come from the width, which keeps the shape a circle on any aspect ratio. At 230 ×
    // 320 the centre is (138, 128) and the radius 50.6.
    p.drawEllipse(QPointF(size.width() * 0.6, size.height() * 0.4), size.width() * 0.22, size.width() * 0.22);
    // The painter must let go of the image before it is saved below.
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Registers the picture under the path first and returns its full link second. Callers put the
// link into JSON that is handed to the backend later, so the picture's answer is in place before a
// page can learn the link.
QString serve(testsupport::FakeBackend& backend, const QString& path, int seed, QSize size)
{
    backend.setPathAnswer(path, FakeAnswer::withStatus(200, picture(seed, size)).withHeader("Content-Type", "image/png"));
    return backend.url(path).toString();
}

// Builds the description answer for loadedPage(). It is more than a JSON builder: each serve()
// call inside also registers a picture on the given backend, so that backend must be the one the
// page will talk to.
QByteArray fullTitle(testsupport::FakeBackend& backend)
{
    QJsonArray shots;
    // The full picture and the preview of one screenshot share the seed 10 + i, so they differ in
    // size only, and both sizes are 16:9. gallery() serves the full ones again under the same
    // paths with the same seeds.
    for (int i = 0; i < 5; ++i)
        shots.append(QJsonObject{{QStringLiteral("id"), i},
                                 {QStringLiteral("animeId"), 5},
                                 {QStringLiteral("original"), QStringLiteral("/o.jpg")},
                                 {QStringLiteral("preview"), QStringLiteral("/p.jpg")},
                                 {QStringLiteral("fullOriginal"), serve(backend, QStringLiteral("/shot/%1.png").arg(i), 10 + i, {960, 540})},
                                 {QStringLiteral("fUllPreview"), serve(backend, QStringLiteral("/shot/p%1.png").arg(i), 10 + i, {320, 180})}});
    QJsonArray related;
    // The list includes id 5, the title itself. Its poster is served at the same path, seed and
    // size as the main poster below, so the two registrations agree and their order does not
    // matter.
    for (int id : {4, 5, 6}) {
        QJsonObject t = shortTitle(id);
        t[QStringLiteral("fullImageLink")] = serve(backend, QStringLiteral("/poster/%1.png").arg(id), id, {230, 320});
        related.append(t);
    }
    return description(5, {
        {QStringLiteral("russianName"), QStringLiteral("Провожающая в последний путь Фрирен")},
        {QStringLiteral("name"), QStringLiteral("Sousou no Frieren")},
        {QStringLiteral("status"), QStringLiteral("ongoing")},
        {QStringLiteral("userState"), QStringLiteral("completed")},
        {QStringLiteral("userRating"), 9},
        {QStringLiteral("fullImageLink"), serve(backend, QStringLiteral("/poster/5.png"), 5, {230, 320})},
        {QStringLiteral("fullScreenshotLink"), serve(backend, QStringLiteral("/bg/5.png"), 21, {1280, 720})},
        {QStringLiteral("screenshots"), shots},
        {QStringLiteral("related"), related},
        {QStringLiteral("sourceManga"),
         QJsonObject{{QStringLiteral("mangaId"), 77},
                     {QStringLiteral("russianName"), QStringLiteral("Провожающая в последний путь Фрирен")},
                     {QStringLiteral("chapters"), 140},
                     {QStringLiteral("malImage"), serve(backend, QStringLiteral("/manga/77.png"), 30, {230, 320})},
                     {QStringLiteral("hasChapters"), true},
                     {QStringLiteral("members"), 1000},
                     {QStringLiteral("score"), 8.9},
                     {QStringLiteral("chapterStart"), 1},
                     {QStringLiteral("chapterEnd"), 61},
                     {QStringLiteral("status"), QStringLiteral("ongoing")},
                     {QStringLiteral("date"), QStringLiteral("2020-04-28T00:00:00")},
                     {QStringLiteral("kind"), QStringLiteral("manga")}}},
        {QStringLiteral("description"),
         QStringLiteral("Маг Фрирен вместе с героем Химмелем и его отрядом победила Короля демонов. "
                        "Спустя полвека она отправляется в новое путешествие, чтобы лучше понять людей, "
                        "с которыми провела десять лет. По дороге она находит новых спутников и вспоминает "
                        "старых друзей, а каждый город хранит следы их давнего похода.")},
    });
}

// Builds the friends list as JSON text by hand. Names go in unescaped, so a quote or a backslash
// in one would break the JSON, and a "%3" in one would be replaced by the following arg() call.
QByteArray friendsJson()
{
    QStringList entries;
    // suggest() waits for exactly five tiles, so a change in the number of names must be made
    // there too.
    const QStringList names{QStringLiteral("Аня"), QStringLiteral("Борис Петрович"), QStringLiteral("Вера"),
                            QStringLiteral("Григорий"), QStringLiteral("Дарья")};
    for (int i = 0; i < names.size(); ++i)
        entries << QStringLiteral("{\"userId\":%1,\"name\":\"%2\",\"genderId\":1,\"avatarId\":0,\"imageUrl\":\"%3\","
                                  "\"lastOnline\":\"2026-01-02T10:00:00\",\"rank\":{\"rankId\":1,\"nameEng\":\"r\","
                                  "\"nameRus\":\"р\",\"requiredMMR\":0,\"commentLength\":1,\"firstColor\":\"#FF7043\","
                                  "\"secondColor\":\"#5C6BC0\"},\"isBestFriend\":false}")
                       .arg(i + 1)
                       .arg(names[i])
                       .arg(i);
    return (QStringLiteral("[") + entries.join(QLatin1Char(',')) + QStringLiteral("]")).toUtf8();
}

// An ongoing title with eight dubs (a favourite-looking mix of voice-overs and subtitles), two
// trailers and a next episode in three days.
QByteArray dubsTitle(testsupport::FakeBackend& backend)
{
    // The flags in the loop below depend on the position in this list: index 1 has the OVA, index
    // 2 the specials, and indexes 6 and 7 are subtitles. Reordering the names moves those marks to
    // other studios.
    const QStringList names{QStringLiteral("AniLibria"), QStringLiteral("AniDUB"), QStringLiteral("Студийная Банда"),
                            QStringLiteral("SHIZA Project"), QStringLiteral("Crunchyroll"), QStringLiteral("Dream Cast"),
                            QStringLiteral("JAM CLUB"), QStringLiteral("Субтитры Wakanim")};
    QJsonArray studios;
    // Episode counts cycle through 12, 11 and 10. Popularity falls with the index by integer
    // division: 4000, 2000, 1333, 1000, 800, 666, 571, 500, so no two studios tie.
    for (int i = 0; i < names.size(); ++i)
        studios.append(QJsonObject{{QStringLiteral("id"), 200 + i},
                                   {QStringLiteral("kodikId"), QString::number(600 + i)},
                                   {QStringLiteral("episodesCount"), 12 - i % 3},
                                   {QStringLiteral("containsSpecials"), i == 2},
                                   {QStringLiteral("studioName"), names[i]},
                                   {QStringLiteral("isSubtitles"), i >= 6},
                                   {QStringLiteral("isInternal"), false},
                                   {QStringLiteral("containsOVA"), i == 1},
                                   {QStringLiteral("popularity"), 4000 / (i + 1)}});
    // dubsTab() only draws the trailer rows and does not click them, so the links just have to be
    // present. The trailers also give the list its trailer divider, which that test checks.
    QJsonArray trailers{QJsonObject{{QStringLiteral("name"), QStringLiteral("Трейлер 1")}, {QStringLiteral("url"), QStringLiteral("https://127.0.0.1:1/t1")}},
                        QJsonObject{{QStringLiteral("name"), QStringLiteral("Тизер")}, {QStringLiteral("url"), QStringLiteral("https://127.0.0.1:1/t2")}}};
    // The next episode is counted from the current time in UTC, so it lies in the future whenever
    // the test runs. A fixed date would pass one day and change what the header's card shows.
    return description(5, {
        {QStringLiteral("russianName"), QStringLiteral("Провожающая в последний путь Фрирен")},
        {QStringLiteral("status"), QStringLiteral("ongoing")},
        {QStringLiteral("nextEpisodeAt"), QDateTime::currentDateTimeUtc().addDays(3).toString(Qt::ISODate)},
        {QStringLiteral("fullImageLink"), serve(backend, QStringLiteral("/poster/5.png"), 5, {230, 320})},
        {QStringLiteral("fullScreenshotLink"), serve(backend, QStringLiteral("/bg/5.png"), 21, {1280, 720})},
        {QStringLiteral("kodikStudios"), studios},
        {QStringLiteral("trailers"), trailers},
    });
}

// The real studio and trailer rows in place of the fixture's stand-ins while it lives.
class RealDubRows {
public:
    // The hosts are one shared instance, so the current factories are saved before they are
    // replaced. The object has to exist before the page that builds the rows.
    RealDubRows()
    {
        TitlePageHosts& h = TitlePageHosts::instance();
        dub_ = h.dubListTile;
        trailer_ = h.trailerListTile;
        // The lambda captures nothing, so the factory stays valid however long it is kept. The
        // studio pointer is taken by value and moved into the tile.
        h.dubListTile = [](const TitlePageContext& page, KodikStudioPtr studio) -> QWidget* {
            return new DubListTile(PlayerPageHolders::fromPage(page), std::move(studio));
        };
        h.trailerListTile = [](const TitlePageContext& page, const AnimeTrailer& trailer) -> QWidget* {
            return new TrailerListTile(PlayerPageHolders::fromPage(page), trailer);
        };
    }
    // Puts back the saved factories even when a failed check leaves the test early, because
    // QVERIFY and QCOMPARE return from the function and local objects are still destroyed. Later
    // tests then see the fixture's own rows again.
    ~RealDubRows()
    {
        TitlePageHosts::instance().dubListTile = dub_;
        TitlePageHosts::instance().trailerListTile = trailer_;
    }

private:
    // The types are taken from the fields themselves, so a changed factory signature carries over
    // here without an edit.
    decltype(TitlePageHosts::dubListTile) dub_;
    decltype(TitlePageHosts::trailerListTile) trailer_;
};

// True when no poster shown under root is still loading or fading in; a grab in the middle of a
// fade would save a half-transparent picture. Posters in hidden parts are skipped, as they might
// never finish. Any state other than loading counts as done, and with no posters at all the answer
// is true.
bool picturesLoaded(QWidget* root)
{
    for (AnimePoster* poster : root->findChildren<AnimePoster*>())
        if (poster->isVisibleTo(root) && (poster->state() == AnimePoster::State::loading || poster->isFadingIn()))
            return false;
    return true;
}

} // namespace title_page_screenshots_detail

using namespace title_page_screenshots_detail;

// Each test follows one order: apply the row's theme, which also yields the file suffix, set the
// backend's answer, build and show the widget, wait for a settled state, then take the picture and
// check the layout. The answer has to be set before the widget exists, since the widget may ask
// for it at once.
class TestTitlePageScreenshots : public QObject {
    Q_OBJECT

    QString suffix_;
    // Held by pointer so that initTestCase() and cleanupTestCase() decide its lifetime, and it is
    // gone while the application object still exists.
    std::unique_ptr<Fixture> fx_;

    // Handles waiting events first, so pending layout and repaint requests are reflected in the
    // grab. suffix_ must already hold the current row's value, or the picture would be saved under
    // the previous row's name.
    QImage shoot(QWidget* window, const QString& screen)
    {
        QCoreApplication::processEvents();
        QImage image = window->grab().toImage();
        screenshots::saveAndCheck(window, image, QStringLiteral("%1_%2").arg(screen, suffix_));
        return image;
    }

    // The shared helper must run first, because it sets up the columns that the extra row fills:
    // theme id, then size. The extra row is the only one here that is certain to reach the
    // wide-window check in loadedPage().
    static void addRows()
    {
        screenshots::addThemeAndSizeRows();
        QTest::newRow("dark 1600x900") << 0 << QSize(1600, 900);
    }

private slots:
    // One fixture for the whole run: requests of one row may still end while the next starts.
    void initTestCase() { fx_ = std::make_unique<Fixture>(); }
    // Frees the fixture after the last test and before the application object goes away.
    void cleanupTestCase() { fx_.reset(); }

    void loadedPage_data() { addRows(); }
    void loadedPage()
    {
        QFETCH(int, themeId);
        QFETCH(QSize, size);
        suffix_ = screenshots::applyRowTheme(themeId, size);
        // The argument is evaluated first, so all the pictures are registered before the
        // description that links to them can be delivered.
        fx_->answer(QStringLiteral("GetDescription"), fullTitle(*fx_->backend));
        AnimeDescriptionPage::Inputs in;
        in.animeId = 5;
        AnimeDescriptionPage page(in);
        page.resize(size);
        page.show();
        QVERIFY(waitUntil([&] { return page.content() == AnimeDescriptionPage::Content::loaded; }));
        QVERIFY(waitUntil([&] { return picturesLoaded(&page); }, 8000));
        // The background needs a wait of its own, since picturesLoaded() looks at AnimePoster
        // widgets only.
        QVERIFY(waitUntil([&] { return page.findChild<AnimeBackground*>()->hasPicture(); }));
        shoot(&page, QStringLiteral("title_loaded"));
        QList<const QWidget*> parts;
        parts << page.findChild<QWidget*>(QStringLiteral("descriptionBack"));
        auto* name = page.findChild<QLabel*>(QStringLiteral("titleName"));
        parts << name;
        // Hidden boxes are left out: they take no part in the layout, so their stale geometry
        // could be reported as an overlap.
        for (InfoBox* box : page.findChild<DescriptionAnimeInfo*>()->infoBoxes())
            if (box->isVisible())
                parts << box;
        QString why;
        QVERIFY2(screenshots::laidOut(&page, parts, &why), qPrintable(why));
        QVERIFY2(screenshots::noClippedLabels(&page, &why), qPrintable(why));
        // On large windows the status card stands in the side column, inside the window.
        if (size.width() > 1400) {
            QWidget* card = page.findChild<QWidget*>(QStringLiteral("animeStatusCard"));
            QVERIFY2(screenshots::laidOut(&page, {card, name}, &why), qPrintable(why));
        }
        // Further down: the screenshot row, whose first card lies inside the window.
        auto* row = page.findChild<Screenshots*>();
        QVERIFY(row && !row->cards().isEmpty());
        SmoothScrollArea* pageArea = nullptr;
        // Climbs from the row to the nearest scroll area around it. Searching down from the page
        // could return a different scroll area, and mapTo() below requires the content to be an
        // ancestor of the row.
        for (QWidget* w = row->parentWidget(); w && !pageArea; w = w->parentWidget())
            pageArea = qobject_cast<SmoothScrollArea*>(w);
        QVERIFY(pageArea && pageArea->content());
        // The position is measured inside the scrolled content, so it does not depend on the
        // current offset. Taking off a third of the height puts the row a third of the way down:
        // for a row at 1000 in an 800 high window the offset is 1000 - 266.7 = 733.3.
        pageArea->controller()->jumpTo(row->mapTo(pageArea->content(), QPoint(0, 0)).y() - size.height() / 3.0);
        QVERIFY(waitUntil([&] { return picturesLoaded(&page); }, 8000));
        shoot(&page, QStringLiteral("title_loaded_lower"));
        // Only the first card is required to fit, since the others run on sideways and may pass
        // the window's edge.
        QVERIFY2(screenshots::laidOut(&page, {row->cards().first()}, &why), qPrintable(why));
        QVERIFY2(screenshots::noClippedLabels(&page, &why), qPrintable(why));
        // Further still: the studio, the source manga's card and the description.
        auto* manga = page.findChild<QWidget*>(QStringLiteral("mangaCard"));
        QVERIFY(manga);
        // The position is measured afresh from the content, so the earlier jump does not shift the
        // result.
        pageArea->controller()->jumpTo(manga->mapTo(pageArea->content(), QPoint(0, 0)).y() - size.height() / 3.0);
        QVERIFY(waitUntil([&] { return picturesLoaded(&page); }, 8000));
        shoot(&page, QStringLiteral("title_loaded_text"));
        QVERIFY2(screenshots::laidOut(&page, {manga}, &why), qPrintable(why));
        QVERIFY2(screenshots::noClippedLabels(&page, &why), qPrintable(why));
    }

    // The dubs tab, shown on phone widths only: at the top (the app bar expanded over the title's
    // picture, the header's two cards below it) and scrolled (the bar collapsed and blurred, the
    // header pinned below it, rows passing beneath).
    void dubsTab_data()
    {
        // The columns are declared here because addRows() is not used. Their order must match the
        // values streamed into each row.
        QTest::addColumn<int>("themeId");
        QTest::addColumn<QSize>("size");
        QTest::newRow("dark 400x800") << 0 << QSize(400, 800);
        QTest::newRow("light 400x800") << 1 << QSize(400, 800);
        QTest::newRow("dark 360x640") << 0 << QSize(360, 640);
    }
    void dubsTab()
    {
        QFETCH(int, themeId);
        QFETCH(QSize, size);
        suffix_ = screenshots::applyRowTheme(themeId, size);
        // Declared before the page, so it is destroyed after it: the real row factories stay in
        // place for the page's whole life.
        RealDubRows rows;
        fx_->answer(QStringLiteral("GetDescription"), dubsTitle(*fx_->backend));
        AnimeDescriptionPage::Inputs in;
        in.animeId = 5;
        AnimeDescriptionPage page(in);
        page.resize(size);
        page.show();
        QVERIFY(waitUntil([&] { return page.content() == AnimeDescriptionPage::Content::loaded; }));
        QVERIFY(waitUntil([&] { return page.findChild<AnimeBackground*>()->hasPicture(); }));
        DubsTab* tab = page.dubsTab();
        // The list must hold its items before the tab is opened, or the picture could show its
        // loading state instead of the rows.
        QVERIFY(waitUntil([&] { return tab->listState() == DubsTab::ListState::items; }));
        page.tabs()->animateTo(TitleTabs::kPlayerTab);
        // All three conditions are needed for a still picture: the tab is visible, no index change
        // is running, and the animation has arrived exactly at 0. Visibility alone would already
        // hold while the tab slides in.
        QVERIFY(waitUntil([&] { return tab->isVisible() && !page.tabs()->indexIsChanging() && page.tabs()->animationValue() == 0; }));
        LazyListView* list = tab->listView();
        // builtItem(0) below needs a row that has really been built, so wait until the list
        // reports visible ones.
        QVERIFY(waitUntil([&] { return !list->visibleIndexes().empty(); }));
        shoot(&page, QStringLiteral("title_dubs"));
        QString why;
        QWidget* header = list->header();
        // Used only while the list is at its top. After the jump below, only the bar and the
        // header are checked.
        QWidget* firstRow = list->builtItem(0);
        QCOMPARE(header->height(), 148);
        QVERIFY2(screenshots::laidOut(&page,
                                      {tab->appBar(), header->findChild<QWidget*>(QStringLiteral("episodesCountCard")),
                                       header->findChild<QWidget*>(QStringLiteral("nextEpisodeCard")), firstRow},
                                      &why),
                 qPrintable(why));
        // Limited to the tab, so labels elsewhere in the page do not affect the result.
        QVERIFY2(screenshots::noClippedLabels(tab, &why), qPrintable(why));
        QVERIFY(tab->showsTrailerDivider());

        tab->scrollController()->jumpTo(420);
        // Both conditions matter: the bar may reach its collapsed height while its blurred
        // backdrop is still out of date, and the picture would then show the old blur.
        QVERIFY(waitUntil([&] {
            QCoreApplication::processEvents();
            return tab->appBar()->height() == int(BlurredSliverAppBar::kCollapsedHeight) && !tab->appBar()->backdrop()->isDirty();
        }));
        shoot(&page, QStringLiteral("title_dubs_scrolled"));
        // The header's top must meet the bar's bottom edge exactly, which shows that it is pinned
        // there and has not scrolled away with the rows.
        QCOMPARE(header->y(), int(BlurredSliverAppBar::kCollapsedHeight));
        // The rows are left out on purpose: they pass beneath the bar and the header, so they
        // would count as overlapping.
        QVERIFY2(screenshots::laidOut(&page, {tab->appBar(), header}, &why), qPrintable(why));
    }

    void placeholderPage_data() { addRows(); }
    void placeholderPage()
    {
        QFETCH(int, themeId);
        QFETCH(QSize, size);
        suffix_ = screenshots::applyRowTheme(themeId, size);
        // The delayed answer keeps the page in its loading state long enough to be drawn. Without
        // the delay the description could arrive before the picture is taken.
        fx_->backend->setAnswer(QStringLiteral("GetDescription"), FakeAnswer::json(description(5)).after(600));
        AnimeDescriptionPage::Inputs in;
        in.animeId = 5;
        AnimeDescriptionPage page(in);
        page.resize(size);
        page.show();
        QVERIFY(waitUntil([&] { return page.holder()->isLoading; }));
        shoot(&page, QStringLiteral("title_placeholder"));
        QString why;
        QVERIFY2(screenshots::laidOut(&page, {page.findChild<QWidget*>(QStringLiteral("descriptionBack")),
                                              page.findChild<QWidget*>(QStringLiteral("infoPlaceholder"))},
                                      &why),
                 qPrintable(why));
        // Lets the delayed answer arrive while this page still exists. The backend is shared by
        // all rows, so leaving earlier would let the request run on into the next one.
        QVERIFY(waitUntil([&] { return page.content() == AnimeDescriptionPage::Content::loaded; }));
    }

    void notFoundPage_data() { addRows(); }
    void notFoundPage()
    {
        QFETCH(int, themeId);
        QFETCH(QSize, size);
        suffix_ = screenshots::applyRowTheme(themeId, size);
        // The 404 status is what separates this case from the others; the body is only an empty
        // object.
        fx_->answer(QStringLiteral("GetDescription"), "{}", 404);
        AnimeDescriptionPage::Inputs in;
        in.animeId = 5;
        AnimeDescriptionPage page(in);
        page.resize(size);
        page.show();
        QVERIFY(waitUntil([&] { return page.content() == AnimeDescriptionPage::Content::notFound; }));
        shoot(&page, QStringLiteral("title_not_found"));
        QString why;
        QVERIFY2(screenshots::laidOut(&page, {page.findChild<QWidget*>(QStringLiteral("resourceNotFoundBanner"))}, &why),
                 qPrintable(why));
        QVERIFY2(screenshots::noClippedLabels(&page, &why), qPrintable(why));
    }

    void gallery_data() { addRows(); }
    void gallery()
    {
        QFETCH(int, themeId);
        QFETCH(QSize, size);
        suffix_ = screenshots::applyRowTheme(themeId, size);
        QStringList images;
        // Served again here, so this test does not depend on loadedPage() having run first. The
        // viewer gets the links directly, without a title page.
        for (int i = 0; i < 5; ++i)
            images << serve(*fx_->backend, QStringLiteral("/shot/%1.png").arg(i), 10 + i, {960, 540});
        // Starts at -1, which is no valid index, so a callback that is never called cannot pass
        // the check below. It is declared before the gallery, whose callback refers to it.
        int synced = -1;
        FullScreenScreenshots gallery(images, 2, [&](int i) { synced = i; });
        gallery.resize(size);
        gallery.show();
        // There is no wait here: the viewer has to report its starting index, 2, by the time
        // show() returns.
        QCOMPARE(synced, 2);
        // The picture counts as drawn once the window's centre is no longer black. This works
        // because image 2 has seed 12, and the middle of a 960 × 540 picture, (480, 270), lies
        // about 110 from the circle's centre (576, 216), well inside its radius of 211, so it is a
        // light colour.
        QVERIFY(waitUntil([&] {
            gallery.update();
            QCoreApplication::processEvents();
            return !gallery.hasError(2) && gallery.grab().toImage().pixelColor(size.width() / 2, size.height() / 2) != QColor(Qt::black);
        }, 8000));
        QVERIFY(gallery.stripPlaced());
        shoot(&gallery, QStringLiteral("title_gallery"));
        QString why;
        QVERIFY2(screenshots::laidOut(&gallery, {gallery.findChild<QWidget*>(QStringLiteral("viewerClose")),
                                                 gallery.findChild<QWidget*>(QStringLiteral("viewerRotate"))},
                                      &why),
                 qPrintable(why));
    }

    void suggest_data() { addRows(); }
    void suggest()
    {
        QFETCH(int, themeId);
        QFETCH(QSize, size);
        suffix_ = screenshots::applyRowTheme(themeId, size);
        fx_->answer(QStringLiteral("GetFriendsToSuggest"), friendsJson());
        testsupport::NavWindow nav;
        nav.window.resize(size);
        // The navigator is sized by hand along with the window, so that the dialog is laid out for
        // the row's size.
        nav.nav->setGeometry(QRect(QPoint(0, 0), size));
        openSuggestDialog(5);
        SuggestDialog* dialog = nullptr;
        // openSuggestDialog() gives no pointer back, so the dialog is looked up on each try. The
        // null check covers the time before it exists, and five tiles mean that the friends'
        // answer has been shown.
        QVERIFY(waitUntil([&] {
            dialog = nav.window.findChild<SuggestDialog*>();
            return dialog && dialog->tiles().size() == 5;
        }));
        dialog->tiles()[1]->checkBox()->click();
        // The rows are rebuilt for the tick: wait until the new ones are shown.
        QVERIFY(waitUntil([&] {
            // The list is kept in a local variable so that begin() and end() belong to the same
            // container. The size check is needed too, since all_of() is true for an empty list,
            // which could occur during the rebuild.
            const auto tiles = dialog->tiles();
            return tiles.size() == 5 && std::all_of(tiles.begin(), tiles.end(), [](QWidget* t) { return t->isVisible(); });
        }));
        shoot(&nav.window, QStringLiteral("title_suggest"));
        QString why;
        QVERIFY2(screenshots::laidOut(&nav.window, {dialog}, &why), qPrintable(why));
        QVERIFY2(screenshots::noClippedLabels(dialog, &why), qPrintable(why));
        // At most 600 wide, and 18 from the window's sides on a narrow one.
        QCOMPARE(dialog->width(), std::min(SuggestDialog::kMaxWidth, size.width() - 2 * SuggestDialog::kScreenInset));
    }
};

// Creates the application object, then runs the private slots as tests. The .moc include after it
// is required because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestTitlePageScreenshots)
#include "tst_title_page_screenshots.moc"
