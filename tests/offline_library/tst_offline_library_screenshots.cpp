// velmora-test: xvfb timeout=300
// The offline library screens in a real window, in the dark and the light theme, at 1280 × 720 and
// at a phone width (400 × 800): the library while its first scan runs (skeleton tiles), with nothing
// downloaded (the banner), with folders, the continue folder on top and the scan bar of a later scan;
// the folder page with a downloading, a failed, an incomplete and a playable episode and its download
// bar; the library again while a folder downloads (its shimmering download icon); and the offline
// player page before its player is ready. With VELMORA_SCREENSHOT_DIR set the
// pictures are saved there as <screen>_<theme>_<width>x<height>.png.
//
// Each shot is also checked for what a broken layout shows first: controls inside the window and
// not overlapping, texts readable and not cut short.
#include <QLabel>
#include <QtTest>

#include "anime_description_page/providers/dubs_provider.h"
#include "components/buttons/kit_icon_button.h"
#include "components/kit_text.h"
#include "components/smooth_scroll/lazy_list_view.h"
#include "downloads/components/watch_offline_tile.h"
#include "downloads/download_holder_fixture.h"
#include "downloads/providers/watch_offline_provider.h"
#include "downloads/screens/watch_offline_folder_page.h"
#include "downloads/screens/watch_offline_page.h"
#include "downloads/screens/watch_offline_player_page.h"
#include "downloads/widgets/download_bars.h"
#include "offline_library_test_util.h"
#include "playback/player_fixture.h"
#include "support/nav_window.h"
#include "support/screenshot_checks.h"
#include "utils/app_theme.h"
#include "utils/async.h"
#include "utils/connectivity_provider.h"

using offlinetest::meta;
using offlinetest::record;
using offlinetest::ScriptedRunner;
using screenshots::inWindow;
using screenshots::laidOut;

namespace tst_offline_library_screenshots_detail {

const QDateTime kDay(QDate(2026, 1, 1), QTime(9, 0));

// The widgets of `root` of type W that the user sees now, inside the window's height.
template <typename W>
QList<const QWidget*> shown(const QWidget* root)
{
    QList<const QWidget*> out;
    for (const W* w : root->findChildren<W*>()) {
        if (!w->isVisibleTo(root->window()) || w->visibleRegion().isEmpty())
            continue;
        const QRect r = inWindow(w);
        if (r.top() >= 0 && r.bottom() < root->window()->height())
            out.append(w);
    }
    return out;
}

// Some pixel of `area` in `shot` differs clearly from the area's most common colour.
bool drawsSomething(const QImage& shot, const QRect& area)
{
    const QColor behind = screenshots::dominantColour(shot, area);
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (screenshots::contrastRatio(shot.pixelColor(x, y), behind) >= 2.0)
                return true;
    return false;
}

} // namespace tst_offline_library_screenshots_detail
using namespace tst_offline_library_screenshots_detail;

class TestOfflineLibraryScreenshots : public QObject {
    Q_OBJECT

    QString suffix_;

    QImage shoot(QWidget* window, const QString& screen)
    {
        QCoreApplication::processEvents();
        QImage image = window->grab().toImage();
        screenshots::saveAndCheck(window, image, QStringLiteral("%1_%2").arg(screen, suffix_));
        return image;
    }

    // A page over the whole window, as the navigator shows one.
    template <typename W>
    static W* place(testsupport::NavWindow& w, W* page)
    {
        page->setParent(&w.window);
        page->setGeometry(w.window.rect());
        page->show();
        page->raise();
        return page;
    }

    static void finishScan(ScriptedRunner& runner, WatchOfflineProvider& library, QList<OfflineFolderRecord> folders)
    {
        QVERIFY(testsupport::waitUntil([&] { return !runner.ports.isEmpty() && library.isScanning(); }));
        OfflineLibraryScanResult r;
        r.folders = std::move(folders);
        runner.ports.last()->postResult(r);
        QVERIFY(testsupport::waitUntil([&] { return !library.isScanning(); }));
    }

private slots:
    void cleanup() { AppTheme::defaultTheme().apply(); }

    void libraryScreens_data() { screenshots::addThemeAndSizeRows(); }
    void libraryScreens()
    {
        QFETCH(int, themeId);
        QFETCH(QSize, size);
        suffix_ = screenshots::applyRowTheme(themeId, size);
        QString why;
        // The queue's fixture first: it owns the preference store the library reads too.
        auto fx = std::make_unique<dltest::HolderFixture>();
        ConnectivityProvider net;
        auto runner = std::make_shared<ScriptedRunner>();
        auto library = std::make_unique<WatchOfflineProvider>(&net, []() -> QCoro::Task<void> { co_return; });
        library->setScanRunner(runner);
        const QString root = fx->root();
        library->setRootsFunction([root] { return QStringList{root}; });
        testsupport::NavWindow w;
        w.window.resize(size);
        w.nav->setGeometry(QRect(QPoint(), size));
        QVERIFY(QTest::qWaitForWindowExposed(&w.window));

        // The library: skeleton tiles while the first scan runs.
        auto* page = place(w, new WatchOfflinePage(QStringLiteral("Загрузки"), library.get(), fx->holder.get()));
        QVERIFY(testsupport::waitUntil([&] { return library->isScanning(); }));
        QCOMPARE(page->view(), WatchOfflinePage::View::skeleton);
        shoot(&w.window, QStringLiteral("offline_library_loading"));

        // Nothing downloaded: the banner.
        finishScan(*runner, *library, {});
        QVERIFY(testsupport::waitUntil([&] { return page->view() == WatchOfflinePage::View::banner; }));
        shoot(&w.window, QStringLiteral("offline_library_empty"));
        QVERIFY2(screenshots::noClippedLabels(page, &why), qPrintable(why));

        // Folders, the continue folder on top, and a later scan under way.
        spawn(library->loadDownloads(false));
        finishScan(*runner, *library,
                   {record(QStringLiteral("Провожающая в последний путь Фрирен"), {meta(1, 1, kDay.addSecs(300)), meta(2, 2)},
                           kDay.addSecs(300)),
                    record(QStringLiteral("Монолог фармацевта"), {meta(3, 1, kDay, true)}, kDay.addSecs(200)),
                    record(QStringLiteral("Ван-Пис"), {meta(4, 1), meta(5, 2), meta(6, 3)}, kDay)});
        spawn(library->loadDownloads(false));
        QVERIFY(testsupport::waitUntil([&] { return library->isScanning(); }));
        OfflineLibraryScanProgress progress;
        progress.phase = OfflineLibraryScanPhase::checking;
        progress.processed = 2;
        progress.total = 5;
        runner->ports.last()->postProgress(progress);
        QVERIFY(testsupport::waitUntil([&] {
            return page->view() == WatchOfflinePage::View::list && page->showsScanBar() && page->list()->builtItem(2);
        }));
        QVERIFY(page->shownContinueFolder());
        shoot(&w.window, QStringLiteral("offline_library"));
        const QList<const QWidget*> tiles = shown<WatchOfflineFolderTile>(page);
        QCOMPARE(tiles.size(), 3);
        QVERIFY2(laidOut(&w.window, tiles, &why), qPrintable(why));
        QVERIFY2(screenshots::noClippedLabels(page, &why), qPrintable(why));
        auto* bar = page->findChild<DownloadScanProgressBar*>();
        QVERIFY(bar && bar->isVisible());
        // The scan bar lies under the app bar, across the window, above the first tile.
        QCOMPARE(inWindow(bar).width(), size.width());
        QVERIFY(inWindow(bar).bottom() < inWindow(tiles.first()).top());
        runner->ports.last()->postResult({});
        QVERIFY(testsupport::waitUntil([&] { return !library->isScanning(); }));
        delete page;

        // The folder page: a playable and an incomplete episode on disk, a failed and a running
        // download, and the folder's download bar.
        auto source = fx->hlsSource(3, QStringLiteral("Студия"));
        QList<AnimeEpisodePtr> script;
        for (int n = 1; n <= 4; ++n)
            script.append(dltest::episode(n, 12));
        source->script = script;
        fx->open({source}, QStringLiteral("Ван-Пис"), QStringLiteral("Студия"), 12);
        fx->select({3, 4});
        dltest::runToEnd(fx->holder->downloadSelected());
        QVERIFY(fx->waitRuns(1));
        fx->run(0)->finish(DownloadStatus::failed, QStringLiteral("Ошибка сети"));
        QVERIFY(fx->waitRuns(2));
        source->downloader()->queue().at(1)->progress = 42;
        fx->holder->notifyListeners();

        OfflineFolderRecord folder = record(QStringLiteral("Ван-Пис"), {meta(101, 1)}, kDay);
        auto incomplete = std::make_shared<OfflineEpisodeRecord>();
        DownloadedEpisodeMetadata m = meta(102, 2);
        m.animeName = folder.animeName;
        incomplete->path = root + QStringLiteral("/ep102.velmoradl");
        incomplete->isDirectory = true;
        incomplete->name = QStringLiteral("2");
        incomplete->dub = m.dubName;
        incomplete->number = 2;
        incomplete->metadata = m;
        DownloadJob job;
        job.folderName = incomplete->path;
        incomplete->job = job;
        folder.episodes << incomplete;
        auto* folderPage = place(w, new WatchOfflineFolderPage(folder.animeName, folder.dubName, library.get(), fx->holder.get()));
        finishScan(*runner, *library, {folder});
        QVERIFY(testsupport::waitUntil([&] {
            return folderPage->view() == WatchOfflineFolderPage::View::list && folderPage->rows().size() == 4
                   && folderPage->tileAt(3) && folderPage->downloadBar()->isVisible();
        }));
        const QImage folderShot = shoot(&w.window, QStringLiteral("offline_folder"));
        const QList<const QWidget*> rows = shown<WatchOfflineTile>(folderPage);
        QCOMPARE(rows.size(), 4);
        // Every row's trailing control (menu, warning, cancel) draws something.
        for (int i = 0; i < 4; ++i) {
            const QWidget* control = folderPage->tileAt(i)->trailingButton();
            QVERIFY(control && control->isVisible());
            QVERIFY2(drawsSomething(folderShot, inWindow(control)), qPrintable(QStringLiteral("row %1").arg(i)));
        }
        FolderDownloadBar* downloadBar = folderPage->downloadBar();
        QVERIFY2(laidOut(&w.window, QList<const QWidget*>(rows) << downloadBar, &why), qPrintable(why));
        QVERIFY2(laidOut(&w.window, {downloadBar->labelText(), downloadBar->countText(), downloadBar->cancelButton()}, &why),
                 qPrintable(why));
        QVERIFY2(laidOut(&w.window, {folderPage->menuButton()}, &why), qPrintable(why));
        QVERIFY2(screenshots::noClippedLabels(folderPage, &why), qPrintable(why));
        delete folderPage;

        // The library again while "Ван-Пис" downloads: its tile's download icon shimmers.
        page = place(w, new WatchOfflinePage(QStringLiteral("Загрузки"), library.get(), fx->holder.get()));
        finishScan(*runner, *library, {folder});
        WatchOfflineFolderTile* downloading = nullptr;
        QVERIFY(testsupport::waitUntil([&] {
            for (const QWidget* t : shown<WatchOfflineFolderTile>(page)) {
                auto* tile = const_cast<WatchOfflineFolderTile*>(static_cast<const WatchOfflineFolderTile*>(t));
                if (tile->showsDownloadIcon())
                    downloading = tile;
            }
            return downloading && downloading->shimmerRunning() && downloading->shimmerPhase() > 0.3;
        }));
        shoot(&w.window, QStringLiteral("offline_library_downloading"));
        QVERIFY2(laidOut(&w.window, shown<WatchOfflineFolderTile>(page), &why), qPrintable(why));
        QVERIFY2(screenshots::noClippedLabels(page, &why), qPrintable(why));
        delete page;
    }

    void playerPage_data() { screenshots::addThemeAndSizeRows(); }
    void playerPage()
    {
        QFETCH(int, themeId);
        QFETCH(QSize, size);
        suffix_ = screenshots::applyRowTheme(themeId, size);
        playback_test::FixtureOptions o;
        o.signedIn = false;
        playback_test::PlayerFixture f(o);
        auto folder = std::make_shared<AnimeFolder>();
        folder->animeName = QStringLiteral("Провожающая в последний путь Фрирен");
        folder->dubName = QStringLiteral("Студия");
        auto e = std::make_shared<DownloadedEpisode>();
        e->file = QFileInfo(QStringLiteral("/lib/ep1.mp4"));
        e->number = 1;
        e->metadata = meta(1, 1);
        folder->episodes = {e};
        testsupport::NavWindow w;
        w.window.resize(size);
        w.nav->setGeometry(QRect(QPoint(), size));
        QVERIFY(QTest::qWaitForWindowExposed(&w.window));
        // Shot before the event loop runs the page's first task: the preview box over the background.
        auto* page = place(w, new WatchOfflinePlayerPage(OfflinePlayerArgs{folder, e}));
        QVERIFY(!page->isReady());
        QImage image = w.window.grab().toImage();
        screenshots::saveAndCheck(&w.window, image, QStringLiteral("offline_player_%1").arg(suffix_));
        QVERIFY(page->placeholder()->isVisible());
        const QWidget* box = page->placeholder()->findChild<QWidget*>(QStringLiteral("offlinePlayerPreviewBox"));
        QVERIFY(box);
        const QRect r = inWindow(box);
        QVERIFY(w.window.rect().contains(r));
        QVERIFY(std::abs(r.width() * 9 - r.height() * 16) <= 16); // 16:9
        QVERIFY(testsupport::waitUntil([&] { return page->isReady(); }));
        delete page;
    }
};

QTEST_MAIN(TestOfflineLibraryScreenshots)
#include "tst_offline_library_screenshots.moc"
