// The offline player page over the scripted engine: the preview placeholder and the window title
// from the first frame, the dub built from the folder (its playable episodes only, the local path),
// the title record made from the downloads (fillers of the folder only, the background's order),
// the episode starting by itself once the file is open, the title-page button (shown only with an
// anime id, replacing the page by "/anime/<id>"), and stopping and releasing the player exactly once
// however the page is left (and never opening the file when it is left before the player is ready).
#include <QLabel>
#include <QtTest>

#include "anime_description_page/providers/anime_provider.h"
#include "anime_description_page/providers/dubs_provider.h"
#include "anime_description_page/providers/player/video_player_provider.h"
#include "anime_description_page/widgets/player/mobile_player_body.h"
#include "components/app_back_button.h"
#include "components/buttons/kit_button.h"
#include "components/kit_navigator.h"
#include "downloads/offline_library_registration.h"
#include "downloads/screens/watch_offline_player_page.h"
#include "navigation/app_navigator.h"
#include "navigation/nav_route.h"
#include "playback/player_fixture.h"
#include "support/event_drain.h"
#include "support/nav_window.h"
#include "support/test_env.h"
#include "utils/clock.h"

using playback_test::FixtureOptions;
using playback_test::PlayerFixture;

namespace tst_offline_player_page_detail {

DownloadedEpisodeMetadata meta(qint64 episodeId, qint64 number, bool filler = false)
{
    DownloadedEpisodeMetadata m;
    m.fileName = QStringLiteral("ep%1.mp4").arg(episodeId);
    m.animeId = 12;
    m.animeName = QStringLiteral("Шоу");
    m.episodeId = episodeId;
    m.episodeNumber = number;
    m.episodeName = QStringLiteral("Серия %1").arg(number);
    m.studioId = 3;
    m.studioName = QStringLiteral("Студия");
    m.studioKodikId = QStringLiteral("610");
    m.dubName = QStringLiteral("Студия");
    m.isFiller = filler;
    m.preview = QStringLiteral("https://img.example/preview.jpg");
    m.animePosterUrl = QStringLiteral("https://img.example/poster.jpg");
    return m;
}

DownloadedEpisodePtr episode(const QString& path, std::optional<DownloadedEpisodeMetadata> m)
{
    auto e = std::make_shared<DownloadedEpisode>();
    e->file = QFileInfo(path);
    e->dub = QStringLiteral("Студия");
    if (m) {
        e->number = m->episodeNumber;
        e->name = QString::number(m->episodeNumber);
    }
    e->metadata = std::move(m);
    return e;
}

} // namespace tst_offline_player_page_detail
using namespace tst_offline_player_page_detail;

class TestOfflinePlayerPage : public QObject {
    Q_OBJECT

    std::unique_ptr<PlayerFixture> f_;
    std::unique_ptr<testsupport::NavWindow> window_;
    AppNavigator* nav_ = nullptr;
    OfflinePlayerArgs args_;

    // A window with a navigator: "/" then "/offlinePlayer" with the arguments.
    WatchOfflinePlayerPage* openPage()
    {
        window_ = std::make_unique<testsupport::NavWindow>();
        window_->window.resize(1280, 720);
        nav_ = window_->nav;
        // The back control shows while the root navigator has more than one page.
        KitNavigator::Shell shell;
        QPointer<AppNavigator> nav = nav_;
        shell.onlyOnePage = [nav] { return !nav || nav->hasOnlyOnePage(); };
        KitNavigator::instance().setShell(shell);
        nav_->setGeometry(window_->window.rect());
        nav_->setRouteFactory([](const RouteSettings& s) -> std::unique_ptr<NavRoute> {
            const QString name = s.name.value_or(QString());
            const QVariant arguments = s.arguments;
            return std::make_unique<PageRoute>(s, [name, arguments](QWidget*) -> QWidget* {
                if (name == QLatin1String("/offlinePlayer"))
                    return new WatchOfflinePlayerPage(arguments.value<OfflinePlayerArgs>());
                auto* label = new QLabel(name);
                label->setObjectName(QStringLiteral("page ") + name);
                return label;
            });
        });
        [&] { QVERIFY(QTest::qWaitForWindowExposed(&window_->window)); }();
        nav_->pushNamed(QStringLiteral("/offlinePlayer"), QVariant::fromValue(args_));
        auto* page = window_->window.findChild<WatchOfflinePlayerPage*>();
        [&] { QVERIFY(page); }();
        return page;
    }

private slots:
    void initTestCase()
    {
        AppNavigator::setTransitionDuration(0);
        registerOfflineLibraryScreens();
    }

    void init()
    {
        FixtureOptions o;
        o.signedIn = false;
        f_ = std::make_unique<PlayerFixture>(o);
        auto folder = std::make_shared<AnimeFolder>();
        folder->animeName = QStringLiteral("Шоу");
        folder->dubName = QStringLiteral("Студия");
        folder->studioId = 3;
        // Episode 2 is a filler; episode 3's job is incomplete (not playable); one entry has no metadata.
        DownloadJob incomplete;
        incomplete.folderName = QStringLiteral("/nowhere/ep3.velmoradl");
        auto e3 = episode(QStringLiteral("/nowhere/ep3.velmoradl"), meta(103, 3));
        e3->job = incomplete;
        folder->episodes = {episode(QStringLiteral("/lib/ep101.mp4"), meta(101, 1)),
                            episode(QStringLiteral("/lib/ep102.mp4"), meta(102, 2, true)), e3,
                            episode(QStringLiteral("/lib/legacy.mp4"), std::nullopt)};
        args_ = OfflinePlayerArgs{folder, folder->episodes[1]};
    }
    void cleanup()
    {
        window_.reset();
        f_.reset();
    }

    void theArgumentsAreKnownByTheirRegisteredName()
    {
        QVERIFY(QVariant::fromValue(args_).metaType().name() == QByteArray("OfflinePlayerArgs"));
    }

    void thePlaceholderShowsUntilTheDubIsBuiltThenTheLocalFilePlays()
    {
        auto* page = openPage();
        // Before the first frame's task: the preview box and the folder's title.
        QVERIFY(!page->isReady());
        QVERIFY(page->placeholder() && page->placeholder()->isVisible());
        QCOMPARE(window_->window.windowTitle(), QStringLiteral("V E L M O R A - Шоу"));
        QTRY_VERIFY(page->isReady());
        QVERIFY(page->playerBody()->isVisible());
        DubsProvider* dubs = page->dubsProvider();
        QCOMPARE(dubs->playerType, PlayerType::localFile);
        QCOMPARE(dubs->currentStudio->studioName, QStringLiteral("Студия"));
        // Playable episodes with metadata only; the requested one is current.
        QCOMPARE(dubs->episodes.size(), 2);
        QCOMPARE(dubs->currentEpisode->id, 102);
        QCOMPARE(dubs->currentLocalEpisodePath(), QStringLiteral("/lib/ep102.mp4"));
        QTRY_VERIFY(!f_->engines.engines().empty());
        QTRY_COMPARE(f_->engines.last().lastSource, QStringLiteral("/lib/ep102.mp4"));
        // The engine opens the file paused; the page then starts it.
        QTRY_COMPARE(f_->engines.last().count(QStringLiteral("play")), 1);
        QVERIFY(f_->engines.last().calls.indexOf(QStringLiteral("play")) > 0);
        // The title from the downloads: the studio, the folder's fillers, the placeholders' pictures.
        const AnimePtr a = page->animeProvider()->anime;
        QCOMPARE(a->kodikStudios.size(), 1);
        QCOMPARE(a->fillers, QList<qint64>{2});
        QCOMPARE(a->fullImageLink, QStringLiteral("https://img.example/poster.jpg"));
        QCOMPARE(a->fullScreenshotLink, QStringLiteral("https://img.example/preview.jpg"));
    }

    void theBackgroundPrefersBackgroundThenPreviewThenPoster()
    {
        DownloadedEpisode e;
        QVERIFY(!WatchOfflinePlayerPage::backgroundUrlOf(e));
        DownloadedEpisodeMetadata m = meta(1, 1);
        m.preview.reset();
        e.metadata = m;
        QCOMPARE(WatchOfflinePlayerPage::backgroundUrlOf(e), QStringLiteral("https://img.example/poster.jpg"));
        m.animeBackgroundUrl = QStringLiteral("https://img.example/bg.jpg");
        e.metadata = m;
        QCOMPARE(WatchOfflinePlayerPage::backgroundUrlOf(e), QStringLiteral("https://img.example/bg.jpg"));
        m.animeBackgroundUrl = QString();
        e.metadata = m;
        QVERIFY(!WatchOfflinePlayerPage::backgroundUrlOf(e)); // the chosen text is empty
    }

    void theBackButtonStopsOnceAndPops()
    {
        auto* page = openPage();
        QTRY_VERIFY(page->isReady());
        QTRY_VERIFY(!f_->engines.engines().empty());
        QPointer<WatchOfflinePlayerPage> watched = page;
        QTest::mouseClick(page->playerBody()->backButton(), Qt::LeftButton);
        QTRY_VERIFY(!watched);
        QCOMPARE(*nav_->currentRouteName(), QStringLiteral("/"));
        QTRY_COMPARE(f_->engines.last().disposeCount, 1);
        // One stop: the page's pause and the one of disposePlayers, nothing from a second stop.
        QCOMPARE(f_->engines.last().count(QStringLiteral("pause")), 2);
    }

    void theSystemBackStopsOnce()
    {
        auto* page = openPage();
        QTRY_VERIFY(page->isReady());
        QTRY_VERIFY(!f_->engines.engines().empty());
        QPointer<WatchOfflinePlayerPage> watched = page;
        QVERIFY(nav_->maybePop());
        QTRY_VERIFY(!watched);
        QTRY_COMPARE(f_->engines.last().disposeCount, 1);
        // One stop: the page's pause and the one of disposePlayers, nothing from a second stop.
        QCOMPARE(f_->engines.last().count(QStringLiteral("pause")), 2);
    }

    void leavingBeforeTheDubIsBuiltNeverOpensTheFile()
    {
        auto* page = openPage();
        QPointer<WatchOfflinePlayerPage> watched = page;
        QVERIFY(!page->isReady());
        QVERIFY(nav_->maybePop());
        QTRY_VERIFY(!watched);
        testsupport::drainPostedEvents();
        for (const auto& engine : f_->engines.engines())
            QVERIFY(engine->lastSource.isEmpty());
    }

    void theTitleButtonReplacesThePageWithTheTitle()
    {
        // No id on the folder: the metadata's id is used.
        auto* page = openPage();
        QTRY_VERIFY(page->isReady());
        KitButton* action = page->playerBody()->actionButton();
        QVERIFY(action && action->isVisible());
        QCOMPARE(action->toolTip(), QStringLiteral("Открыть страницу аниме"));
        QTest::mouseClick(action, Qt::LeftButton);
        QTRY_COMPARE(*nav_->currentRouteName(), QStringLiteral("/anime/12"));
        QCOMPARE(nav_->depth(), 2); // replaced, not pushed
        QTRY_COMPARE(f_->engines.last().disposeCount, 1);
    }

    void withoutAnAnimeIdThereIsNoTitleButton()
    {
        DownloadedEpisodeMetadata m = meta(102, 2);
        m.animeId = 0;
        args_.episode->metadata = m;
        QVERIFY(!WatchOfflinePlayerPage::animeIdOf(args_));
        auto* page = openPage();
        QTRY_VERIFY(page->isReady());
        QVERIFY(!page->playerBody()->actionButton() || !page->playerBody()->actionButton()->isVisible());
    }
};

QTEST_MAIN(TestOfflinePlayerPage)
#include "tst_offline_player_page.moc"
