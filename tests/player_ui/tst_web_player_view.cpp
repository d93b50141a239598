// velmora-test: xvfb web timeout=400
// The in-app web player in a real web view against pages served on loopback: a wrapper page that
// embeds a player frame on an allowed host and a forger frame on a foreign one. Messages from the
// player change the state, forged ones do not; the seek message and the command envelope reach the
// page; moving the view between bodies keeps the one page (one load); a clicked outside link opens
// once in the system browser while a pop-up without a gesture opens nowhere; a load failure shows
// the retry control, which loads again. The allow-list as a table.
//
// The web engine keeps its own certificate store, so these pages are plain HTTP: the web player's
// scheme is the test-only "http", which the allow-list reads too. Test host names reach loopback
// through the engine's host-resolver rule.
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QTcpServer>
#include <QUrlQuery>
#include <QtTest>
#include <unistd.h>

#include "anime_description_page/services/title_page_services.h"
#include "anime_description_page/widgets/components/web_player/web_player_allow_list.h"
#include "anime_description_page/widgets/components/web_player/web_player_body.h"
#include "anime_description_page/widgets/components/web_player/web_player_settings_button.h"
#include "navigation/global_navigator.h"
#include "playback/player_fixture.h"
#include "support/recording_window_runner.h"
#include "support/screenshot_checks.h"
#include "support/task_runner.h"
#include "utils/engine_binding.h"
#include "support/test_env.h"
#include "utils/build_settings.h"
#include "web/web_engine_loader.h"

using playback_test::PlayerFixture;
using Ms = std::chrono::milliseconds;

namespace tst_web_player_view_detail {

// The engine resolves every *.test host to loopback; set before the application starts the engine.
const bool g_hostRules = [] {
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    flags += " --host-resolver-rules=\"MAP *.test 127.0.0.1\"";
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
    return true;
}();

class RecordingBrowser : public TitlePageServices {
public:
    QStringList opened;
    void openExternal(const QString& url) override { opened << url; }
};

// The wrapper page, its player frame, a forger frame and a recorder of what the page received.
class FakePlayerSite {
public:
    FakePlayerSite()
    {
        server_.route("/player/kodik.html", [this](const QHttpServerRequest&) {
            ++wrapperLoads;
            return QHttpServerResponse("text/html", wrapper().toUtf8());
        });
        server_.route("/frame", [] {
            return QHttpServerResponse(
                "text/html",
                QByteArray("<script>setTimeout(function () {"
                           "parent.postMessage({key: 'kodik_player_time_update', value: 65}, '*');"
                           "parent.postMessage({key: 'kodik_player_duration_update', value: 1420.5}, '*');"
                           "}, 150);</script>"));
        });
        server_.route("/forger", [] {
            return QHttpServerResponse(
                "text/html", QByteArray("<script>setTimeout(function () {"
                                        "parent.postMessage({key: 'kodik_player_time_update', value: 999}, '*');"
                                        "parent.postMessage({key: 'kodik_player_play'}, '*');"
                                        "}, 150);</script>"));
        });
        server_.route("/record", [this](const QHttpServerRequest& r) {
            received << QUrlQuery(r.url()).queryItemValue(QStringLiteral("m"), QUrl::FullyDecoded);
            return QHttpServerResponse(QHttpServerResponder::StatusCode::NoContent);
        });
        server_.route("/away", [this] {
            ++awayLoads;
            return QHttpServerResponse("text/html", QByteArray("<p>away</p>"));
        });
        port = server_.listen(QHostAddress::LocalHost);
    }

    QString base(const QString& host) const { return QStringLiteral("http://%1:%2").arg(host).arg(port); }

    QString wrapper() const
    {
        return QStringLiteral(
                   "<!doctype html><html><body style='margin:0;background:#222'>"
                   "<a id='out' href='%1/away' style='position:absolute;left:0;top:0;width:160px;height:80px;"
                   "display:block;background:#c33'>out</a>"
                   "<iframe src='%2/frame' style='position:absolute;left:200px;top:0;width:60px;height:60px'></iframe>"
                   "<iframe src='%3/forger' style='position:absolute;left:300px;top:0;width:60px;height:60px'></iframe>"
                   "<button id='fs' style='position:absolute;left:0;top:100px;width:160px;height:80px'>fs</button>"
                   "<div class='main-box'><div class='share_button'>share</div></div>"
                   "<script>"
                   "window.addEventListener('message', function (e) {"
                   "  if (e.data && (e.data.type === 'seek' || e.data.__VELMORA_CMD__))"
                   "    fetch('/record?m=' + encodeURIComponent(JSON.stringify(e.data)));"
                   "});"
                   "document.getElementById('fs').onclick = function () {"
                   "  if (document.fullscreenElement) document.exitFullscreen();"
                   "  else document.documentElement.requestFullscreen();"
                   "};"
                   "window.open('%1/popup');"
                   "setTimeout(function () { window.postMessage({key: 'player-rendered'}, '*'); }, 200);"
                   "</script></body></html>")
            .arg(base(QStringLiteral("outside.test")), base(QStringLiteral("player.kodik.test")),
                 base(QStringLiteral("evil.test")));
    }

    int wrapperLoads = 0;
    int awayLoads = 0;
    QStringList received;
    quint16 port = 0;

private:
    QHttpServer server_;
};

// A web-player episode on a page of its own: the page's holders, a window and the body in it.
struct WebPlayerPage {
    WebPlayerPage(qint64 episodeId, QSize windowSize, QRect bodyRect = QRect())
        : fx(playback_test::FixtureOptions{true, PlayerType::externalKodik})
    {
        fx.addEpisode(episodeId, std::nullopt, QStringLiteral("//player.kodik.test/seria/%1?x=1").arg(episodeId));
        player = &fx.makePlayer();
        holders.dubs = fx.dubs.get();
        holders.player = player;
        holders.ui = fx.ui.get();
        window.resize(windowSize);
        body = new WebPlayerBody(holders, &window);
        body->setGeometry(bodyRect.isNull() ? QRect(QPoint(0, 0), windowSize) : bodyRect);
        window.show();
    }

    PlayerFixture fx;
    VideoPlayerProvider* player = nullptr;
    PlayerPageHolders holders;
    QWidget window; // after the holders: the body goes before the player state
    WebPlayerBody* body = nullptr;
};

} // namespace tst_web_player_view_detail

using namespace tst_web_player_view_detail;

class TestWebPlayerView : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<FakePlayerSite> site_;
    std::unique_ptr<embedder::InProcessMessengerPair> pair_;
    std::unique_ptr<testsupport::RecordingWindowRunner> runner_;
    RecordingBrowser browser_;
    BuildSettings saved_;

    // A round trip through the page: proves the wrapper document is still the one shown.
    bool ping(WebPlayerSession* session, const QString& tag)
    {
        spawn(session->runScript(QStringLiteral("fetch('/record?m=%1');").arg(tag)));
        return testsupport::waitUntil([&] { return site_->received.contains(tag); });
    }

    void useSite()
    {
        BuildSettings& s = BuildSettings::instance();
        s.webPlayerScheme = QStringLiteral("http");
        s.webHost = QStringLiteral("velmora.test:%1").arg(site_->port);
        s.makerWebHost = QStringLiteral("maker.test");
        s.kodikPlayerSite = QStringLiteral("https://kodik.test");
        s.kodikPlayerHosts = QStringLiteral("kodik-mirror.test;");
        s.kodikHost = QStringLiteral("kodik-api.test");
    }

private slots:
    void initTestCase()
    {
        saved_ = BuildSettings::instance();
        site_ = std::make_unique<FakePlayerSite>();
        QVERIFY(site_->port != 0);
        TitlePageServices::setInstance(&browser_);
        pair_ = std::make_unique<embedder::InProcessMessengerPair>(embedder::qtEventLoopDispatcher());
        EngineBinding::setMessengerForTests(&pair_->appEnd());
        runner_ = std::make_unique<testsupport::RecordingWindowRunner>(pair_->runnerEnd());
        DesktopFullscreenService::ensureInitialized();
    }
    void cleanupTestCase()
    {
        EngineBinding::setMessengerForTests(nullptr);
        TitlePageServices::setInstance(nullptr);
        BuildSettings::instance() = saved_;
    }
    void init()
    {
        DesktopFullscreenService::resetForTests();
        useSite();
        browser_.opened.clear();
    }

    // First, before anything starts the engine: the super-user's process without the engine's
    // sandbox switch gets no engine (the engine would end the process); the page shows its failed
    // state with the retry control, and the program goes on.
    void withoutItsSandboxAsRootThePageShowsItsFailedState()
    {
        if (::geteuid() != 0)
            QSKIP("needs the super-user's process");
        const QByteArray disable = qgetenv("QTWEBENGINE_DISABLE_SANDBOX");
        const QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
        qunsetenv("QTWEBENGINE_DISABLE_SANDBOX");
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
        {
            WebPlayerPage page(501, {800, 450});
            QVERIFY(testsupport::waitUntil([&] { return page.body->showsRetry(); }, 10000));
            QVERIFY(!page.body->showsLoading());
            QVERIFY(!WebEngineLoader::isLoaded());
        }
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", disable);
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
        WebEngineLoader::resetForTests();
    }

    void allowList_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("the product's web host") << "http://velmora.test/x" << true;
        QTest::newRow("its subdomain") << "http://www.velmora.test/" << true;
        QTest::newRow("the maker's host") << "http://maker.test/" << true;
        QTest::newRow("a Kodik player subdomain") << "http://player.kodik.test/seria" << true;
        QTest::newRow("a listed mirror") << "http://a.kodik-mirror.test/" << true;
        QTest::newRow("the Kodik API host") << "http://kodik-api.test/search" << true;
        QTest::newRow("about:blank") << "about:blank" << true;
        QTest::newRow("a plain suffix is not a subdomain") << "http://evilkodik.test/" << false;
        QTest::newRow("a kodik. prefix is not enough") << "http://kodik.evil.test/" << false;
        QTest::newRow("a lookalike ending") << "http://velmora.test.evil.test/" << false;
        QTest::newRow("another scheme") << "ftp://velmora.test/" << false;
        QTest::newRow("upper case host") << "http://PLAYER.KODIK.TEST/" << true;
        QTest::newRow("a foreign host") << "http://outside.test/" << false;
    }
    void allowList()
    {
        QFETCH(QString, url);
        QFETCH(bool, allowed);
        QCOMPARE(WebPlayerAllowList::isAllowed(QUrl(url)), allowed);
    }

    void httpsOnlyInTheApplication()
    {
        BuildSettings::instance().webPlayerScheme = QStringLiteral("https");
        QVERIFY(WebPlayerAllowList::isAllowed(QUrl(QStringLiteral("https://player.kodik.test/"))));
        QVERIFY(!WebPlayerAllowList::isAllowed(QUrl(QStringLiteral("http://player.kodik.test/"))));
    }

    void pageMessagesLoadsLinksAndPopups()
    {
        WebPlayerPage page(501, {1280, 720});
        VideoPlayerProvider& player = *page.player;
        const PlayerPageHolders& holders = page.holders;
        QWidget& window = page.window;
        WebPlayerBody* inlineBody = page.body;
        WebPlayerSession* session = inlineBody->session();
        QVERIFY(session && session->viewWidget());
        QCOMPARE(player.webViewController, static_cast<WebPlayerViewController*>(session));

        // The player frame's messages change the state; the forger's are dropped.
        QVERIFY(testsupport::waitUntil([&] { return player.webPlayerDuration.has_value(); }, 90000));
        QVERIFY(testsupport::waitUntil([&] { return session->droppedMessages() >= 2; }, 10000));
        QCOMPARE(player.webPlayerPosition, std::optional<Ms>(Ms(65'000)));
        QCOMPARE(player.webPlayerDuration, std::optional<Ms>(Ms(1'420'500)));
        QVERIFY(!player.isPlaying);
        // The page's own "player-rendered" ends the loading dots; the share button was removed.
        QVERIFY(testsupport::waitUntil([&] { return !player.isWebPlayerLoading(); }));
        // The share button goes once the page has loaded (asked again while the page still loads).
        bool shareGone = false;
        for (int attempt = 0; attempt < 20 && !shareGone; ++attempt) {
            const QString tag = QStringLiteral("share-%1-").arg(attempt);
            spawn(session->runScript(QStringLiteral("fetch('/record?m=%1' + (document.querySelector('div.share_button')"
                                                    " ? 'left' : 'gone'));")
                                         .arg(tag)));
            QVERIFY(testsupport::waitUntil([&] {
                return site_->received.contains(tag + QStringLiteral("left")) || site_->received.contains(tag + QStringLiteral("gone"));
            }));
            shareGone = site_->received.contains(tag + QStringLiteral("gone"));
        }
        QVERIFY(shareGone);
        // A pop-up without a gesture opens nowhere.
        QVERIFY(browser_.opened.isEmpty());

        // The seek message and the command envelope reach the page.
        spawn(player.loadExternalKodik(Ms(95'400)));
        QVERIFY(testsupport::waitUntil([&] {
            return std::any_of(site_->received.begin(), site_->received.end(),
                               [](const QString& m) { return m.contains(QStringLiteral("\"seconds\":95")); });
        }, 60000));
        player.kodikPause();
        QVERIFY(testsupport::waitUntil([&] {
            return site_->received.contains(QStringLiteral("{\"__VELMORA_CMD__\":true,\"cmd\":{\"method\":\"pause\"}}"));
        }));
        const int loads = site_->wrapperLoads;
        QCOMPARE(loads, 2); // the first page and the reload with a start position

        // Moving to the full-window body keeps the one page.
        auto* fullBody = new WebPlayerBody(holders, &window);
        fullBody->setGeometry(0, 0, 1280, 720);
        fullBody->show();
        delete inlineBody;
        QCOMPARE(fullBody->session(), session);
        QCOMPARE(session->viewWidget()->parentWidget()->parentWidget(), fullBody);
        QVERIFY(ping(session, QStringLiteral("moved")));
        QCOMPARE(site_->wrapperLoads, loads);

        // A clicked outside link opens once in the system browser; the view stays on its page.
        QWidget* surface = session->viewWidget()->focusProxy() ? session->viewWidget()->focusProxy() : session->viewWidget();
        const QPoint link = surface->mapFrom(session->viewWidget(), QPoint(20, 20));
        QTest::mouseClick(surface, Qt::LeftButton, {}, link);
        QVERIFY(testsupport::waitUntil([&] { return browser_.opened.size() == 1; }));
        QCOMPARE(browser_.opened.first(), site_->base(QStringLiteral("outside.test")) + QStringLiteral("/away"));
        QVERIFY(ping(session, QStringLiteral("still-here")));
        QCOMPARE(site_->awayLoads, 0);
        QCOMPARE(browser_.opened.size(), 1);
        delete fullBody;
    }

    void pageFullScreenMovesToTheFullWindowForm()
    {
        WebPlayerPage page(504, {1280, 720});
        VideoPlayerProvider& player = *page.player;
        WebPlayerSession* session = page.body->session();
        QVERIFY(testsupport::waitUntil([&] { return !player.isWebPlayerLoading(); }, 90000));
        const int loads = site_->wrapperLoads;
        runner_->calls.clear();

        // The embedded player's own full-screen button: the window goes player full screen, the
        // side bar hides and the page moves to the full-window form, without a reload.
        QWidget* surface = session->viewWidget()->focusProxy() ? session->viewWidget()->focusProxy() : session->viewWidget();
        QTest::mouseClick(surface, Qt::LeftButton, {}, surface->mapFrom(session->viewWidget(), QPoint(20, 120)));
        QVERIFY(testsupport::waitUntil([&] { return player.isWebFullscreenActive(); }));
        QVERIFY(player.isFullscreen());
        QVERIFY(!GlobalNavigator::instance().showSideNavBar());
        QVERIFY(runner_->calls.contains(QStringLiteral("setFullscreen enabled=true")));

        // Leaving from the app (F or Esc in the full-window form): the page leaves its full screen,
        // the side bar comes back, and "returning" holds until the frame after.
        spawn(WebPlayerBody::toggleDesktopFullscreen(&player));
        QVERIFY(testsupport::waitUntil([&] { return player.isWebFullscreenReturning(); }));
        QVERIFY(testsupport::waitUntil([&] { return !player.isWebFullscreenActive(); }));
        QVERIFY(testsupport::waitUntil([&] { return !player.isWebFullscreenReturning(); }));
        QVERIFY(!player.isFullscreen());
        QVERIFY(GlobalNavigator::instance().showSideNavBar());
        QVERIFY(!session->pageFullScreen());
        QVERIFY(runner_->calls.contains(QStringLiteral("setFullscreen enabled=false")));
        QVERIFY(ping(session, QStringLiteral("after-full-screen")));
        QCOMPARE(site_->wrapperLoads, loads);
    }

    void screenshots_data() { screenshots::addThemeAndSizeRows(); }
    void screenshots()
    {
        QFETCH(int, themeId);
        QFETCH(QSize, size);
        const QString suffix = screenshots::applyRowTheme(themeId, size);
        const QSize area(size.width(), size.width() * 9 / 16);
        WebPlayerPage page(505, size, QRect(QPoint(0, (size.height() - area.height()) / 2), area));
        WebPlayerBody* body = page.body;
        QWidget& window = page.window;
        auto& fx = page.fx;
        QCoreApplication::processEvents();
        // Loading: the dots in the middle, the settings button at the top right.
        QVERIFY(body->showsLoading());
        QString why;
        QVERIFY2(screenshots::laidOut(&window, {body->settingsButton()}, &why), qPrintable(why));
        QVERIFY(body->geometry().contains(screenshots::inWindow(body->settingsButton())));
        screenshots::save(window.grab().toImage(), QStringLiteral("web_player_loading_") + suffix);

        // The settings open: the header and the source list inside the player, over the dim layer.
        fx.ui->togglePlayerSettings(true);
        QCoreApplication::processEvents();
        QVERIFY(body->showsDimLayer());
        QVERIFY(body->settingsButton()->isOpen());
        QVERIFY2(screenshots::laidOut(&window, {body->settingsButton()}, &why), qPrintable(why));
        QVERIFY(body->geometry().contains(screenshots::inWindow(body->settingsButton())));
        screenshots::save(window.grab().toImage(), QStringLiteral("web_player_settings_") + suffix);
    }

    void loadFailureShowsRetry()
    {
        BuildSettings::instance().webHost = QStringLiteral("velmora.test:1"); // nothing listens there
        WebPlayerPage page(502, {800, 450});
        VideoPlayerProvider& player = *page.player;
        WebPlayerBody* body = page.body;
        QVERIFY(testsupport::waitUntil([&] { return body->showsRetry(); }, 30000));
        QVERIFY(!body->showsLoading());
        QVERIFY(!player.isWebPlayerLoading());

        // The retry control loads the wrapper page again, now from the server that answers.
        BuildSettings::instance().webHost = QStringLiteral("velmora.test:%1").arg(site_->port);
        const int before = site_->wrapperLoads;
        spawn(player.loadExternalKodik());
        QVERIFY(testsupport::waitUntil([&] { return site_->wrapperLoads > before; }, 30000));
        QVERIFY(testsupport::waitUntil([&] { return !body->showsRetry(); }));
        // The page's load ends before the page goes: the load waits for that (or its time limit).
        QVERIFY(testsupport::waitUntil([&] { return !player.isWebPlayerLoading(); }, 30000));
    }

    // A load still waiting for its page when the page goes ends with it: nothing of it stays
    // suspended (its callers go on).
    void aLoadWaitingWhenThePageGoesEnds()
    {
        QTcpServer silent; // takes the connection and never answers: the load never ends by itself
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        auto page = std::make_unique<WebPlayerPage>(504, QSize(800, 450));
        WebPlayerSession* session = page->body->session();
        QVERIFY(session);
        const QUrl url(QStringLiteral("http://velmora.test:%1/player/kodik.html").arg(silent.serverPort()));
        auto done = testsupport::start([](WebPlayerSession* s, QUrl u) -> QCoro::Task<bool> {
            co_await s->load(u);
            co_return true;
        }(session, url));
        QVERIFY(testsupport::waitUntil([&] { return silent.hasPendingConnections(); }, 10000));
        QTest::qWait(200);
        QVERIFY(!done->has_value());
        page.reset();
        QVERIFY(testsupport::waitUntil([&] { return done->has_value(); }, 2000));
    }

    void settingsOpenDimsThePage()
    {
        WebPlayerPage page(503, {1280, 720});
        WebPlayerBody* body = page.body;
        auto& fx = page.fx;
        QVERIFY(!body->showsDimLayer());
        fx.ui->togglePlayerSettings(true);
        QVERIFY(body->showsDimLayer());
        QTest::mouseClick(body->dimLayer(), Qt::LeftButton, {}, QPoint(640, 600));
        QVERIFY(!fx.ui->showPlayerSettings);
        QVERIFY(!body->showsDimLayer());
    }
};

QTEST_MAIN(TestWebPlayerView)
#include "tst_web_player_view.moc"
