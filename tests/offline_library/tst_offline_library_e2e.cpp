// velmora-test: xvfb timeout=300 lock=mpv
// The offline library end to end, in a real window with the app's routes and holders, over the fake
// backend and a loopback CDN serving an AES-128 HLS stream: the library shows a title with one
// downloaded episode; the user opens its folder, chooses "Докачать аниме" in the folder menu, picks
// two episodes in the download dialog and starts them; the real download engine fetches them into
// the download folder of the private home; the real scanner finds them and the folder page lists
// them; a click on one opens "/offlinePlayer", which plays the downloaded job in the libmpv engine
// to its first frame; leaving the page saves the local progress and syncs it to the backend.
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <clocale>

#include "anime_description_page/providers/player/engine/media_kit_video_player_engine.h"
#include "anime_description_page/providers/player/engine/mpv_binding.h"
#include "anime_description_page/providers/player/video_player_provider.h"
#include "anime_description_page/widgets/player/mobile_player_body.h"
#include "components/app_back_button.h"
#include "components/buttons/app_button.h"
#include "components/buttons/kit_icon_button.h"
#include "components/item_list_card.h"
#include "components/popup_item.h"
#include "components/snack_bar.h"
#include "downloads/components/watch_offline_tile.h"
#include "downloads/logic/download_storage_service.h"
#include "downloads/models/download_settings.h"
#include "downloads/models/download_stores.h"
#include "downloads/models/offline_library_values.h"
#include "downloads/offline_library_registration.h"
#include "downloads/providers/download_provider.h"
#include "downloads/providers/watch_offline_provider.h"
#include "downloads/screens/watch_offline_folder_page.h"
#include "downloads/screens/watch_offline_page.h"
#include "downloads/screens/watch_offline_player_page.h"
#include "downloads/widgets/download_dialog.h"
#include "downloads/widgets/download_dialog_views.h"
#include "navigation/app_navigator.h"
#include "navigation/global_navigator.h"
#include "navigation/nav_route.h"
#include "navigation/routes.h"
#include "provider_container.h"
#include "support/event_drain.h"
#include "support/fake_backend.h"
#include "support/fake_cdn.h"
#include "support/fake_secure_store.h"
#include "support/stream_generator.h"
#include "support/test_ca.h"
#include "support/test_env.h"
#include "utils/account/user.h"
#include "utils/clock.h"
#include "utils/connectivity_provider.h"
#include "utils/crash_reporter.h"
#include "utils/secure_storage.h"
#include "utils/shared_prefs.h"

namespace tst_offline_library_e2e_detail {

constexpr qint64 kAnimeId = 12;
constexpr qint64 kStudioId = 3;
const QString kAnime = QStringLiteral("Провожающая в последний путь Фрирен");
const QString kDub = QStringLiteral("Студия");
// Generous: the sanitizer suite runs this under load.
constexpr int kLongMs = 120000;

QByteArray descriptionJson()
{
    QJsonObject studio{{"id", kStudioId},          {"kodikId", "internalAnilibria"}, {"episodesCount", 3},
                       {"containsSpecials", false}, {"studioName", kDub},             {"isSubtitles", false},
                       {"isInternal", true},        {"containsOVA", false},           {"popularity", 10}};
    QJsonObject anime{{"animeId", kAnimeId},  {"name", kAnime},          {"russianName", kAnime},
                      {"kind", QJsonObject{{"kindId", 1}}},               {"rating", 7},
                      {"episodes", 3},        {"currentEpisodes", 3},    {"memberCount", 1},
                      {"animeVostId", 0},     {"commentsCount", 0},      {"anilibriId", 0},
                      {"isLibriaFullHd", false}, {"isLicensed", false},  {"isFavorite", false},
                      {"kodikStudios", QJsonArray{studio}}};
    return QJsonDocument(anime).toJson(QJsonDocument::Compact);
}

// The studio's three episodes (ids 2001…2003), each an AES-128 HLS stream on the CDN.
QByteArray episodesJson(const testsupport::FakeCdn& cdn)
{
    QJsonArray list;
    for (int n = 1; n <= 3; ++n)
        list.append(QJsonObject{{"id", 2000 + n},
                                {"animeId", kAnimeId},
                                {"sd", QJsonValue()},
                                {"hd", cdn.url(QStringLiteral("/e%1/index.m3u8").arg(n)).toString()},
                                {"fhd", QJsonValue()},
                                {"studioId", kStudioId},
                                {"name", QStringLiteral("Серия %1").arg(n)},
                                {"number", n},
                                {"isMovie", false},
                                {"isSpecial", false},
                                {"preview", QJsonValue()},
                                {"status", QJsonValue()}});
    return QJsonDocument(QJsonObject{{"ip", "198.51.100.7"}, {"episodes", list}}).toJson(QJsonDocument::Compact);
}

// Real time that the test can move forward at once ("half a minute later"); timers keep real time.
class JumpClock final : public Clock {
public:
    QDateTime now() const override { return real_.now().addMSecs(offsetMs_); }
    qint64 monotonicMs() const override { return real_.monotonicMs() + offsetMs_; }
    ClockTimerHandle schedule(qint64 ms, QObject* context, std::function<void()> fn) override
    {
        return real_.schedule(ms, context, std::move(fn));
    }
    void jump(qint64 ms) { offsetMs_ += ms; }

private:
    SystemClock real_;
    qint64 offsetMs_ = 0;
};

// Clicks the middle of a widget with the mouse.
void click(QWidget* w, std::optional<QPoint> at = std::nullopt)
{
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, at.value_or(w->rect().center()));
}

} // namespace tst_offline_library_e2e_detail
using namespace tst_offline_library_e2e_detail;

class TestOfflineLibraryE2e : public QObject {
    Q_OBJECT

    JumpClock clock_;
    std::unique_ptr<testsupport::FakeBackend> backend_;
    std::unique_ptr<testsupport::FakeCdn> cdn_;
    std::unique_ptr<testsupport::TempDir> prefsDir_;
    std::unique_ptr<testsupport::FakeSecureStore> secure_;
    std::unique_ptr<Routes> routes_;
    std::unique_ptr<QWidget> window_;
    AppNavigator* nav_ = nullptr;

    QWidget* topPage() const
    {
        auto* route = qobject_cast<PageRoute*>(nav_->topRoute());
        return route ? route->content() : nullptr;
    }
    template <typename T>
    T* top() const
    {
        return qobject_cast<T*>(topPage());
    }

    QList<fakeserver::RecordedRequest> progressPosts() const
    {
        QList<fakeserver::RecordedRequest> out;
        for (const auto& r : backend_->requests(QStringLiteral("Episode")))
            if (r.verb == "POST")
                out.append(r);
        return out;
    }

    // Episode 1 of the title, downloaded earlier: a file in the download folder with its stored
    // name and metadata.
    static void seedFirstEpisode()
    {
        const QString root = *DownloadStorageService::downloadRoot();
        const QString name = QStringLiteral("seed [1] Студия.mp4");
        QVERIFY(QFile::copy(testsupport::generatedStreams().mp4, root + QLatin1Char('/') + name));
        DownloadedEpisodeMetadata m;
        m.fileName = name;
        m.animeId = kAnimeId;
        m.animeName = kAnime;
        m.episodeId = 2001;
        m.episodeNumber = 1;
        m.episodeName = QStringLiteral("Серия 1");
        m.studioId = kStudioId;
        m.studioName = kDub;
        m.studioKodikId = QStringLiteral("internalAnilibria");
        m.dubName = kDub;
        m.downloadedAt = QDateTime::currentDateTimeUtc();
        DownloadMetadataStore store;
        store.addDownloadedEpisode(name);
        store.saveMetadata(m);
    }

private slots:
    void initTestCase()
    {
        testsupport::trustTestCa();
        testsupport::generatedStreams();
        testsupport::downloadStreams();
        MediaKitVideoPlayerEngine::setExtraMpvOptions({{"ao", "null"}, {"hwdec", "no"}});
        AppNavigator::setTransitionDuration(0);
        SnackBarMessenger::setAnimationDuration(0);
        registerOfflineLibraryScreens();
    }

    void init()
    {
        CrashReporter::resetForTests();
        Clock::setInstance(&clock_);
        DownloadSettings::instance() = DownloadSettings::defaults();
        MediaKitVideoPlayerEngine::installFactoryCreator();
        backend_ = std::make_unique<testsupport::FakeBackend>();
        testsupport::pointApiAt(*backend_);
        cdn_ = std::make_unique<testsupport::FakeCdn>();
        const QString variant = testsupport::downloadStreams().master + QStringLiteral("/v720");
        for (int n = 1; n <= 3; ++n)
            cdn_->serveFolder(QStringLiteral("/e%1").arg(n), variant);
        backend_->setAnswer(QStringLiteral("GetDescription"), testsupport::FakeAnswer::json(descriptionJson()));
        const QByteArray episodes = episodesJson(*cdn_);
        backend_->setHandler(QStringLiteral("Episode"), [episodes](const fakeserver::RecordedRequest& r) {
            if (r.verb == "POST")
                return testsupport::FakeAnswer::json(QByteArray("{}"));
            return testsupport::FakeAnswer::json(episodes);
        });

        prefsDir_ = std::make_unique<testsupport::TempDir>();
        secure_ = std::make_unique<testsupport::FakeSecureStore>();
        SecureStorage::setInstance(secure_->storage());
        SharedPrefs::setInstance(std::make_unique<SharedPrefs>(SecureStorage::instance(), prefsDir_->path()));
        QCoro::waitFor(SharedPrefs::instance().init());
        User u;
        u.userId = 77;
        u.name = QStringLiteral("Тест");
        u.token = QStringLiteral("access");
        u.refreshToken = QStringLiteral("refresh");
        u.tokenCreated = QDateTime::currentDateTimeUtc();
        QCoro::waitFor(SharedPrefs::instance().setAuthUser(u));
        resetProvidersForTests();

        GlobalNavigator::instance().resetForTests();
        routes_ = std::make_unique<Routes>(SharedPrefs::instance());
        window_ = std::make_unique<QWidget>();
        window_->resize(1280, 720);
        nav_ = new AppNavigator(QStringLiteral("root"), window_.get());
        nav_->setGeometry(window_->rect());
        nav_->setRouteFactory(routes_->factory());
        GlobalNavigator::instance().setNavigator(nav_);
        GlobalNavigator::instance().setMessenger(new SnackBarMessenger(window_.get()));
        nav_->pushNamed(QStringLiteral("/"));
        window_->show();
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    }

    void cleanup()
    {
        GlobalNavigator::instance().resetForTests();
        window_.reset();
        testsupport::drainPostedEvents();
        // The holders finish their writes before the store goes.
        testsupport::waitUntil([] { return !providers().watchOfflineRiverpod()->isSyncingProgress(); });
        disposeProviders();
        testsupport::drainPostedEvents();
        routes_.reset();
        SharedPrefs::setInstance(nullptr);
        cdn_.reset();
        backend_.reset();
        prefsDir_.reset();
        secure_.reset();
        Clock::setInstance(nullptr);
    }

    void continuingATitleDownloadsPlaysAndSyncsAnEpisode()
    {
        seedFirstEpisode();
        if (QTest::currentTestFailed())
            return;
        ConnectivityProvider* net = providers().connectivityRiverpod();
        QVERIFY(testsupport::waitUntil([&] { return net->isConnected() && net->isServerReachable(); }, kLongMs));

        // The library: the title's folder with its one episode.
        nav_->pushNamed(QStringLiteral("/downloads"));
        WatchOfflineFolderTile* folderTile = nullptr;
        QVERIFY(testsupport::waitUntil([&] {
            auto* page = top<WatchOfflinePage>();
            if (!page || page->view() != WatchOfflinePage::View::list)
                return false;
            for (auto* t : page->findChildren<WatchOfflineFolderTile*>())
                if (t->isVisible() && t->titleText() == kAnime)
                    folderTile = t;
            return folderTile != nullptr;
        }, kLongMs));
        click(folderTile->card());

        // Its folder page, then "Докачать аниме" from the folder menu.
        WatchOfflineFolderPage* folderPage = nullptr;
        QVERIFY(testsupport::waitUntil([&] {
            folderPage = top<WatchOfflineFolderPage>();
            return folderPage && folderPage->view() == WatchOfflineFolderPage::View::list && folderPage->rows().size() == 1;
        }, kLongMs));
        click(folderPage->menuButton());
        QMenu* menu = nullptr;
        QVERIFY(testsupport::waitUntil([&] {
            menu = folderPage->findChild<QMenu*>(QStringLiteral("folderMenu"));
            return menu && menu->isVisible();
        }));
        QAction* more = nullptr;
        for (QAction* a : menu->actions())
            if (a->text() == QStringLiteral("Докачать аниме"))
                more = a;
        QVERIFY(more && more->isEnabled());
        const QPoint at = menu->actionGeometry(more).center();
        QWidget* row = menu->childAt(at);
        QWidget* target = row ? row : menu;
        QTest::mouseMove(target, target->mapFrom(menu, at));
        click(target, target->mapFrom(menu, at));

        // The download dialog on the title's studio: episodes 2 and 3 picked and started.
        DownloadDialog* dialog = nullptr;
        QVERIFY(testsupport::waitUntil([&] {
            dialog = window_->findChild<DownloadDialog*>();
            return dialog && dialog->isVisible() && dialog->selection()->row(2);
        }, kLongMs));
        QCOMPARE(backend_->count(QStringLiteral("GetDescription")), 1);
        DownloadEpisodeSelection* picker = dialog->selection();
        for (int i = 0; i < 3; ++i) {
            DownloadEpisodeRow* episodeRow = picker->row(i);
            if (episodeRow->title() == QStringLiteral("Серия 2") || episodeRow->title() == QStringLiteral("Серия 3"))
                click(episodeRow->checkBox());
        }
        DownloadProvider* downloads = providers().downloadRiverpod();
        QCOMPARE(downloads->selectedCount(), 2);
        QVERIFY(picker->downloadButton()->hasOnPressed());
        click(picker->downloadButton(), picker->downloadButton()->buttonRect().center().toPoint());
        QVERIFY(testsupport::waitUntil([&] { return dialog->showsQueue(); }, kLongMs));

        // The engine finishes both; the dialog returns to the picker by itself, whose folder
        // button leads to the folder page.
        QVERIFY(testsupport::waitUntil([&] { return !dialog->showsQueue() && picker->folderButton()->isVisible(); }, kLongMs));
        QVERIFY(cdn_->count(QStringLiteral("/e2/key.bin")) > 0); // the encrypted variant, key included
        QCOMPARE(cdn_->count(QStringLiteral("/e1/index.m3u8")), 0);
        // The dialog was opened from this folder's page: the button closes it and leaves that page
        // on top, without a second copy of it.
        const QPointer<WatchOfflineFolderPage> firstFolderPage = folderPage;
        click(picker->folderButton());

        // The library found both jobs on disk: the folder page lists three playable episodes.
        WatchOfflineProvider* library = providers().watchOfflineRiverpod();
        int second = -1;
        QVERIFY(testsupport::waitUntil([&] {
            folderPage = top<WatchOfflineFolderPage>();
            if (!folderPage || folderPage != firstFolderPage || library->isScanning() || folderPage->view() != WatchOfflineFolderPage::View::list)
                return false;
            const auto rows = folderPage->rows();
            int playable = 0;
            for (int i = 0; i < rows.size(); ++i) {
                if (!rows[i].download && rows[i].episode && OfflineLibrary::isPlayable(*rows[i].episode)) {
                    ++playable;
                    if (rows[i].number() == 2)
                        second = i;
                }
            }
            return rows.size() == 3 && playable == 3 && second >= 0 && folderPage->tileAt(second);
        }, kLongMs));
        QCOMPARE(window_->findChildren<WatchOfflineFolderPage*>().size(), 1);
        const AnimeFolderPtr folder = library->findAnimeFolder(kAnime, kDub);
        QVERIFY(folder);
        QCOMPARE(folder->episodes.size(), 3);

        // A click on episode 2 plays its job in the libmpv engine up to its first frame.
        WatchOfflineTile* tile = folderPage->tileAt(second);
        click(tile->card(), QPoint(60, tile->card()->height() / 2));
        WatchOfflinePlayerPage* playerPage = nullptr;
        QVERIFY(testsupport::waitUntil([&] {
            playerPage = top<WatchOfflinePlayerPage>();
            return playerPage && playerPage->isReady() && playerPage->playerProvider()
                   && playerPage->playerProvider()->isInitialized();
        }, kLongMs));
        QCOMPARE(*nav_->currentRouteName(), QStringLiteral("/offlinePlayer"));
        QVERIFY(playerPage->dubsProvider()->currentLocalEpisodePath().value_or(QString()).startsWith(*DownloadStorageService::downloadRoot()));
        QVERIFY(dynamic_cast<MediaKitVideoPlayerEngine*>(&playerPage->playerProvider()->engine()));
        // Read afresh on every look: the engine may recreate its mpv player (a clip this short
        // counts as a suspicious HLS duration and is reopened once).
        const QPointer<WatchOfflinePlayerPage> shown = playerPage;
        auto framesRendered = [&]() -> quint64 {
            auto* engine = shown ? dynamic_cast<MediaKitVideoPlayerEngine*>(&shown->playerProvider()->engine()) : nullptr;
            MpvVideoController* controller = engine ? engine->videoController() : nullptr;
            return controller ? controller->framesRendered() : 0;
        };
        QVERIFY(testsupport::waitUntil([&] { return framesRendered() > 0; }, kLongMs));
        // The episode plays by itself.
        QVERIFY(testsupport::waitUntil([&] {
            return shown && shown->playerProvider()->currentPosition() >= std::chrono::seconds(1);
        }, kLongMs));
        QVERIFY(shown);
        QVERIFY(progressPosts().isEmpty());

        // Half a minute later (the library's own sync after its last load fetched the studio's
        // statuses just now, and those are fetched at most every 30 s), leaving saves the local
        // progress and sends it to the backend.
        clock_.jump(31'000);
        click(shown->playerBody()->backButton());
        QVERIFY(testsupport::waitUntil([&] { return !progressPosts().isEmpty(); }, kLongMs));
        const QJsonObject sent = QJsonDocument::fromJson(progressPosts().first().body).object();
        QCOMPARE(sent.value("episodeId").toInteger(), 2002);
        QCOMPARE(sent.value("userId").toVariant().toString(), QStringLiteral("77"));
        QVERIFY(sent.value("stopped").toInteger() >= 1);
        QVERIFY(sent.value("length").toInteger() >= 2);
        // The sent values are no longer pending.
        QVERIFY(testsupport::waitUntil([&] {
            const AnimeFolderPtr f = library->findAnimeFolder(kAnime, kDub);
            for (const auto& e : f ? f->episodes : QList<DownloadedEpisodePtr>{})
                if (e->metadata && e->metadata->episodeId == 2002)
                    return e->metadata->localStopped.value_or(0) >= 1 && !e->metadata->pendingProgressSync;
            return false;
        }, kLongMs));
    }
};

int main(int argc, char** argv)
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    TestOfflineLibraryE2e t;
    return QTest::qExec(&t, argc, argv);
}
#include "tst_offline_library_e2e.moc"
