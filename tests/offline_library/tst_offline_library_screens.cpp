// The library screens offscreen over the real holders (a scripted scanner feeds the library): the
// library's skeleton, list and banner (with its text), the continue folder at the top, the issues
// dialog opening by itself once; the folder tile while deleting; the folder page's merged, sorted
// rows and its menu, and its download bar while the folder's queue runs, with one library reload per
// finished job (a job that finishes during a reload gets the next one); "Докачать аниме" over the fake backend (the folder's studio found on the title, the
// sources in their order, the error snack bars); the episode tile's controls and its tap and long
// press (built-in player, outside application through a fake opener, falling back to the built-in
// player).
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMenu>
#include <QtTest>
#include <functional>

#include "components/buttons/kit_icon_button.h"
#include "components/item_list_card.h"
#include "components/smooth_scroll/lazy_list_view.h"
#include "downloads/components/watch_offline_tile.h"
#include "downloads/logic/download_lifecycle_state.h"
#include "downloads/models/offline_player_args.h"
#include "downloads/providers/download_provider.h"
#include "downloads/providers/offline_library_scan_runner.h"
#include "downloads/providers/watch_offline_provider.h"
#include "downloads/screens/watch_offline_folder_page.h"
#include "downloads/screens/watch_offline_page.h"
#include "downloads/widgets/download_bars.h"
#include "downloads/download_holder_fixture.h"
#include "offline_library_test_util.h"
#include "components/kit_text.h"
#include "support/fake_backend.h"
#include "support/fake_secure_store.h"
#include "support/nav_window.h"
#include "support/popup_menu_checks.h"
#include "support/test_ca.h"
#include "support/test_env.h"
#include "utils/clock.h"
#include "utils/connectivity_provider.h"
#include "utils/crash_reporter.h"
#include "utils/secure_storage.h"
#include "utils/shared_prefs.h"

namespace tst_offline_library_screens_detail {

using offlinetest::meta;
using offlinetest::record;
using offlinetest::ScriptedRunner;

// A fixed base day. Records are dated kDay plus some seconds, so their order in a test follows
// from the offsets and not from when the test runs.
const QDateTime kDay(QDate(2026, 1, 1), QTime(9, 0));

// One dub studio of the title answer. The internal flag follows the id's prefix:
// "internalAnilibria" gives true, "610" gives false. The other values are the same for each
// studio, so rows differ by id, Kodik id and name.
QJsonObject studioJson(qint64 id, const QString& kodikId, const QString& name)
{
    return QJsonObject{{"id", id},          {"kodikId", kodikId}, {"episodesCount", 3}, {"containsSpecials", false},
                       {"studioName", name}, {"isSubtitles", false}, {"isInternal", kodikId.startsWith("internal")},
                       {"containsOVA", false}, {"popularity", 10}};
}

// "GetDescription" of title 12 with these dub studios.
QByteArray titleJson(const QJsonArray& studios)
{
    // The id 12 is the one the continue test expects in the query of the title request. Apart from
    // the studio list the answer is constant, so a difference between data rows comes from the
    // studios.
    QJsonObject anime{{"animeId", 12},           {"name", "Show"},          {"russianName", "Шоу"},
                      {"kind", QJsonObject{{"kindId", 1}}},                 {"rating", 7},
                      {"episodes", 3},           {"currentEpisodes", 3},    {"memberCount", 1},
                      {"animeVostId", 0},        {"commentsCount", 0},      {"anilibriId", 0},
                      {"isLibriaFullHd", false}, {"isLicensed", false},     {"isFavorite", false},
                      {"kodikStudios", studios}};
    return QJsonDocument(anime).toJson(QJsonDocument::Compact);
}

// A source of the download dialog as "kodik|site <id> <queue label> studio=<the downloader's studio id>".
QString describe(const EpisodeSourcePtr& source)
{
    // The kind is read from the dynamic type: whatever is not a KodikEpisodeSource prints as
    // "site". The source's own id and the studio id of its downloader are printed apart because
    // they can differ, as in "kodik 9 AniLi studio=3". A downloader without a studio prints -1.
    const bool kodik = dynamic_cast<KodikEpisodeSource*>(source.get()) != nullptr;
    const auto& downloader = source->downloader();
    return QStringLiteral("%1 %2 %3 studio=%4")
        .arg(kodik ? "kodik" : "site")
        .arg(source->id())
        .arg(downloader->label())
        .arg(downloader->studio() ? downloader->studio()->id : -1);
}

// Ends a scripted run with its job whole on disk: one intact segment and the local playlist.
void finishWhole(dltest::ScriptedEngine& run)
{
    // Works on a copy of the run's job and hands it over in the last line, after the files exist.
    // The page starts a library reload for a job whose files are whole, so finishing first and
    // writing later would lose that reload.
    DownloadJob end = run.job;
    DownloadPart part;
    part.index = 0;
    part.path = end.folderName + QStringLiteral("/segments/000000.ts");
    part.url = QStringLiteral("https://cdn.example/000000.ts");
    part.duration = 1.0;
    part.status = DownloadStatus::completed;
    // Both byte counts equal the size of the file written below: 188 bytes, one MPEG-TS packet,
    // which begins with the sync byte 0x47. If the written size changes, these two numbers have to
    // change with it.
    part.bytesDownloaded = 188;
    part.bytesTotal = 188;
    QDir().mkpath(end.folderName + QStringLiteral("/segments"));
    QFile segment(part.path);
    // A setup error aborts the run through qFatal. QVERIFY would return from this helper alone,
    // and the calling test would go on with a half-written job.
    if (!segment.open(QIODevice::WriteOnly) || segment.write(QByteArray(1, '\x47') + QByteArray(187, '\0')) != 188)
        qFatal("segment not written");
    segment.close();
    // The playlist names the segment by its relative path, segments/000000.ts, the same place
    // part.path points to. Both files are closed before the job is finished, so their content is
    // flushed by the time anything looks at it.
    QFile playlist(end.playlistPath());
    if (!playlist.open(QIODevice::WriteOnly) || playlist.write("#EXTM3U\n#EXTINF:1,\nsegments/000000.ts\n#EXT-X-ENDLIST\n") <= 0)
        qFatal("playlist not written");
    playlist.close();
    end.parts = {part};
    end.status = DownloadStatus::completed;
    run.finishWith(end);
}

} // namespace tst_offline_library_screens_detail
using namespace tst_offline_library_screens_detail;

// Each test gets a fresh set of holders from init() and drives them from both ends: widgets are
// put into window_ with show(), and scan results are fed through the ports of runner_. Time moves
// when a test advances clock_. Pages keep working on raw pointers to library_ and a download
// holder, so the window, which owns the pages, has to be destroyed before them; cleanup() and the
// tests with their own download fixture keep that order.
class TestOfflineLibraryScreens : public QObject {
    Q_OBJECT

    std::unique_ptr<testsupport::TempDir> dir_;
    std::unique_ptr<testsupport::FakeSecureStore> secure_;
    // Replaces the time source while it lives. Long presses and the shimmer are tested by
    // advancing it, with no real waiting.
    std::unique_ptr<ScopedManualClock> clock_;
    std::unique_ptr<ConnectivityProvider> net_;
    // Shared with library_. It collects one port per started scan, so the size of its list is also
    // the number of scans so far, which the reload tests count.
    std::shared_ptr<ScriptedRunner> runner_;
    std::unique_ptr<WatchOfflineProvider> library_;
    std::unique_ptr<DownloadProvider> downloads_;
    // Parent of the widgets under test and therefore their owner; resetting it deletes them.
    std::unique_ptr<testsupport::NavWindow> window_;
    // Paths the fake outside opener was asked for, including the requests it refused.
    QStringList opened_;
    // What the fake opener answers. False stands for an outside application that could not be
    // asked.
    bool openerAnswers_ = true;

    // Answers the running scan and waits until the library has taken the result. Something must
    // have started a scan before, as showing a page does. It suits the first scan of a test: once
    // a port exists the first wait passes at once, so later reloads are answered through
    // runner_->ports directly. A failed wait returns from this helper alone.
    void finishScan(QList<OfflineFolderRecord> folders, QList<DownloadIssueRecord> issues = {})
    {
        QTRY_VERIFY(!runner_->ports.isEmpty());
        OfflineLibraryScanResult r;
        r.folders = std::move(folders);
        r.issues = std::move(issues);
        runner_->ports.last()->postResult(r);
        QTRY_VERIFY(!library_->isScanning());
    }

    // A label or kit text with exactly `text` that the user sees under `root`.
    static bool showsText(const QWidget* root, const QString& text)
    {
        // isVisibleTo(root) asks whether the text would be visible if root were, so a hidden
        // branch inside root is skipped while the state of root itself plays no part. Both widget
        // types are searched because the text may be drawn by either.
        for (const QLabel* l : root->findChildren<QLabel*>())
            if (l->isVisibleTo(root) && l->text() == text)
                return true;
        for (const KitText* k : root->findChildren<KitText*>())
            if (k->isVisibleTo(root) && k->text() == text)
                return true;
        return false;
    }

    // Puts a widget over the whole test window and passes its ownership to that window, so tests
    // never delete what they show.
    template <typename W>
    W* show(W* widget)
    {
        // setParent() hides a widget, so show() has to come after it; raise() then lifts it above
        // the window's other children so that it is on top.
        widget->setParent(&window_->window);
        widget->setGeometry(window_->window.rect());
        widget->show();
        widget->raise();
        return widget;
    }

    // The folder page of a two-episode queue (the queue's own fixture: preferences, a root, engines
    // the test ends), after an empty scan; `beforeStart` looks at the page before both episodes are
    // started. Returns the page once the first job runs and the list shows, or null.
    WatchOfflineFolderPage* showFolderQueueOfTwo(dltest::HolderFixture& fx, const std::function<void(WatchOfflineFolderPage*)>& beforeStart)
    {
        // The source's script has to be in place before the queue is opened from it. The page
        // below is built with the same anime and dub names as the queue, which is how it finds the
        // queue's jobs.
        auto source = fx.hlsSource();
        source->script = dltest::episodes(2);
        fx.open({source}, QStringLiteral("Очередь"), QStringLiteral("Студия"));
        auto* page = show(new WatchOfflineFolderPage(QStringLiteral("Очередь"), QStringLiteral("Студия"), library_.get(), fx.holder.get()));
        // This is the first scan, so tests using this helper start with one port; their reloads
        // are ports[1] and ports[2]. The folder is absent from the library, and the list that
        // shows later comes from the queue alone.
        finishScan({});
        beforeStart(page);
        fx.select({1, 2});
        dltest::runToEnd(fx.holder->downloadSelected());
        // A failed check inside beforeStart or finishScan returns only from there, so the failure
        // is picked up here before waiting any further. The caller must check the result for null.
        if (QTest::currentTestFailed() || !fx.waitRuns(1)
            || !QTest::qWaitFor([&] { return page->view() == WatchOfflineFolderPage::View::list; }, 5000))
            return nullptr;
        return page;
    }

private slots:
    void initTestCase() { testsupport::trustTestCa(); }

    void init()
    {
        // Breadcrumbs are global. The unknown folder test expects exactly one, so those left by
        // earlier tests must be gone.
        CrashReporter::resetForTests();
        dir_ = std::make_unique<testsupport::TempDir>();
        secure_ = std::make_unique<testsupport::FakeSecureStore>();
        // The order matters: SharedPrefs is built on the installed SecureStorage instance, and its
        // loading is waited for here so that the holders created below find it ready. The
        // preferences live in the test's own directory and do not carry over.
        SecureStorage::setInstance(secure_->storage());
        SharedPrefs::setInstance(std::make_unique<SharedPrefs>(SecureStorage::instance(), dir_->path()));
        QCoro::waitFor(SharedPrefs::instance().init());
        // Installed before the window and the holders, so that whatever they create reads the
        // manual time from the start.
        clock_ = std::make_unique<ScopedManualClock>();
        window_ = std::make_unique<testsupport::NavWindow>();
        net_ = std::make_unique<ConnectivityProvider>();
        runner_ = std::make_shared<ScriptedRunner>();
        library_ = std::make_unique<WatchOfflineProvider>(net_.get(), [] () -> QCoro::Task<void> { co_return; });
        // The runner goes in before any page exists, because showing a page starts a scan.
        library_->setScanRunner(runner_);
        library_->setRootsFunction([this] { return QStringList{dir_->path()}; });
        downloads_ = std::make_unique<DownloadProvider>();
        opened_.clear();
        openerAnswers_ = true;
        // The opener is a static hook and captures this fixture. It is installed again for each
        // test and answers with the current openerAnswers_, so a test can change the answer
        // between two gestures.
        WatchOfflineTile::setExternalOpener([this](DownloadedEpisode e) -> QCoro::Task<bool> {
            // Recorded before the answer, so a refused request counts too; the last test relies on
            // this to see two requests.
            opened_ << e.file.filePath();
            co_return openerAnswers_;
        });
    }
    void cleanup()
    {
        // The window goes first because its pages hold raw pointers to both holders. The manual
        // clock goes last, when the widgets that read it are gone. Tests that have already reset
        // some of these leave null pointers, on which reset() does nothing.
        window_.reset();
        library_.reset();
        downloads_.reset();
        clock_.reset();
    }

    void theLibraryShowsSkeletonThenListWithTheContinueFolder()
    {
        auto* page = show(new WatchOfflinePage(QStringLiteral("Загрузки"), library_.get(), downloads_.get()));
        QTRY_VERIFY(library_->isScanning());
        // No result has been posted yet, so the page has nothing but placeholders to show.
        QCOMPARE(page->view(), WatchOfflinePage::View::skeleton);
        QCOMPARE(page->skeletonCount(), WatchOfflinePage::kSkeletonTiles);
        // "Новое" was watched last but is finished; "Среднее" still has episodes left.
        finishScan({record("Новое", {meta(1, 1, kDay.addSecs(300), true)}, kDay.addSecs(300)),
                    record("Среднее", {meta(2, 1, kDay.addSecs(200)), meta(3, 2)}, kDay.addSecs(200)),
                    record("Старое", {meta(4, 1)}, kDay)});
        QTRY_COMPARE(page->view(), WatchOfflinePage::View::list);
        QCOMPARE(page->shownContinueFolder()->animeName, QStringLiteral("Среднее"));
        QStringList names;
        for (const auto& f : page->shownFolders())
            names << f->animeName;
        // By time alone the order would be "Новое" (+300 s), "Среднее" (+200 s), "Старое" (+0 s).
        // The continue folder moves from second place to the front, and the other two keep their
        // order.
        QCOMPARE(names, (QStringList{"Среднее", "Новое", "Старое"})); // the continue folder only once
        // The list builds its items lazily, so the first one is waited for. The header label
        // exists in both checked items and is hidden in the second, which is why visibility is
        // compared and not presence.
        QTRY_VERIFY(page->list()->builtItem(0));
        QVERIFY(page->list()->builtItem(0)->findChild<QLabel*>(QStringLiteral("continueHeader"))->isVisible());
        QVERIFY(!page->list()->builtItem(1)->findChild<QLabel*>(QStringLiteral("continueHeader"))->isVisible());
        // A click on a tile opens its folder page.
        auto* tile = page->list()->builtItem(1)->findChild<WatchOfflineFolderTile*>();
        QCOMPARE(tile->countText(), QStringLiteral("1"));
        QTest::mouseClick(tile->card(), Qt::LeftButton, {}, tile->card()->rect().center());
        QTRY_VERIFY(window_->nav->currentRouteName()->startsWith(QStringLiteral("/folder?animeName=")));
    }

    // The issue arrives with an otherwise empty library, so the banner and the dialog must both
    // appear from one scan result.
    void anEmptyLibraryShowsTheBannerAndIssuesOpenTheDialogOnce()
    {
        auto* page = show(new WatchOfflinePage(QStringLiteral("Загрузки"), library_.get(), downloads_.get()));
        DownloadIssueRecord issue;
        issue.type = DownloadIssueType::orphanFile;
        issue.path = QStringLiteral("/root/x.mp4");
        finishScan({}, {issue});
        QTRY_COMPARE(page->view(), WatchOfflinePage::View::banner);
        QVERIFY(showsText(page, QStringLiteral("Нет загрузок")));
        QTRY_COMPARE(page->issuesDialogOpenCount(), 1);
        QVERIFY(page->issuesButton()->isVisible());
        // Later updates do not open it again; the app-bar button still does.
        library_->notifyListeners();
        // An opening queued by the update would run here, so the unchanged count below is
        // meaningful. The dialog is then popped to let the click reach the button beneath it.
        QCoreApplication::processEvents();
        QCOMPARE(page->issuesDialogOpenCount(), 1);
        window_->nav->pop();
        QTest::mouseClick(page->issuesButton(), Qt::LeftButton, {}, page->issuesButton()->rect().center());
        QTRY_COMPARE(page->issuesDialogOpenCount(), 2);
    }

    // The same long press is made twice on one tile, first while deleting and then in the normal
    // state. The second half shows that the gesture itself works, so the zero in the first half
    // comes from the deleting state.
    void aDeletingFolderTileShowsItAndIgnoresGestures()
    {
        auto folder = std::make_shared<AnimeFolder>();
        folder->animeName = QStringLiteral("Шоу");
        folder->dubName = QStringLiteral("Студия");
        folder->cachedEpisodeCount = 3;
        int deletes = 0;
        auto* tile = show(new WatchOfflineFolderTile({folder, 0, false, true, [&] { ++deletes; }}));
        QCOMPARE(tile->subtitleText(), QStringLiteral("Удаляется"));
        QVERIFY(tile->showsSpinner());
        QTest::mousePress(tile->card(), Qt::LeftButton, {}, tile->card()->rect().center());
        // The press length is measured on the manual clock, so advancing it between press and
        // release makes a long press without waiting.
        clock_->clock().advance(ItemListCard::kLongPressMs);
        QTest::mouseRelease(tile->card(), Qt::LeftButton, {}, tile->card()->rect().center());
        QCOMPARE(deletes, 0);
        tile->setInputs({folder, 1, true, false, [&] { ++deletes; }});
        QCOMPARE(tile->subtitleText(), QStringLiteral("Студия"));
        // Three cached episodes plus one that is still downloading make 4.
        QCOMPARE(tile->countText(), QStringLiteral("4"));
        QVERIFY(tile->showsDownloadIcon());
        QTest::mousePress(tile->card(), Qt::LeftButton, {}, tile->card()->rect().center());
        clock_->clock().advance(ItemListCard::kLongPressMs);
        QTest::mouseRelease(tile->card(), Qt::LeftButton, {}, tile->card()->rect().center());
        QCOMPARE(deletes, 1);
    }

    void aDownloadingFolderIconShimmersOnlyWhileItDownloadsAndIsShown()
    {
        auto folder = std::make_shared<AnimeFolder>();
        folder->animeName = QStringLiteral("Шоу");
        folder->dubName = QStringLiteral("Студия");
        auto* tile = show(new WatchOfflineFolderTile({folder, 1, true, false, {}}));
        // show() has stretched the tile over the window; this gives it the size of a row again.
        tile->setGeometry(0, 0, 400, 60);
        QVERIFY(tile->showsDownloadIcon());
        QVERIFY(tile->shimmerRunning());
        // The band moves across the icon: the phase follows the clock and the picture changes.
        const qint64 period = WatchOfflineFolderTile::kShimmerMs;
        // The manual clock stands still between the two pictures except for the half period, so
        // the phase must move by 0.5, within a tolerance of 0.05 that does not depend on the
        // machine's speed.
        const QImage before = tile->leadingIcon()->grab().toImage();
        const double start = tile->shimmerPhase();
        clock_->clock().advance(period / 2);
        QVERIFY2(std::abs(tile->shimmerPhase() - start - 0.5) < 0.05, qPrintable(QString::number(tile->shimmerPhase())));
        QVERIFY(tile->leadingIcon()->grab().toImage() != before);
        // It starts again after a whole period instead of stopping.
        clock_->clock().advance(period);
        QVERIFY(tile->shimmerRunning());
        // Hidden, it holds no frame callback; shown again, it runs again.
        tile->hide();
        QVERIFY(!tile->shimmerRunning());
        tile->show();
        QVERIFY(tile->shimmerRunning());
        // The download over: the folder icon, nothing running.
        tile->setInputs({folder, 0, false, false, {}});
        QVERIFY(!tile->showsDownloadIcon());
        QVERIFY(!tile->shimmerRunning());
        // A third of a period is used on purpose: after a whole one a moving band would be back in
        // the same place, and the pictures would match although it was still running.
        const QImage still = tile->leadingIcon()->grab().toImage();
        clock_->clock().advance(period / 3);
        QCOMPARE(tile->leadingIcon()->grab().toImage(), still);
    }

    // Covers three things on one folder: finding it by name across Unicode forms, ordering rows
    // that arrive unsorted, and a menu that depends on the folder's data.
    void theFolderPageSortsRowsAndEnablesItsMenu()
    {
        // The page asks for the composed name while the record below carries the decomposed one,
        // where "й" is "и" plus a combining mark. A plain string comparison would call them
        // different and the page would show its banner.
        const QString composed = QStringLiteral("Пойдём");
        auto* page = show(new WatchOfflineFolderPage(composed, QStringLiteral("Студия"), library_.get(), downloads_.get()));
        OfflineFolderRecord r = record(composed.normalized(QString::NormalizationForm_D), {meta(3, 3), meta(1, 1), meta(2, 2)}, kDay);
        // An episode without metadata or a number, just a name and a dub. It must sort after the
        // numbered ones and show its name as the title.
        auto special = std::make_shared<OfflineEpisodeRecord>();
        special->path = QStringLiteral("/root/legacy [OVA] Студия.mp4");
        special->name = QStringLiteral("OVA");
        special->dub = QStringLiteral("Студия");
        r.episodes << special;
        // Without a studio id there is nothing to continue the download from, so the second menu
        // entry must be disabled while the entry itself stays.
        r.studioId.reset();
        finishScan({r});
        QTRY_COMPARE(page->view(), WatchOfflineFolderPage::View::list);
        QStringList order;
        for (const auto& row : page->rows())
            order << row.title();
        QCOMPARE(order, (QStringList{"1", "2", "3", "OVA"}));
        const auto menu = page->menuState();
        QCOMPARE(menu[0], qMakePair(QStringLiteral("Открыть аниме"), true));
        QCOMPARE(menu[1], qMakePair(QStringLiteral("Докачать аниме"), false)); // no studio id
        QCOMPARE(menu[2], qMakePair(QStringLiteral("Удалить все"), true));
        // The real menu is opened as well, to see that the disabled state from menuState() reaches
        // the QMenu action.
        QTest::mouseClick(page->menuButton(), Qt::LeftButton, {}, page->menuButton()->rect().center());
        auto* shown = page->findChild<QMenu*>(QStringLiteral("folderMenu"));
        QTRY_VERIFY(shown && shown->isVisible());
        QVERIFY(!shown->actions().at(1)->isEnabled());
        shown->close();
    }

    // Follows one queue from before its start to its end, watching the bar and the number of
    // library scans together. ports.size() counts the helper's first scan too, while
    // reloadsStarted() counts the page's own reloads, so 2 and 1 describe the same history.
    void theFolderPageShowsTheDownloadBarWhileItsQueueRuns()
    {
        auto fx = std::make_unique<dltest::HolderFixture>();
        WatchOfflineFolderPage* page = showFolderQueueOfTwo(*fx, [&](WatchOfflineFolderPage* shown) {
            QTRY_COMPARE(shown->view(), WatchOfflineFolderPage::View::banner);
            QVERIFY(!shown->downloadBar()->isVisible());
        });
        QVERIFY(page);
        FolderDownloadBar* bar = page->downloadBar();
        QTRY_VERIFY(bar->isVisible());
        // Finished jobs out of the whole queue; the first job runs but has not ended, so the count
        // is still zero.
        QCOMPARE(bar->countText()->text(), QStringLiteral("0 / 2"));
        // The bar floats at the bottom of the page, across the list's width, over the list's bottom room.
        const QRect barRect(bar->mapTo(page, QPoint()), bar->size());
        QVERIFY2(page->rect().contains(barRect), qPrintable(QStringLiteral("%1,%2 %3x%4").arg(barRect.x()).arg(barRect.y()).arg(barRect.width()).arg(barRect.height())));
        QVERIFY(page->height() - barRect.bottom() < 40);
        QTRY_VERIFY(page->tileAt(1));
        // The second row is the last of the list. Its bottom edge lies above the bar's top edge,
        // so the floating bar does not cover it.
        QVERIFY(QRect(page->tileAt(1)->mapTo(page, QPoint()), page->tileAt(1)->size()).bottom() < barRect.top());

        // A finished job whole on disk starts one library reload, and only one.
        QCOMPARE(runner_->ports.size(), 1);
        finishWhole(*fx->run(0));
        QVERIFY(fx->waitRuns(2));
        QTRY_COMPARE(bar->countText()->text(), QStringLiteral("1 / 2"));
        QTRY_COMPARE(runner_->ports.size(), 2);
        // The result is empty although a job has just finished. A reload must be tied to the
        // finish of a job and not to its folder being missing from the library, or the updates
        // below would start another scan.
        runner_->ports[1]->postResult(OfflineLibraryScanResult{});
        QTRY_VERIFY(!library_->isScanning());
        library_->notifyListeners();
        fx->holder->notifyListeners();
        QCoreApplication::processEvents();
        QCOMPARE(runner_->ports.size(), 2);
        // One whose files are not whole starts none.
        fx->run(1)->finish(DownloadStatus::completed);
        // Finished items stay in the queue; the bar goes with the last active one.
        QTRY_VERIFY(!bar->isVisible());
        // The second job was reported as completed without files on disk, so neither its finish
        // nor this update may add a scan.
        library_->notifyListeners();
        QCoreApplication::processEvents();
        QCOMPARE(runner_->ports.size(), 2);
        QCOMPARE(page->reloadsStarted(), 1);

        // The page uses library_ and the holder inside fx, so the window is destroyed first and fx
        // last. Left to itself, the local fx would die on return from this test, before cleanup()
        // removes the page.
        window_.reset();
        library_.reset();
        fx.reset();
    }

    // The number of scans goes 1, 2, 2, 3: the helper's scan, the reload after the first job, no
    // change when the second job ends during that reload, and the follow-up once it has been
    // answered.
    void aJobFinishedWhileTheLibraryReloadsStartsOneMoreReload()
    {
        // The second job ends while the scan the first one started still runs: that scan may have
        // missed its files, so one more reload follows it (and no more).
        auto fx = std::make_unique<dltest::HolderFixture>();
        WatchOfflineFolderPage* page = showFolderQueueOfTwo(*fx, [](WatchOfflineFolderPage*) {});
        QVERIFY(page);

        finishWhole(*fx->run(0));
        QVERIFY(fx->waitRuns(2));
        QTRY_COMPARE(runner_->ports.size(), 2);
        finishWhole(*fx->run(1));
        // The hidden bar shows that the page has already handled the second finish, so the count
        // of 2 below means the reload was put off and not that the news is still on its way.
        QTRY_VERIFY(!page->downloadBar()->isVisible());
        QCoreApplication::processEvents();
        QCOMPARE(runner_->ports.size(), 2);
        runner_->ports[1]->postResult(OfflineLibraryScanResult{});
        QTRY_COMPARE(runner_->ports.size(), 3);
        runner_->ports[2]->postResult(OfflineLibraryScanResult{});
        QTRY_VERIFY(!library_->isScanning());
        library_->notifyListeners();
        fx->holder->notifyListeners();
        QCoreApplication::processEvents();
        // The finish that came during the reload is used up by the third scan. Further updates
        // from either holder must not start a fourth.
        QCOMPARE(runner_->ports.size(), 3);
        QCOMPARE(page->reloadsStarted(), 2);

        window_.reset();
        library_.reset();
        fx.reset();
    }

    // The expected sources are written in the form of describe(). Source id and studio id differ
    // for a Kodik twin: it is looked up by its own id, but its downloads stay under the studio of
    // the folder. Kodik labels are the first five characters of the name, so "AniLibria" gives
    // "AniLi".
    void continuingTheFolderFindsItsStudioAndOrdersTheSources_data()
    {
        QTest::addColumn<QJsonArray>("studios"); // empty: the title request fails
        QTest::addColumn<bool>("kodikHistory");  // an episode of the folder was downloaded through Kodik
        QTest::addColumn<QString>("kodikId");    // the folder's metadata names this Kodik studio id
        QTest::addColumn<QStringList>("sources");
        QTest::addColumn<QString>("snack");
        const QJsonArray libria{studioJson(3, "internalAnilibria", "AniLibria"), studioJson(9, "610", "AniLibria")};
        QTest::newRow("AniLibria and its Kodik twin") << libria << false << ""
                                                      << QStringList{"site 3 Lib studio=3", "kodik 9 AniLi studio=3"} << "";
        // Same title as the row above; the history alone turns the order round, so that new
        // episodes come from where the folder's earlier ones did.
        QTest::newRow("AniLibria downloaded through Kodik before")
            << libria << true << "" << QStringList{"kodik 9 AniLi studio=3", "site 3 Lib studio=3"} << "";
        // Here the title lists the Kodik twin first, yet the site's source still leads. The order
        // therefore comes from the studio's kind and the history, not from the order in the
        // answer.
        QTest::newRow("AnimeVost and its Kodik twin")
            << QJsonArray{studioJson(11, "8", "AnimeVost"), studioJson(3, "internalAnimeVost", "AnimeVost")} << false << ""
            << QStringList{"site 3 Vost studio=3", "kodik 11 Anime studio=3"} << "";
        QTest::newRow("a plain Kodik dub, whatever its history")
            << QJsonArray{studioJson(3, "1978", "AniDUB Online")} << false << "" << QStringList{"kodik 3 AniDU studio=3"} << "";
        // No studio has the id 3 any more, so the one whose Kodik id equals the stored "1978" is
        // taken, and the source and its downloads both use its id, 44.
        QTest::newRow("stored studio gone, found by the Kodik id of the metadata")
            << QJsonArray{studioJson(50, "777", "Другие"), studioJson(44, "1978", "AniDUB")} << false << "1978"
            << QStringList{"kodik 44 AniDU studio=44"} << "";
        QTest::newRow("the title request fails") << QJsonArray() << false << "" << QStringList{}
                                                 << "error: Не удалось загрузить аниме";
        // The request succeeds, but neither the id 3 nor the Kodik id "1978" is among the studios,
        // so the message differs from that of a failed request.
        QTest::newRow("the dub is not on the title") << QJsonArray{studioJson(50, "777", "Другие")} << false << "1978"
                                                     << QStringList{} << "error: Не удалось найти озвучку для скачивания";
    }
    void continuingTheFolderFindsItsStudioAndOrdersTheSources()
    {
        QFETCH(QJsonArray, studios);
        QFETCH(bool, kodikHistory);
        QFETCH(QString, kodikId);
        QFETCH(QStringList, sources);
        QFETCH(QString, snack);
        testsupport::FakeBackend backend;
        testsupport::pointApiAt(backend);
        // An empty studio list in a data row is the sign for a failing request, answered here with
        // status 404.
        backend.setAnswer(QStringLiteral("GetDescription"), studios.isEmpty()
                                                                ? testsupport::FakeAnswer::withStatus(404)
                                                                : testsupport::FakeAnswer::json(titleJson(studios)));
        // The dialog loads the chosen source's episodes: none (so no Kodik quality lookup).
        backend.setAnswer(QStringLiteral("Episode"), testsupport::FakeAnswer::json(QByteArray("{\"episodes\":[]}")));
        auto fx = std::make_unique<dltest::HolderFixture>();
        auto* page = show(new WatchOfflineFolderPage(QStringLiteral("Шоу"), QStringLiteral("Студия"), library_.get(), fx->holder.get()));
        DownloadedEpisodeMetadata m = meta(1, 1);
        m.studioKodikId = kodikId;
        OfflineFolderRecord r = record("Шоу", {m}, kDay);
        // The history is carried by an episode's job and its source type. The episode is copied,
        // the copy gets the job, and it then replaces the original in the record before the scan
        // result is posted.
        if (kodikHistory) {
            auto e = std::make_shared<OfflineEpisodeRecord>(*r.episodes.first());
            DownloadJob job;
            job.folderName = dir_->filePath("k.velmoradl");
            job.sourceType = DownloadSourceType::kodik;
            job.metadata = m;
            e->job = job;
            r.episodes = {e};
        }
        finishScan({r});
        QTRY_COMPARE(page->view(), WatchOfflineFolderPage::View::list);

        QTest::mouseClick(page->menuButton(), Qt::LeftButton, {}, page->menuButton()->rect().center());
        QMenu* menu = nullptr;
        QVERIFY(testsupport::waitUntil([&] {
            menu = page->findChild<QMenu*>(QStringLiteral("folderMenu"));
            return menu && menu->isVisible();
        }));
        QVERIFY(testsupport::clickPopupEntry(menu, QStringLiteral("Докачать аниме")));
        // Either outcome ends the wait, the dialog or an error snack bar. Pending events are then
        // run so that an unwanted second outcome would show in the checks below; rows that succeed
        // expect an empty snack text.
        QVERIFY(testsupport::waitUntil([&] { return fx->dialogs > 0 || !offlinetest::shownSnack(*window_).isEmpty(); }));
        QCoreApplication::processEvents();
        QCOMPARE(offlinetest::shownSnack(*window_), snack);
        // One click makes exactly one title request, and it asks for the anime id from the
        // folder's metadata.
        QCOMPARE(backend.requests(QStringLiteral("GetDescription")).size(), 1);
        QCOMPARE(backend.requests(QStringLiteral("GetDescription")).first().query(QStringLiteral("id")), QStringLiteral("12"));
        QCOMPARE(fx->dialogs, sources.isEmpty() ? 0 : 1);
        if (!sources.isEmpty()) {
            // The sources are read from the session the dialog works on, in their order, so a
            // swapped pair fails the comparison.
            const DownloadSessionPtr session = fx->holder->activeSession();
            QVERIFY(session);
            QStringList shown;
            for (const auto& s : session->sources)
                shown << describe(s);
            QCOMPARE(shown, sources);
        }
        window_.reset();
        library_.reset();
        fx.reset();
    }

    void anUnknownFolderShowsTheBannerAndOneBreadcrumb()
    {
        auto* page = show(new WatchOfflineFolderPage(QStringLiteral("Нет"), QStringLiteral("Студия"), library_.get(), downloads_.get()));
        finishScan({});
        QTRY_COMPARE(page->view(), WatchOfflineFolderPage::View::banner);
        // One more update with the folder still missing; the breadcrumb must not be written a
        // second time.
        library_->notifyListeners();
        const QStringList crumbs = CrashReporter::breadcrumbs().filter(QStringLiteral("downloads_folder_page_issue"));
        QCOMPARE(crumbs.size(), 1);
        QVERIFY(crumbs.first().contains(QStringLiteral("reason=missing_folder anime=\"Нет\"")));
    }

    // The control is kept as an int so that the enum needs no metatype registration for the data
    // column. Rows with a spinner or a cancel button have no menu entries.
    void tileControlsFollowTheState_data()
    {
        QTest::addColumn<bool>("playable");
        QTest::addColumn<bool>("deleting");
        QTest::addColumn<bool>("repairing");
        QTest::addColumn<int>("control");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QString>("subtitle");
        using C = WatchOfflineTile::Control;
        QTest::newRow("playable") << true << false << false << int(C::menu) << QStringList{"Удалить"} << "720p";
        QTest::newRow("incomplete") << false << false << false << int(C::menu) << QStringList{"Докачать", "Удалить"}
                                    << "720p • Не завершено";
        QTest::newRow("deleting") << true << true << false << int(C::spinner) << QStringList{} << "720p • Удаляется";
        QTest::newRow("repairing") << false << false << true << int(C::cancel) << QStringList{} << "720p • Скачивается";
    }
    void tileControlsFollowTheState()
    {
        QFETCH(bool, playable);
        QFETCH(bool, deleting);
        QFETCH(bool, repairing);
        auto e = std::make_shared<DownloadedEpisode>();
        e->file = QFileInfo(dir_->filePath("ep.velmoradl"));
        e->number = 1;
        e->metadata = meta(1, 1);
        // A job that has not reached completion is what makes the episode unfinished; without a
        // job the tile treats it as playable.
        if (!playable) {
            DownloadJob job;
            job.folderName = dir_->filePath("ep.velmoradl");
            e->job = job;
        }
        WatchOfflineTileInputs in;
        in.episode = e;
        in.isDeleting = deleting;
        in.isRepairing = repairing;
        // Progress is given only while repairing. The expected subtitle has no percentage, so the
        // 37 must not show up in it.
        in.repairProgress = repairing ? std::optional<int>(37) : std::nullopt;
        auto* tile = show(new WatchOfflineTile(in));
        QFETCH(int, control);
        QFETCH(QStringList, rows);
        QFETCH(QString, subtitle);
        QCOMPARE(int(tile->control()), control);
        QStringList labels;
        for (const auto& r : tile->menuRows())
            labels << r.label;
        QCOMPARE(labels, rows);
        QCOMPARE(tile->subtitle(), subtitle);
        QCOMPARE(tile->kindText(), QStringLiteral("Серия"));
    }

    // The label is cut by UTF-16 units, five at most. After "Abcd" the emoji takes units five and
    // six, so a cut at five would leave half of it; the label ends at four units instead. "AniDUB
    // Online" has no such pair and keeps five.
    void aKodikQueueLabelNeverSplitsASurrogatePair()
    {
        auto studio = std::make_shared<KodikStudio>();
        studio->id = 7;
        studio->providerType = AnimeDubProviderType::kodik;
        studio->studioName = QStringLiteral("Abcd") + QString::fromUtf8("\xF0\x9F\x98\x80") + QStringLiteral("xyz");
        const auto sources = WatchOfflineFolderPage::downloadSourcesForStudio(studio, true);
        QCOMPARE(sources.size(), 1);
        QCOMPARE(sources.first()->downloader()->label(), QStringLiteral("Abcd"));
        studio->studioName = QStringLiteral("AniDUB Online");
        QCOMPARE(WatchOfflineFolderPage::downloadSourcesForStudio(studio, true).first()->downloader()->label(),
                 QStringLiteral("AniDU"));
    }

    // The opener's list and the current route are checked together after each gesture, because
    // each gesture may reach one player or the other.
    void tapPlaysAndLongPressOpensOutside()
    {
        auto folder = std::make_shared<AnimeFolder>();
        auto e = std::make_shared<DownloadedEpisode>();
        e->file = QFileInfo(QStringLiteral("/root/ep1.mp4"));
        e->number = 1;
        e->metadata = meta(1, 1);
        WatchOfflineTileInputs in;
        in.episode = e;
        in.folder = folder;
        auto* tile = show(new WatchOfflineTile(in));
        const QPoint at = tile->card()->rect().center();
        // Long press: the outside application.
        QTest::mousePress(tile->card(), Qt::LeftButton, {}, at);
        clock_->clock().advance(ItemListCard::kLongPressMs);
        QTest::mouseRelease(tile->card(), Qt::LeftButton, {}, at);
        QTRY_COMPARE(opened_, QStringList{"/root/ep1.mp4"});
        // The route is unchanged, so a successful outside opening does not open the built-in
        // player as well.
        QCOMPARE(*window_->nav->currentRouteName(), QStringLiteral("/"));
        // When the outside application cannot be asked, the built-in player opens instead.
        openerAnswers_ = false;
        QTest::mousePress(tile->card(), Qt::LeftButton, {}, at);
        clock_->clock().advance(ItemListCard::kLongPressMs);
        QTest::mouseRelease(tile->card(), Qt::LeftButton, {}, at);
        // Waited for, since the fallback starts after the opener's coroutine has returned false.
        QTRY_COMPARE(*window_->nav->currentRouteName(), QStringLiteral("/offlinePlayer"));
        window_->nav->pop();
        // Tap: the built-in player with the folder and the episode.
        QTest::mouseClick(tile->card(), Qt::LeftButton, {}, at);
        QTRY_COMPARE(*window_->nav->currentRouteName(), QStringLiteral("/offlinePlayer"));
        const auto args = window_->nav->topRoute()->settings().arguments.value<OfflinePlayerArgs>();
        // Compares shared pointers, so the player must have received the very same episode object
        // and not a copy.
        QCOMPARE(args.episode, e);
        // Two long presses, two requests: the tap went to the built-in player without asking the
        // outside application.
        QCOMPARE(opened_.size(), 2);
    }
};

// Creates the application object and runs the private slots in order. The test class is declared
// in a .cpp file, so its moc output has to be included below for Q_OBJECT to link.
QTEST_MAIN(TestOfflineLibraryScreens)
#include "tst_offline_library_screens.moc"
