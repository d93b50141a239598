// velmora-test: xvfb dbus timeout=600 lock=mpv libs=velmora_runner_linux,velmora_fake_backend
// The offline library as a user meets it in the real window: velmora2's start-up runs in this
// process inside the Linux runner's main window (over an in-process messenger pair, as the runner's
// own main does), against the demo backend program, with real mpv. A downloaded episode (an MP4
// made from the stream generator's clip, stored as a download with its metadata) is opened from the
// library and its folder with mouse clicks; the offline player starts playing by itself, and in
// each theme and window size the play control and the full-screen control are where a click at
// their place reaches them (nothing of the episode row lies over them): the play control pauses
// and plays, the full-screen control makes the window full screen and brings it back. With
// VELMORA_SCREENSHOT_DIR set the player is shot in each row.
// Then the library tab of the small layout: the issues dialog opens by itself once per visit, not
// again when the window's layout changes under the offline player (the shell rebuilds the tab), and
// once more on the next visit of the tab.
#include <QApplication>
#include <QDBusConnection>
#include <QFile>
#include <QProcess>
#include <QtTest>
#include <clocale>
#include <memory>

#include "anime_description_page/providers/player/engine/media_kit_video_player_engine.h"
#include "anime_description_page/providers/player/engine/mpv_binding.h"
#include "anime_description_page/providers/player/video_player_provider.h"
#include "anime_description_page/widgets/player/full_screen_video_player.h"
#include "anime_description_page/widgets/player/fullscreen_button.h"
#include "anime_description_page/widgets/player/mobile_player_body.h"
#include "anime_description_page/widgets/player/player_bottom_bar.h"
#include "anime_description_page/widgets/player/player_control_buttons.h"
#include "app_shutdown.h"
#include "components/app_back_button.h"
#include "components/item_list_card.h"
#include "core/window_geometry.h"
#include "demo/demo_program.h"
#include "downloads/components/downloads_issues_dialog.h"
#include "downloads/components/watch_offline_tile.h"
#include "downloads/logic/download_storage_service.h"
#include "downloads/models/download_stores.h"
#include "downloads/screens/watch_offline_folder_page.h"
#include "downloads/screens/watch_offline_page.h"
#include "downloads/screens/watch_offline_player_page.h"
#include "embedder/in_process_messenger.h"
#include "fake_backend/demo_catalogue.h"
#include "linux/linux_main_window.h"
#include "main.h"
#include "navigation/app_navigator.h"
#include "navigation/bottom_nav_bar.h"
#include "navigation/global_navigator.h"
#include "navigation/main_screen.h"
#include "qt/qt_dispatcher.h"
#include "runner/runner_window.h"
#include "support/event_drain.h"
#include "support/screenshot_checks.h"
#include "support/stream_generator.h"
#include "support/task_runner.h"
#include "support/test_env.h"
#include "utils/dev_overrides.h"

namespace tst_offline_player_in_window_detail {

constexpr int kPlayTimeoutMs = 60000;
constexpr int kSmallWidth = 700; // below the wide layout's 768
const QString kDub = QStringLiteral("Студия");

// A released title of the demo catalogue (its page answers the offline player's reload).
const fakeserver::DemoTitle& demoTitle()
{
    static const fakeserver::DemoCatalogue catalogue;
    for (const fakeserver::DemoTitle& t : catalogue.titles())
        if (t.status == QLatin1String("released") && t.animeId > 0)
            return t;
    return catalogue.titles().first();
}

// `w`'s rectangle in its window's coordinates.
QRect inWindow(const QWidget* w)
{
    return QRect(w->mapTo(w->window(), QPoint(0, 0)), w->size());
}

// Whether a click at the middle of `control` reaches it: the innermost widget under that point of
// the window is the control or inside it.
bool reachable(QWidget* control, QString* why)
{
    QWidget* window = control->window();
    const QPoint at = inWindow(control).center();
    QWidget* hit = window->childAt(at);
    if (hit == control || (hit && control->isAncestorOf(hit)))
        return true;
    *why = QStringLiteral("%1 at %2,%3 is covered by %4 (%5)")
               .arg(screenshots::nameOf(control))
               .arg(at.x())
               .arg(at.y())
               .arg(hit ? screenshots::nameOf(hit) : QStringLiteral("nothing"))
               .arg(hit && hit->parentWidget() ? screenshots::nameOf(hit->parentWidget()) : QString());
    return false;
}

// A left click where a user's lands: at the middle of `control`, delivered to the innermost widget
// of the window under that point.
void clickWhereItIs(QWidget* control)
{
    QWidget* window = control->window();
    const QPoint at = inWindow(control).center();
    QWidget* target = window->childAt(at);
    if (!target)
        target = window;
    QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(window, at));
}

template <typename T>
T* shown(QWidget* root)
{
    T* found = nullptr;
    for (T* w : root->findChildren<T*>())
        if (w->isVisible())
            found = w;
    return found;
}

} // namespace tst_offline_player_in_window_detail

using namespace tst_offline_player_in_window_detail;

class TstOfflinePlayerInWindow : public QObject {
    Q_OBJECT

    testsupport::TempDir dir_;
    demo_test::Program backend_;
    std::unique_ptr<embedder::InProcessMessengerPair> pair_;
    std::unique_ptr<runner::LinuxMainWindow> window_;
    QString root_;
    QPointer<WatchOfflinePlayerPage> page_;

    MediaKitVideoPlayerEngine* engine() const
    {
        VideoPlayerProvider* p = page_ ? page_->playerProvider() : nullptr;
        return p ? dynamic_cast<MediaKitVideoPlayerEngine*>(&p->engine()) : nullptr;
    }
    bool playing() const { return engine() && engine()->playing.value(); }
    FullScreenVideoPlayer* fullScreenPage() const { return shown<FullScreenVideoPlayer>(window_.get()); }

    void resizeWindow(QSize size)
    {
        window_->resize(size);
        QVERIFY(testsupport::waitUntil([&] { return window_->size() == size; }, 10000));
    }

    // Episode 1 of the demo title, downloaded: a 40 s MP4 in the download folder under its stored
    // name, with its metadata.
    void seedDownload()
    {
        const auto root = DownloadStorageService::downloadRoot();
        QVERIFY(root);
        root_ = *root;
        QVERIFY(QDir().mkpath(root_));
        const fakeserver::DemoTitle& title = demoTitle();
        const QString name = QStringLiteral("%1 [1] %2.mp4").arg(title.animeId).arg(kDub);
        QProcess ffmpeg;
        ffmpeg.start(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
                                                QStringLiteral("-i"), testsupport::generatedStreams().hls40s + QStringLiteral("/index.m3u8"),
                                                QStringLiteral("-c"), QStringLiteral("copy"), root_ + QLatin1Char('/') + name});
        QVERIFY(ffmpeg.waitForFinished(60000));
        QVERIFY2(ffmpeg.exitCode() == 0, ffmpeg.readAllStandardError().constData());
        DownloadedEpisodeMetadata m;
        m.fileName = name;
        m.animeId = title.animeId;
        m.animeName = title.russianName;
        m.episodeId = title.animeId * 100 + 1;
        m.episodeNumber = 1;
        m.episodeName = QStringLiteral("Серия 1");
        m.studioId = 3;
        m.studioName = kDub;
        m.studioKodikId = QStringLiteral("internalAnilibria");
        m.dubName = kDub;
        m.downloadedAt = QDateTime::currentDateTimeUtc();
        DownloadMetadataStore store;
        store.addDownloadedEpisode(name);
        store.saveMetadata(m);
    }

    // From the library page on top: a click on the title's folder, then on its episode; the offline
    // player shows its first frame.
    void playFromLibrary(QWidget* libraryPage)
    {
        const QString anime = demoTitle().russianName;
        WatchOfflineFolderTile* folderTile = nullptr;
        QVERIFY(testsupport::waitUntil([&] {
            for (auto* t : libraryPage->findChildren<WatchOfflineFolderTile*>())
                if (t->isVisible() && t->titleText() == anime)
                    folderTile = t;
            return folderTile != nullptr;
        }, kPlayTimeoutMs));
        QTest::mouseClick(folderTile->card(), Qt::LeftButton, {}, folderTile->card()->rect().center());
        WatchOfflineFolderPage* folderPage = nullptr;
        QVERIFY(testsupport::waitUntil([&] {
            folderPage = shown<WatchOfflineFolderPage>(window_.get());
            return folderPage && folderPage->view() == WatchOfflineFolderPage::View::list && folderPage->tileAt(0)
                && folderPage->tileAt(0)->isVisible();
        }, kPlayTimeoutMs));
        ItemListCard* card = folderPage->tileAt(0)->card();
        QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(60, card->height() / 2));
        const bool ok = testsupport::waitUntil([&] {
            page_ = shown<WatchOfflinePlayerPage>(window_.get());
            return page_ && page_->isReady() && page_->playerProvider()->isInitialized() && engine()
                && engine()->videoController() && engine()->videoController()->framesRendered() > 0;
        }, kPlayTimeoutMs);
        if (!ok)
            qWarning() << "no first frame; error:" << (page_ ? page_->playerProvider()->errorText : QString());
        QVERIFY(ok);
        // The page in its place (its slide in is over).
        QVERIFY(testsupport::waitUntil([&] { return page_ && inWindow(page_).right() == window_->width() - 1; }, 10000));
    }

    // The page's player controls, shown: a tap on the picture brings them back when they faded.
    PlayerBottomBar* shownBar()
    {
        PlayerBottomBar* bar = shown<PlayerBottomBar>(page_);
        if (!bar)
            return nullptr;
        if (bar->isFadedOut())
            QTest::mouseClick(page_->playerBody()->playerArea(), Qt::LeftButton, {},
                              QPoint(page_->playerBody()->playerArea()->width() / 2, page_->playerBody()->playerArea()->height() / 3));
        return testsupport::waitUntil([&] { return !bar->isFadedOut(); }, 10000) ? bar : nullptr;
    }

    // Clicks `control` of the shown controls where it is, once it can be reached there.
    void clickControl(QWidget* control)
    {
        QString why;
        QVERIFY2(reachable(control, &why), qPrintable(why));
        // Checked and clicked in one go: the controls' hide timer cannot run in between.
        PlayerBottomBar* bar = shownBar();
        QVERIFY(bar);
        QVERIFY2(reachable(control, &why), qPrintable(why));
        clickWhereItIs(control);
    }

    // A click on the player's full-screen control: the full-screen page with the window full screen;
    // then a click on that page's own control brings both back.
    void fullScreenAndBack()
    {
        FullscreenButton* full = shown<FullscreenButton>(page_->playerBody());
        QVERIFY(full);
        clickControl(full);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(testsupport::waitUntil([&] { return fullScreenPage() && window_->isFullScreen(); }, 10000));
        FullscreenButton* exit = nullptr;
        QVERIFY(testsupport::waitUntil([&] { return (exit = shown<FullscreenButton>(fullScreenPage())) != nullptr; }, 10000));
        const QPointer<FullScreenVideoPlayer> fullPage = fullScreenPage();
        if (fullPage->findChild<PlayerBottomBar*>()->isFadedOut())
            QTest::mouseClick(fullPage, Qt::LeftButton, {}, QPoint(fullPage->width() / 2, fullPage->height() / 3));
        QVERIFY(testsupport::waitUntil([&] { return !fullPage->findChild<PlayerBottomBar*>()->isFadedOut(); }, 10000));
        QString why;
        QVERIFY2(reachable(exit, &why), qPrintable(why));
        clickWhereItIs(exit);
        QVERIFY(testsupport::waitUntil([&] { return !fullScreenPage() && !window_->isFullScreen(); }, 10000));
    }

private slots:
    void initTestCase()
    {
        MediaKitVideoPlayerEngine::setExtraMpvOptions({{"ao", "null"}, {"hwdec", "no"}});
        QVERIFY(QDBusConnection::sessionBus().isConnected());
        testsupport::generatedStreams();
        const QString overrides = dir_.filePath(QStringLiteral("overrides.json"));
        QVERIFY2(demo_test::startDemoBackend(backend_, QStringLiteral(DEMO_BACKEND_PATH), overrides,
                                             dir_.filePath(QStringLiteral("state"))),
                 qPrintable(backend_.output));
        qputenv(DevOverrides::kEnvironmentVariable, QFile::encodeName(overrides));

        pair_ = std::make_unique<embedder::InProcessMessengerPair>(embedder::qtEventLoopDispatcher());
        QString error;
        window_ = demo_test::createRunnerWindow(*pair_, &error);
        QVERIFY2(window_, qPrintable(error));
        QCOMPARE(velmoraMain(window_->viewController(), {}), 0);
        QVERIFY(testsupport::waitUntil([&] { return window_->isVisible(); }, 30000));
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
        window_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window_.get()));
        QVERIFY(testsupport::waitUntil([] { return GlobalNavigator::instance().navigator() != nullptr; }, 30000));
        seedDownload();
    }

    void cleanupTestCase()
    {
        AppShutdown::shutDown();
        QVERIFY(testsupport::waitUntil([] { return MediaKitVideoPlayerEngine::runningTasks() == 0; }, 10000));
        window_.reset();
        pair_.reset();
        MpvPlayer::waitForDestroyedCores(10000);
    }

    void playAndFullScreenAreReachable_data()
    {
        QTest::addColumn<int>("themeId");
        QTest::addColumn<QSize>("size");
        for (const auto& [id, name] : {std::pair{0, "dark"}, std::pair{1, "light"}})
            for (const QSize size : {QSize(runner::kMainWindowWidth, runner::kMainWindowHeight), QSize(1600, 900), QSize(400, 800)})
                QTest::newRow(qPrintable(QStringLiteral("%1 %2x%3").arg(QLatin1String(name)).arg(size.width()).arg(size.height())))
                    << id << size;
    }

    void playAndFullScreenAreReachable()
    {
        QFETCH(int, themeId);
        QFETCH(QSize, size);
        const QString theme = screenshots::switchBuiltTheme(themeId);
        resizeWindow(size);
        spawn(GlobalNavigator::instance().pushNamed(QStringLiteral("/downloads")));
        WatchOfflinePage* library = nullptr;
        QVERIFY(testsupport::waitUntil([&] { return (library = shown<WatchOfflinePage>(window_.get())) != nullptr; }, 30000));
        playFromLibrary(library);
        if (QTest::currentTestFailed())
            return;

        // The episode starts by itself.
        QVERIFY(testsupport::waitUntil([&] { return playing(); }, kPlayTimeoutMs));
        MobilePlayerBody* body = page_->playerBody();
        // The player, then the episode row below it, all inside the window.
        QVERIFY(inWindow(body->episodeRow()).top() >= inWindow(body->playerArea()).bottom());
        QVERIFY2(window_->rect().contains(inWindow(body->episodeRow())), qPrintable(QStringLiteral("%1 %2 %3 %4 / %5x%6 body %7x%8").arg(inWindow(body->episodeRow()).x()).arg(inWindow(body->episodeRow()).y()).arg(inWindow(body->episodeRow()).width()).arg(inWindow(body->episodeRow()).height()).arg(window_->width()).arg(window_->height()).arg(body->width()).arg(body->height())));
        QVERIFY(window_->rect().contains(inWindow(body->playerArea())));

        QVERIFY(testsupport::waitUntil([&] { return engine()->position.value() >= std::chrono::seconds(1); }, kPlayTimeoutMs));
        PlayerBottomBar* bar = shownBar();
        QVERIFY(bar);
        screenshots::save(window_->grab().toImage(),
                          QStringLiteral("offline_player_%1_%2x%3").arg(theme).arg(size.width()).arg(size.height()));
        // The play control pauses, and plays again.
        const auto episode = page_->dubsProvider()->currentEpisode;
        clickControl(bar->playPauseButton());
        QVERIFY(testsupport::waitUntil([&] { return !playing(); }, 10000));
        clickControl(bar->playPauseButton());
        QVERIFY(testsupport::waitUntil([&] { return playing(); }, 10000));
        QCOMPARE(page_->dubsProvider()->currentEpisode, episode);

        // The full-screen control makes the window full screen; the page's own control brings it back.
        fullScreenAndBack();
        if (QTest::currentTestFailed())
            return;
        QVERIFY(testsupport::waitUntil([&] { return window_->size() == size; }, 10000));

        // Back in the window, the controls are reachable as before.
        QVERIFY(page_);
        bar = shownBar();
        QVERIFY(bar);
        clickControl(bar->playPauseButton());
        QVERIFY(testsupport::waitUntil([&] { return !playing(); }, 10000));

        // Leaving: the page's back button, then back to the start.
        QTest::mouseClick(page_->playerBody()->backButton(), Qt::LeftButton);
        QVERIFY(testsupport::waitUntil([&] { return !page_; }, 10000));
        GlobalNavigator::instance().popUntil(QStringLiteral("/"));
        QVERIFY(testsupport::waitUntil([&] { return !shown<WatchOfflinePage>(window_.get()); }, 10000));
    }

    void theIssuesDialogOpensOncePerVisitOfTheLibraryTab()
    {
        screenshots::switchBuiltTheme(0);
        // A file in the download folder that no download names: the scan reports it.
        QVERIFY(QFile::copy(testsupport::generatedStreams().mp4, root_ + QStringLiteral("/stray.mp4")));
        resizeWindow(QSize(kSmallWidth, runner::kMainWindowHeight));
        // The library tab (its bottom-bar button shows while the machine is offline).
        const auto dialogsShown = [&] { return int(window_->findChildren<DownloadsIssuesDialog*>().size()); };
        QVERIFY(testsupport::waitUntil([&] { return shown<BottomNavBar>(window_.get()) != nullptr; }, 10000));
        BottomBarNavigationProvider::instance().pushReplace(QStringLiteral("/downloads"));

        // The finished scan found the stray file: the dialog opens by itself, once.
        QVERIFY(testsupport::waitUntil([&] { return shown<DownloadsIssuesDialog>(window_.get()) != nullptr; }, kPlayTimeoutMs));
        QCOMPARE(dialogsShown(), 1);
        QVERIFY(GlobalNavigator::instance().navigator()->maybePop()); // the back request closes it
        QVERIFY(testsupport::waitUntil([&] { return dialogsShown() == 0; }, 10000));
        QPointer<WatchOfflinePage> library = shown<WatchOfflinePage>(window_.get());
        QVERIFY(library);

        // The wide layout and back to the small one: the shell builds the tab's library page anew,
        // which goes on with the same visit.
        resizeWindow(QSize(runner::kMainWindowWidth, runner::kMainWindowHeight));
        QVERIFY(testsupport::waitUntil([&] { return !library; }, 10000));
        resizeWindow(QSize(kSmallWidth, runner::kMainWindowHeight));
        QVERIFY(testsupport::waitUntil([&] {
            library = shown<WatchOfflinePage>(window_.get());
            return library && library->issuesButton()->isVisible();
        }, 30000));
        testsupport::drainPostedEvents();
        QCOMPARE(dialogsShown(), 0);

        // An episode played from it, in full screen and back: no dialog over the player.
        playFromLibrary(library);
        if (QTest::currentTestFailed())
            return;
        fullScreenAndBack();
        if (QTest::currentTestFailed())
            return;
        testsupport::drainPostedEvents();
        QCOMPARE(dialogsShown(), 0);

        // Back to the library through the folder: still the same visit, no dialog.
        QTest::mouseClick(page_->playerBody()->backButton(), Qt::LeftButton);
        QVERIFY(testsupport::waitUntil([&] { return !page_; }, 10000));
        GlobalNavigator::instance().popUntil(QStringLiteral("/"));
        QVERIFY(testsupport::waitUntil([&] {
            library = shown<WatchOfflinePage>(window_.get());
            return library != nullptr;
        }, 10000));
        testsupport::drainPostedEvents();
        QCOMPARE(dialogsShown(), 0);

        // Another tab and the library tab again: a new visit, a new prompt.
        BottomBarNavigationProvider::instance().pushReplace(QStringLiteral("/home"));
        QVERIFY(testsupport::waitUntil([&] { return !library; }, 10000));
        QVERIFY(testsupport::waitUntil([] { return BottomBarNavigationProvider::instance().currentTab() == QLatin1String("/home"); }, 10000));
        BottomBarNavigationProvider::instance().pushReplace(QStringLiteral("/downloads"));
        QVERIFY(testsupport::waitUntil([&] { return dialogsShown() == 1; }, kPlayTimeoutMs));
        QVERIFY(GlobalNavigator::instance().navigator()->maybePop());
        QVERIFY(testsupport::waitUntil([&] { return dialogsShown() == 0; }, 10000));
    }
};

int main(int argc, char** argv)
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    TstOfflinePlayerInWindow t;
    return QTest::qExec(&t, argc, argv);
}
#include "tst_offline_player_in_window.moc"
