// The web player coordinator: the wrapper page URL, a load held until the web view exists, the
// seek after a load, commands posted to the page's own origin, and page messages applied to the
// player state (numbers checked before anything changes).
#include <QSignalSpy>
#include <QtTest>
#include <cmath>
#include <limits>

#include "anime_description_page/providers/player/video_player_progress_coordinator.h"
#include "anime_description_page/providers/player/video_player_web_coordinator.h"
#include "anime_description_page/providers/player/web_player_view_controller.h"
#include "player_fixture.h"
#include "support/task_runner.h"
#include "utils/build_settings.h"
#include "utils/clock.h"

using namespace std::chrono_literals;
using playback_test::FixtureOptions;
using playback_test::PlayerFixture;
using Ms = std::chrono::milliseconds;

namespace tst_web_player_detail {
// Records what the player state asks of the web view.
class RecordingWebView final : public WebPlayerViewController {
public:
    QList<QUrl> loads;
    QStringList scripts;
    int reloads = 0;
    // QCoro tasks start at once and this one never waits, so the URL is in the list as soon as
    // load() returns; tests can check it without running the event loop.
    QCoro::Task<void> load(QUrl url) override
    {
        loads << url;
        co_return;
    }
    QCoro::Task<void> runScript(QString script) override
    {
        scripts << script;
        co_return;
    }
    QCoro::Task<void> reload() override
    {
        ++reloads;
        co_return;
    }
};

QVariantMap message(const QString& key, const QVariant& value = QVariant())
{
    QVariantMap m{{QStringLiteral("key"), key}};
    // An invalid QVariant leaves the "value" key out altogether instead of storing an empty one;
    // the "duration absent" row depends on it.
    if (value.isValid())
        m.insert(QStringLiteral("value"), value);
    return m;
}
} // namespace tst_web_player_detail
using namespace tst_web_player_detail;

// The tests drive the player state from two sides: commands it sends to view_ through
// webViewController, and page messages handed to handleWebPlayerMessage(). No real page takes
// part. A test that needs the web view attaches it itself, so the player starts without one.
class TestWebPlayer : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<ScopedManualClock> clock_;
    std::unique_ptr<PlayerFixture> f_;
    std::unique_ptr<RecordingWebView> view_;

    VideoPlayerProvider& player(const QString& link = QStringLiteral("//kodik.example/seria/1/abc/720p"))
    {
        f_->addEpisode(1, std::nullopt, link);
        return f_->makePlayer();
    }

private slots:
    void init()
    {
        clock_ = std::make_unique<ScopedManualClock>();
        f_ = std::make_unique<PlayerFixture>(FixtureOptions{true, PlayerType::externalKodik, AnimeDubProviderType::kodik});
        BuildSettings::instance().webHost = QStringLiteral("web.example");
        view_ = std::make_unique<RecordingWebView>();
    }
    void cleanup()
    {
        f_.reset();
        clock_.reset();
    }

    void theWrapperUrlCarriesTheLinkOverHttps_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("src");
        QTest::newRow("protocol-relative") << "//kodik.example/seria/1/abc/720p"
                                           << "https://kodik.example/seria/1/abc/720p?translations=false";
        QTest::newRow("plain http upgraded") << "http://kodik.example/s/1" << "https://kodik.example/s/1?translations=false";
        QTest::newRow("no scheme") << "kodik.example/s/1" << "https://kodik.example/s/1?translations=false";
        // Only the value of translations changes: its place among the parameters and the escaped
        // %2B in b stay as they are.
        QTest::newRow("translations replaced in place") << "https://kodik.example/s/1?a=1&translations=true&b=x%2By"
                                                        << "https://kodik.example/s/1?a=1&translations=false&b=x%2By";
        // Without a link the result is just the scheme and the parameter, not an empty URL.
        QTest::newRow("no link") << "" << "https://?translations=false";
    }
    void theWrapperUrlCarriesTheLinkOverHttps()
    {
        QFETCH(QString, link);
        QFETCH(QString, src);
        AnimeEpisode e;
        if (!link.isEmpty())
            e.hd = link;
        const QString url = VideoPlayerWebCoordinator::buildWrapperUrlForEpisode(e);
        QVERIFY2(url.startsWith(QLatin1String("https://web.example/player/kodik.html?src=")), qPrintable(url));
        const QString encoded = url.section(QStringLiteral("?src="), 1);
        // A bare & would end the src parameter early, and the rest of the link's parameters would
        // become the wrapper page's own.
        QVERIFY(!encoded.contains(QLatin1Char('&')) && !encoded.contains(QLatin1Char('/')));
        // Decoding once has to restore the link. The %2B in the link must therefore have been
        // escaped again as %252B; otherwise it would come back as a plus sign.
        QCOMPARE(QUrl::fromPercentEncoding(encoded.toUtf8()), src);
    }

    void aLoadBeforeTheWebViewIsHeldAndReplaced()
    {
        auto& p = player();
        QVERIFY(testsupport::run(p.initializeController(std::nullopt, 30s)));
        // The first load is being held because there is no web view. A different link makes the
        // two loads distinguishable: seria/1 before, seria/2 now.
        f_->dubs->currentEpisode->hd = QStringLiteral("//kodik.example/seria/2/def/720p");
        QVERIFY(testsupport::run(p.loadExternalKodik(40s)));
        const auto pending = p.consumePendingWrapperUrl();
        QVERIFY(pending);
        QVERIFY(pending->contains(QLatin1String("seria%2F2")));
        QVERIFY(!p.consumePendingWrapperUrl());
        QVERIFY(p.isWebPlayerLoading());
        // A web episode leaves the scripted engine alone, while the progress watcher runs although
        // no page has been opened yet.
        QCOMPARE(f_->engine().count("initialize"), 0);
        QVERIFY(p.progress().isProgressWatcherRunning());
    }

    void aLoadWithAStartPositionSeeksAfter100Ms()
    {
        auto& p = player();
        // The player gets only a bare pointer and view_ stays the owner, so the test takes the
        // pointer away again before it ends.
        p.webViewController = view_.get();
        auto load = testsupport::start([](VideoPlayerProvider* player) -> QCoro::Task<bool> {
            co_await player->loadExternalKodik(Ms(95'900));
            co_return true;
        }(&p));
        // The page load goes out at once, but the task stays suspended until the seek delay has
        // passed; no seek may be posted before that.
        QCOMPARE(view_->loads.size(), 1);
        QVERIFY(view_->scripts.isEmpty());
        clock_->clock().advance(VideoPlayerWebCoordinator::kSeekDelayMs);
        QVERIFY(testsupport::waitUntil([&] { return load->has_value(); }));
        // The start position of 95 900 ms becomes 95 here: the fraction of a second is dropped.
        QCOMPARE(view_->scripts,
                 QStringList{"window.postMessage({ type: 'seek', seconds: 95 }, window.location.origin);"});
        QVERIFY(!p.consumePendingWrapperUrl());
        p.webViewController = nullptr;
    }

    void commandsGoOnlyToThePagesOwnOrigin()
    {
        auto& p = player();
        // Without a web view the command is dropped, not queued: after the view is attached, the
        // list holds just the second pause.
        p.pause();
        QVERIFY(view_->scripts.isEmpty());
        p.webViewController = view_.get();
        p.pause();
        // With window.location.origin as the target, the browser delivers the message only if the
        // window still has the page's own origin.
        QCOMPARE(view_->scripts, QStringList{
            R"(window.postMessage({"__VELMORA_CMD__":true,"cmd":{"method":"pause"}}, window.location.origin);)"});
        p.disposeController();
        QCOMPARE(view_->reloads, 1);
        p.webViewController = nullptr;
    }

    void pageNumbersAreCheckedBeforeAnythingChanges_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("accepted");
        // A value of -1 in this column or the next means that the player keeps what the test set
        // beforehand, 5 s or 600 s.
        QTest::addColumn<qint64>("positionMs");
        QTest::addColumn<qint64>("durationMs");
        QTest::newRow("time, integer") << "kodik_player_time_update" << QVariant(12) << true << qint64(12'000) << qint64(-1);
        // The two numbers are treated differently: a time is cut to whole seconds (12.7 gives 12
        // 000 ms), while a duration keeps its milliseconds (1420.5 gives 1 420 500 ms).
        QTest::newRow("time, fraction dropped") << "kodik_player_time_update" << QVariant(12.7) << true << qint64(12'000) << qint64(-1);
        QTest::newRow("duration with ms") << "kodik_player_duration_update" << QVariant(1420.5) << true << qint64(-1) << qint64(1'420'500);
        QTest::newRow("duration, integer") << "kodik_player_duration_update" << QVariant(1420) << true << qint64(-1) << qint64(1'420'000);
        QTest::newRow("duration absent") << "kodik_player_duration_update" << QVariant() << true << qint64(-1) << qint64(-1);
        // QVariant could convert both "12" and true to a number, so the type itself has to be
        // checked, not whether a conversion works.
        QTest::newRow("time as text") << "kodik_player_time_update" << QVariant("12") << false << qint64(-1) << qint64(-1);
        QTest::newRow("time as boolean") << "kodik_player_time_update" << QVariant(true) << false << qint64(-1) << qint64(-1);
        QTest::newRow("time NaN") << "kodik_player_time_update" << QVariant(std::nan("")) << false << qint64(-1) << qint64(-1);
        QTest::newRow("time negative") << "kodik_player_time_update" << QVariant(-1) << false << qint64(-1) << qint64(-1);
        // One second over the limit of 24 h, which is 86 400 s.
        QTest::newRow("duration over 24 h") << "kodik_player_duration_update" << QVariant(86'401.0) << false << qint64(-1) << qint64(-1);
        QTest::newRow("duration infinite") << "kodik_player_duration_update"
                                           << QVariant(std::numeric_limits<double>::infinity()) << false << qint64(-1) << qint64(-1);
        QTest::newRow("loading flag not boolean") << "playerLoading" << QVariant("no") << false << qint64(-1) << qint64(-1);
        // An unknown key is answered with true and changes nothing; false is the answer to a
        // malformed message.
        QTest::newRow("unknown key") << "ad_shown" << QVariant(1) << true << qint64(-1) << qint64(-1);
    }
    void pageNumbersAreCheckedBeforeAnythingChanges()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        QFETCH(bool, accepted);
        QFETCH(qint64, positionMs);
        QFETCH(qint64, durationMs);
        auto& p = player();
        p.webPlayerPosition = 5s;
        p.webPlayerDuration = 600s;
        QSignalSpy changed(&p, &ChangeNotifier::changed);
        QCOMPARE(p.handleWebPlayerMessage(message(key, value)), accepted);
        QCOMPARE(p.webPlayerPosition, std::optional(positionMs >= 0 ? Ms(positionMs) : Ms(5s)));
        QCOMPARE(p.webPlayerDuration, std::optional(durationMs >= 0 ? Ms(durationMs) : Ms(600s)));
        // There is no notification even for accepted numbers: position and duration change
        // silently, and the loading state is not touched.
        QCOMPARE(changed.count(), 0);
        QVERIFY(p.isWebPlayerLoading());
    }

    void pageEventsDrivePlayingAndLoading()
    {
        auto& p = player();
        QSignalSpy changed(&p, &ChangeNotifier::changed);
        f_->ui->togglePlayerSettings(true);
        QVERIFY(p.handleWebPlayerMessage(message("kodik_player_play")));
        QVERIFY(p.isPlaying);
        QVERIFY(!p.isWebPlayerLoading());
        QCOMPARE(changed.count(), 2);
        QVERIFY(!f_->ui->showPlayerSettings);

        QVERIFY(p.handleWebPlayerMessage(message("kodik_player_pause")));
        QVERIFY(!p.isPlaying);
        QVERIFY(p.handleWebPlayerMessage(message("playerLoading", true)));
        QVERIFY(p.isWebPlayerLoading());
        QVERIFY(p.handleWebPlayerMessage(message("player-rendered")));
        QVERIFY(!p.isWebPlayerLoading());
        QVERIFY(p.handleWebPlayerMessage(message("kodik_player_video_started")));
        QVERIFY(p.hasStarted());
        QVERIFY(p.handleWebPlayerMessage(QVariantMap{{"value", 3}})); // no key: ignored
        // A key that is present but not text is an error, unlike a missing key.
        QVERIFY(!p.handleWebPlayerMessage(QVariantMap{{"key", 3}}));
    }

    void theEndOfAWebEpisodeSavesItsProgress()
    {
        auto& p = player();
        f_->backend->setAnswer(QStringLiteral("Episode"), testsupport::FakeAnswer::json(QByteArray("{}")));
        QVERIFY(p.handleWebPlayerMessage(message("kodik_player_video_started")));
        // Duration and position arrive as separate messages and have to be known before the end
        // message, whose save is built from them. 1430 of 1440 s is over 99 %, so the episode is
        // reported as finished.
        QVERIFY(p.handleWebPlayerMessage(message("kodik_player_duration_update", 1440.0)));
        QVERIFY(p.handleWebPlayerMessage(message("kodik_player_time_update", 1430)));
        QVERIFY(p.handleWebPlayerMessage(message("kodik_player_video_ended")));
        QVERIFY(testsupport::waitUntil([&] { return f_->backend->count(QStringLiteral("Episode")) == 1; }));
        QCOMPARE(f_->backend->requests(QStringLiteral("Episode")).first().body,
                 QByteArray(R"({"episodeId":1,"userId":"77","hasFinished":true,"stopped":1430,"length":1440})"));
    }
};

QTEST_MAIN(TestWebPlayer)
#include "tst_web_player.moc"
