// velmora-test: web xvfb timeout=400 libs=velmora_runner_linux
// The title page with the real player parts in the runner's real main window, the Kodik web player
// a real web page served on loopback: the page scrolled down by the wheel, the embedded player's
// own full-screen button (the window goes full screen, the full-window player covers the page)
// and the way back out (the same button, or Esc) leave the description where the user left it,
// and the next wheel turn moves it from there.
//
// The web engine keeps its own certificate store, so the player's pages are plain HTTP: the web
// player's scheme is the test-only "http". Test host names reach loopback through the engine's
// host-resolver rule.
#include <QHttpServer>
#include <QHttpServerResponse>
#include <QScreen>
#include <QWindow>
#include <QtTest>

#include "anime_description_page/providers/dubs_provider.h"
#include "anime_description_page/providers/player/video_player_provider.h"
#include "anime_description_page/screens/anime_description_page.h"
#include "anime_description_page/widgets/components/web_player/web_player_body.h"
#include "anime_description_page/widgets/player/player_screen_registration.h"
#include "components/smooth_scroll/scroll_controller.h"
#include "components/smooth_scroll/scroll_position.h"
#include "core/window_geometry.h"
#include "linux/linux_main_window.h"
#include "qt/qt_dispatcher.h"
#include "support/fake_engine.h"
#include "support/task_runner.h"
#include "utils/build_settings.h"
#include "utils/desktop/desktop_fullscreen_service.h"
#include "utils/engine_binding.h"
#include "title_page_fixture.h"
#include "runner/runner_window.h"

// The platform's entry for input events (its header is not installed here; the function is
// exported by QtGui). Events it takes are delivered spontaneously, as a real wheel's are.
class QWindowSystemInterface {
public:
    static bool handleWheelEvent(QWindow* window, const QPointF& local, const QPointF& global, QPoint pixelDelta,
                                 QPoint angleDelta, Qt::KeyboardModifiers mods, Qt::ScrollPhase phase,
                                 Qt::MouseEventSource source);
};

using namespace title_page_test;

namespace tst_title_page_web_player_detail {

// The engine resolves every *.test host to loopback; set before the application starts the engine.
const bool g_hostRules = [] {
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    flags += " --host-resolver-rules=\"MAP *.test 127.0.0.1\"";
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
    return true;
}();

// The wrapper page: the embedded player is one button over the whole page that asks for the
// page's full screen, and leaves it when pressed again.
class FakePlayerSite {
public:
    FakePlayerSite()
    {
        server_.route("/player/kodik.html", [] {
            return QHttpServerResponse(
                "text/html",
                QByteArray("<!doctype html><html><body style='margin:0;background:#222'>"
                           "<button id='fs' style='position:fixed;left:0;top:0;width:100%;height:100%'>fs</button>"
                           "<script>document.getElementById('fs').onclick = function () {"
                           "  if (document.fullscreenElement) document.exitFullscreen();"
                           "  else document.documentElement.requestFullscreen();"
                           "};</script></body></html>"));
        });
        port = server_.listen(QHostAddress::LocalHost);
    }
    quint16 port = 0;

private:
    QHttpServer server_;
};

// One Kodik studio whose episodes play in the web player.
QByteArray studioJson()
{
    return QJsonDocument(QJsonArray{QJsonObject{{QStringLiteral("id"), 101},
                                                {QStringLiteral("kodikId"), QStringLiteral("101")},
                                                {QStringLiteral("episodesCount"), 2},
                                                {QStringLiteral("containsSpecials"), false},
                                                {QStringLiteral("studioName"), QStringLiteral("Студия")},
                                                {QStringLiteral("isSubtitles"), false},
                                                {QStringLiteral("isInternal"), false},
                                                {QStringLiteral("containsOVA"), false},
                                                {QStringLiteral("popularity"), 10}}})
        .toJson(QJsonDocument::Compact);
}

QByteArray episodesJson()
{
    QJsonArray list;
    for (int n = 1; n <= 2; ++n)
        list.append(QJsonObject{{QStringLiteral("id"), 3000 + n},
                                {QStringLiteral("animeId"), 5},
                                {QStringLiteral("sd"), QJsonValue()},
                                {QStringLiteral("hd"), QStringLiteral("//player.kodik.test/seria/%1?x=1").arg(n)},
                                {QStringLiteral("fhd"), QJsonValue()},
                                {QStringLiteral("studioId"), 101},
                                {QStringLiteral("name"), QStringLiteral("Серия %1").arg(n)},
                                {QStringLiteral("number"), n},
                                {QStringLiteral("isMovie"), false},
                                {QStringLiteral("isSpecial"), false},
                                {QStringLiteral("preview"), QJsonValue()},
                                {QStringLiteral("status"), QJsonValue()}});
    return QJsonDocument(QJsonObject{{QStringLiteral("ip"), QStringLiteral("198.51.100.7")}, {QStringLiteral("episodes"), list}})
        .toJson(QJsonDocument::Compact);
}

} // namespace tst_title_page_web_player_detail

using namespace tst_title_page_web_player_detail;

class TestTitlePageWebPlayer : public QObject {
    Q_OBJECT

    std::unique_ptr<FakePlayerSite> site_;
    std::unique_ptr<Fixture> fx_;
    // The web player plays in the page; the state's video engine is never opened.
    std::unique_ptr<testsupport::FakeEngineFactory> engines_;
    std::unique_ptr<embedder::InProcessMessengerPair> pair_;
    std::unique_ptr<runner::LinuxMainWindow> window_;
    BuildSettings saved_;
    QPointer<QWidget> page_;

    // A wheel turn of `angleY` at `at` in the window, through the window system's entry.
    void wheel(QPoint at, int angleY)
    {
        QWindowSystemInterface::handleWheelEvent(window_->windowHandle(), QPointF(at), QPointF(window_->mapToGlobal(at)),
                                                 QPoint(), QPoint(0, angleY), Qt::NoModifier, Qt::NoScrollPhase,
                                                 Qt::MouseEventNotSynthesized);
    }

    // The surface of the page's web view that takes the pointer and the keys.
    static QWidget* webSurface(QWidget* page)
    {
        QWidget* view = page->findChild<QWidget*>(QStringLiteral("webPlayerView"));
        if (!view || !view->isVisible())
            return nullptr;
        return view->focusProxy() ? view->focusProxy() : view;
    }

private slots:
    void initTestCase()
    {
        saved_ = BuildSettings::instance();
        site_ = std::make_unique<FakePlayerSite>();
        QVERIFY(site_->port != 0);
        pair_ = std::make_unique<embedder::InProcessMessengerPair>(embedder::qtEventLoopDispatcher());
        QString error;
        window_ = demo_test::createRunnerWindow(*pair_, &error);
        QVERIFY2(window_, qPrintable(error));
        EngineBinding::setMessengerForTests(&window_->viewController()->messenger());
        DesktopFullscreenService::ensureInitialized();
    }
    void cleanupTestCase()
    {
        window_.reset();
        EngineBinding::setMessengerForTests(nullptr);
        pair_.reset();
        BuildSettings::instance() = saved_;
    }
    void init()
    {
        DesktopFullscreenService::resetForTests();
        fx_ = std::make_unique<Fixture>();
        engines_ = std::make_unique<testsupport::FakeEngineFactory>();
        // The real player parts: the player state, the inline section and the full-window one.
        TitlePageHosts::instance().videoPlayer = TitlePageHosts::standIns().videoPlayer;
        registerPlayerScreen();
        QVERIFY(QCoro::waitFor(SharedPrefs::instance().setWebPlayerByDefault(true)));
        BuildSettings& s = BuildSettings::instance();
        s.webPlayerScheme = QStringLiteral("http");
        s.webHost = QStringLiteral("velmora.test:%1").arg(site_->port);
        s.kodikPlayerSite = QStringLiteral("https://kodik.test");
        fx_->answer(QStringLiteral("GetDescription"),
                    description(5, {{QStringLiteral("description"), QString(QStringLiteral("Длинный текст. ")).repeated(400)},
                                    {QStringLiteral("kodikStudios"), QJsonDocument::fromJson(studioJson()).array()}}));
        fx_->answer(QStringLiteral("Similar"), "[]");
        fx_->answer(QStringLiteral("Episode"), episodesJson());
    }
    void cleanup()
    {
        // The view controller lets its root go later; the page goes before the holders it uses.
        window_->viewController()->setRootWidget(nullptr);
        QVERIFY(testsupport::waitUntil([&] { return page_.isNull(); }));
        fx_.reset();
        engines_.reset();
    }

    void fullScreenFromThePageKeepsTheDescriptionsPlace_data()
    {
        QTest::addColumn<bool>("leaveByEsc");
        QTest::newRow("left by the page's button") << false;
        QTest::newRow("left by Esc") << true;
    }
    void fullScreenFromThePageKeepsTheDescriptionsPlace()
    {
        QFETCH(bool, leaveByEsc);
        auto* page = new AnimeDescriptionPage(AnimeDescriptionPage::Inputs{5, {}, {}, {}, {}});
        page_ = page;
        window_->viewController()->setRootWidget(page);
        QVERIFY(testsupport::waitUntil([&] { return window_->isVisible(); }, 10000));
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
        const QSize normal = window_->size();
        QVERIFY(testsupport::waitUntil([&] { return page->content() == AnimeDescriptionPage::Content::loaded; }));
        VideoPlayerProvider* player = page->player()->engineState();
        QVERIFY(player);
        QVERIFY(testsupport::waitUntil([&] {
            return page->dubs()->playerType == PlayerType::externalKodik && page->dubs()->currentEpisode;
        }));
        QVERIFY(testsupport::waitUntil([&] { return webSurface(page) && !player->isWebPlayerLoading(); }, 90000));

        SmoothAutoScrollController* scroll = page->scrollController();
        const auto settled = [&] {
            return testsupport::waitUntil([&] {
                ScrollPosition* p = scroll->position();
                return p && p->activity() == ScrollActivity::Idle && !p->outOfRange();
            });
        };
        QVERIFY(testsupport::waitUntil([&] { return scroll->position() && scroll->position()->maxScrollExtent() > 400; }));
        // Beside the sections, in the column's own margin: no row there takes the wheel for itself.
        const QPoint margin(150, window_->height() / 2);
        for (int turn = 0; turn < 2; ++turn) {
            const double from = scroll->offset();
            wheel(margin, -120);
            QVERIFY(testsupport::waitUntil([&] { return scroll->offset() > from + 1; }));
            QVERIFY(settled());
        }
        const double before = scroll->offset();
        QVERIFY(before > 100);

        // The embedded player's full-screen button, still in sight.
        QWidget* surface = webSurface(page);
        QVERIFY(surface);
        const QRect inSight = QRect(surface->mapTo(window_.get(), QPoint(0, 0)), surface->size()).intersected(window_->rect());
        QVERIFY(!inSight.isEmpty());
        QTest::mouseClick(surface, Qt::LeftButton, {}, surface->mapFrom(window_.get(), inSight.center()));
        QVERIFY(testsupport::waitUntil([&] { return player->isWebFullscreenActive(); }));
        const QRect monitor = window_->screen()->geometry();
        QVERIFY(testsupport::waitUntil([&] { return window_->geometry() == monitor && page->size() == monitor.size(); }));
        QWidget* cover = page->findChild<QWidget*>(QStringLiteral("fullWindowPlayer"));
        QVERIFY(cover && cover->isVisible());
        QVERIFY(settled());

        // The page moved into the full-window form (the inline player shows the preview).
        QVERIFY(testsupport::waitUntil([&] {
            surface = webSurface(page);
            return surface && cover->isAncestorOf(surface);
        }));
        // Out again.
        if (leaveByEsc) {
            QTest::keyClick(window_->windowHandle(), Qt::Key_Escape);
        } else {
            QTest::mouseClick(surface, Qt::LeftButton, {}, surface->rect().center());
        }
        QVERIFY(testsupport::waitUntil([&] { return !player->isWebFullscreenActive() && !player->isWebFullscreenReturning(); }));
        QVERIFY(testsupport::waitUntil([&] { return window_->size() == normal && page->size() == normal; }));
        QVERIFY(settled());
        QVERIFY2(testsupport::waitUntil([&] { return qAbs(scroll->offset() - before) < 1; }),
                 qPrintable(QStringLiteral("%1 after, %2 before").arg(scroll->offset()).arg(before)));

        // The page is the user's again: a wheel turn up moves it from there.
        wheel(margin, 120);
        QVERIFY(testsupport::waitUntil([&] { return scroll->offset() < before - 1; }));
        QVERIFY(settled());
    }
};

QTEST_MAIN(TestTitlePageWebPlayer)
#include "tst_title_page_web_player.moc"
