// The texture engine over a scripted platform player and the manual clock: one player created at a
// time, the trusted position through jump-backs and pending seeks, which error texts are network
// failures, recovery that resumes a second early and retries every 2 s until a new open or a reset,
// a local file reopened from disk, and the factory building the engine only for a registered
// platform.
#include <QtTest>
#include <deque>

#include "anime_description_page/providers/player/engine/player_engine_factory.h"
#include "anime_description_page/providers/player/engine/texture_video_player_engine.h"
#include "support/task_runner.h"
#include "support/test_env.h"
#include "utils/clock.h"

using namespace std::chrono_literals;
using Ms = std::chrono::milliseconds;

namespace tst_texture_engine_detail {

// A player without a platform: each command is appended to calls as text, in the order it arrives.
// Only play and pause change the value. seekTo leaves v.position alone, so a test decides through
// report when, or whether, the position follows a seek.
class ScriptedPlayer final : public PlatformVideoPlayer {
public:
    // Logs first, then waits on the gate if there is one, and only then fails or returns. An open
    // that is still held or has failed therefore shows "initialize" in calls as well.
    QCoro::Task<void> initialize() override
    {
        calls << QStringLiteral("initialize");
        if (gate) {
            auto opened = gate->future();
            // The open stays suspended here until the test completes its own copy of the gate, so
            // copies of a Completer must share one state.
            co_await std::move(opened);
        }
        if (!failInit.isEmpty())
            throw std::runtime_error(failInit.toStdString());
    }
    QCoro::Task<void> play() override
    {
        calls << QStringLiteral("play");
        v.isPlaying = true;
        co_return;
    }
    QCoro::Task<void> pause() override
    {
        calls << QStringLiteral("pause");
        v.isPlaying = false;
        co_return;
    }
    QCoro::Task<void> seekTo(Duration p) override
    {
        // The count is in milliseconds: a seek to 29 s is logged as "seekTo 29000", the text the
        // recovery test looks for.
        calls << QStringLiteral("seekTo %1").arg(p.count());
        co_return;
    }
    QCoro::Task<void> setPlaybackSpeed(double s) override
    {
        calls << QStringLiteral("speed %1").arg(s);
        co_return;
    }
    QCoro::Task<void> setVolume(double x) override
    {
        calls << QStringLiteral("volume %1").arg(x);
        co_return;
    }
    // Disposal is only logged. Platform::made still holds the object, so the calls of a replaced
    // player stay readable.
    QCoro::Task<void> dispose() override
    {
        calls << QStringLiteral("dispose");
        co_return;
    }
    PlatformVideoValue value() const override { return v; }
    // Holds one listener; setting another replaces it.
    void setListener(std::function<void()> l) override { listener = std::move(l); }
    QWidget* buildView(QWidget* parent) override { return new QWidget(parent); }

    // Sets the value as the platform would and tells the listener.
    void report(Ms position, QString error = {})
    {
        // The value is complete before the listener runs, because the listener reads it back
        // through value(). Leaving out the error clears the one reported before, while isPlaying
        // and duration keep their values.
        v.position = position;
        v.errorDescription = std::move(error);
        if (listener)
            listener();
    }

    PlatformVideoValue v;
    std::function<void()> listener;
    // Empty means the open does not wait.
    std::optional<Completer<void>> gate;
    // Thrown as a runtime_error with this text; an empty text lets the open succeed.
    QString failInit;
    QStringList calls;
    QString source;
    bool isLocalFile = false;
};

// Makes the scripted players and keeps all of them in order of creation, so the size of made
// counts the attempts to open, failed ones included. The creator it hands out points back here,
// which means the Platform must outlive the engine using it.
struct Platform {
    std::vector<std::shared_ptr<ScriptedPlayer>> made;
    std::deque<QString> initFailures; // for the next players, in order ("" = opens)
    // Holds back the next player only; the creator moves on to ungated players afterwards.
    std::optional<Completer<void>> nextGate;

    PlatformVideoPlayerCreator creator()
    {
        // Captures this as a plain pointer and ignores the map of strings. The script is applied
        // while the player is being built, before the engine can call initialize on it.
        return [this](const QString& source, bool local, const QHash<QString, QString>&) {
            auto p = std::make_shared<ScriptedPlayer>();
            p->source = source;
            p->isLocalFile = local;
            // Every player has its 24-minute length from the start, even before it is opened.
            p->v.duration = 24min;
            // One entry is used up per player. With two entries queued the next two players fail
            // and the third opens, since an empty queue leaves failInit empty.
            if (!initFailures.empty()) {
                p->failInit = initFailures.front();
                initFailures.pop_front();
            }
            if (nextGate) {
                p->gate = nextGate;
                nextGate.reset();
            }
            // Recorded before the engine gets the player, so a test can see an attempt whose open
            // has not finished yet.
            made.push_back(p);
            return std::shared_ptr<PlatformVideoPlayer>(p);
        };
    }
};

} // namespace tst_texture_engine_detail
using namespace tst_texture_engine_detail;

// Each test gets its own clock, platform and engine. Time passes for the engine only when a test
// advances the clock, which lets the 2 s and 3 s limits be checked to the millisecond.
class TstTextureEngine : public QObject {
    Q_OBJECT

    std::unique_ptr<ScopedManualClock> clock_;
    std::unique_ptr<Platform> platform_;
    std::unique_ptr<TextureVideoPlayerEngine> engine_;

    // Runs an open to its end. The local flag picks both the option and a matching source, a path
    // on disk or a web address, so the two cannot disagree.
    bool open(bool autoPlay = true, Ms start = 0ms, bool local = false)
    {
        PlayerEngineOpenOptions o;
        o.isLocalFile = local;
        return testsupport::run(engine_->initialize(autoPlay, start, local ? QStringLiteral("/downloads/e1.mp4")
                                                                          : QStringLiteral("https://cdn.example/e1.m3u8"),
                                                    o));
    }
    // The newest player, which is a different object after each recovery attempt. At least one
    // must have been made, because back() on an empty vector is undefined.
    ScriptedPlayer& player() { return *platform_->made.back(); }

private slots:
    void init()
    {
        // The manual clock is in place before the engine exists, so nothing the engine schedules
        // lands on the real one.
        clock_ = std::make_unique<ScopedManualClock>();
        platform_ = std::make_unique<Platform>();
        engine_ = std::make_unique<TextureVideoPlayerEngine>(platform_->creator());
    }
    void cleanup()
    {
        // The engine goes first because its creator points into the platform; the clock goes last.
        engine_.reset();
        platform_.reset();
        clock_.reset();
    }

    void networkFailures_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("network");
        QTest::newRow("HTTP 503") << "ExoPlaybackException: HTTP 503 Service Unavailable" << true;
        QTest::newRow("upper case http") << "Http Error 504" << true;
        // The status matters and not just the wording: 429 counts as a network failure, 404 in the
        // same sentence does not.
        QTest::newRow("response code 429") << "Response code: 429" << true;
        QTest::newRow("response code 404") << "Response code: 404" << false;
        QTest::newRow("source error") << "Source Error" << true;
        QTest::newRow("decoder") << "MediaCodec decoder failed" << false;
    }
    void networkFailures()
    {
        QFETCH(QString, text);
        QFETCH(bool, network);
        QCOMPARE(TextureVideoPlayerEngine::isNetworkFailure(text), network);
    }

    void aSecondOpenWaitsForTheFirstAndOpensNothing()
    {
        platform_->nextGate.emplace();
        // This copy is taken before the open because the creator clears nextGate once it has used
        // it.
        Completer<void> gate = *platform_->nextGate;
        bool first = false, second = false;
        // Engine and flag are passed as parameters, which are copied into the coroutine frame.
        // Captures would live in the temporary lambda, which is gone before a suspended coroutine
        // resumes.
        spawn([](TextureVideoPlayerEngine* e, bool* done) -> QCoro::Task<void> {
            co_await e->initialize(true, 0ms, QStringLiteral("https://a/1.m3u8"), {});
            *done = true;
        }(engine_.get(), &first));
        spawn([](TextureVideoPlayerEngine* e, bool* done) -> QCoro::Task<void> {
            co_await e->initialize(true, 0ms, QStringLiteral("https://a/2.m3u8"), {});
            *done = true;
        }(engine_.get(), &second));
        // Both opens have been started, yet just the first has made a player; the second is
        // waiting for it.
        QCOMPARE(platform_->made.size(), size_t(1));
        QVERIFY(!first && !second);
        gate.complete();
        QVERIFY(testsupport::waitUntil([&] { return first && second; }));
        // The second open has ended as well, without a player of its own, so the first source
        // stays.
        QCOMPARE(platform_->made.size(), size_t(1));
        QCOMPARE(player().source, QStringLiteral("https://a/1.m3u8"));
        QVERIFY(engine_->initialized.value() && engine_->textureReady.value());
    }

    void theTrustedPositionSurvivesJumpsBackAndPendingSeeks()
    {
        QVERIFY(open());
        player().report(40s);
        QCOMPARE(engine_->position.value(), 40s);
        clock_->clock().advance(3000);
        player().report(100ms); // a jump back to the start while playing
        // The reported 0.1 s is taken for a glitch and the last trusted 40 s stays.
        QCOMPARE(engine_->position.value(), 40s);

        QVERIFY(testsupport::run(engine_->seekTo(90s)));
        // Still far from the 90 s target, so the target is shown instead of the report.
        player().report(10s);
        QCOMPARE(engine_->position.value(), 90s);
        // 700 ms short of the target is near enough to end the seek, but this report does not move
        // the shown position yet. The next one, 89.4 s, is taken although it is lower than 90 s.
        player().report(89'300ms); // reached
        QCOMPARE(engine_->position.value(), 90s);
        QVERIFY(!engine_->pendingSeekTarget());
        player().report(89'400ms);
        QCOMPARE(engine_->position.value(), 89'400ms);

        QVERIFY(testsupport::run(engine_->seekTo(120s)));
        player().report(10s);
        QCOMPARE(engine_->position.value(), 120s);
        // One millisecond past 3 s. The pending target is dropped when the next report comes in,
        // even though 11 s is nowhere near 120 s.
        clock_->clock().advance(3001); // given up
        player().report(11s);
        QVERIFY(!engine_->pendingSeekTarget());

        QVERIFY(testsupport::run(engine_->seekTo(0ms)));
        player().report(800ms);
        QVERIFY(!engine_->pendingSeekTarget());
    }

    void aNetworkErrorRecoversASecondEarlyAndRetriesEveryTwoSeconds()
    {
        QVERIFY(open());
        // Set on the first player so that the one opened by the recovery can be checked for the
        // same speed.
        QVERIFY(testsupport::run(engine_->setRate(1.5)));
        player().report(30s);
        QStringList errors;
        engine_->setPlaybackErrorHandler([&](const PlayerEnginePlaybackError& e) { errors << e.message; });
        // Players two and three fail and the fourth opens, which makes three attempts after the
        // original open.
        platform_->initFailures = {QStringLiteral("HTTP 503"), QStringLiteral("HTTP 503")};
        player().report(30s, QStringLiteral("Source error"));
        QVERIFY(engine_->isRecovering());
        QCOMPARE(errors.size(), 1);
        QVERIFY(!engine_->playing.value());
        QCOMPARE(engine_->position.value(), 30s);

        // The first attempt goes through the clock with no delay, so it takes an advance of zero
        // to run it.
        clock_->clock().advance(0);
        QVERIFY(testsupport::waitUntil([&] { return platform_->made.size() == 2; }));
        // 1999 ms must bring no new player and one more millisecond must bring the third: the
        // retry comes at exactly 2000 ms.
        clock_->clock().advance(1999);
        QCOMPARE(platform_->made.size(), size_t(2));
        clock_->clock().advance(1);
        QVERIFY(testsupport::waitUntil([&] { return platform_->made.size() == 3; }));
        clock_->clock().advance(2000); // the third attempt opens
        QVERIFY(testsupport::waitUntil([&] { return !engine_->isRecovering(); }));
        QCOMPARE(platform_->made.size(), size_t(4));
        // 30 000 ms at the failure less 1000 ms gives 29 000.
        QVERIFY(player().calls.contains(QStringLiteral("seekTo 29000")));
        QVERIFY(player().calls.contains(QStringLiteral("speed 1.5")));
        QVERIFY(player().calls.contains(QStringLiteral("play")));
        QCOMPARE(engine_->position.value(), 29s);

        // A failing recovery stops for good after a reset.
        platform_->initFailures = {QStringLiteral("HTTP 503")};
        player().report(50s, QStringLiteral("HTTP 502"));
        clock_->clock().advance(0);
        QVERIFY(testsupport::waitUntil([&] { return platform_->made.size() == 5; }));
        // The fifth player has been made and is set to fail, so the reset has to cancel the retry
        // that would follow.
        QVERIFY(testsupport::run(engine_->resetData()));
        // Long enough for five retries at 2 s each; the short wait after it lets queued work run
        // before the players are counted.
        clock_->clock().advance(10'000);
        QTest::qWait(10);
        QCOMPARE(platform_->made.size(), size_t(5));
        QVERIFY(!engine_->isRecovering());
    }

    void aPausedLocalFileIsReopenedFromDisk()
    {
        // Opened without autoplay, so the recovery must leave the new player paused too: no "play"
        // may appear in its calls.
        QVERIFY(open(false, 0ms, true));
        QVERIFY(player().isLocalFile);
        player().report(12s);
        player().report(12s, QStringLiteral("source error"));
        clock_->clock().advance(0);
        QVERIFY(testsupport::waitUntil([&] { return platform_->made.size() == 2 && !engine_->isRecovering(); }));
        QVERIFY(player().isLocalFile);
        QCOMPARE(player().source, QStringLiteral("/downloads/e1.mp4"));
        QVERIFY(!player().calls.contains(QStringLiteral("play")));
        // 12 000 ms less the same one-second step back.
        QVERIFY(player().calls.contains(QStringLiteral("seekTo 11000")));
    }

    void theFactoryBuildsItOnlyForARegisteredPlatform()
    {
        // With no creator registered, asking for the texture engine yields the mediaKit one.
        QCOMPARE(PlayerEngineFactory::builtKind(PlayerEngineKind::texture), PlayerEngineKind::mediaKit);
        PlayerEngineFactory::setPlatformCreator(PlayerEngineKind::texture, [this](PlayerEngineKind) {
            return std::make_shared<TextureVideoPlayerEngine>(platform_->creator());
        });
        QCOMPARE(PlayerEngineFactory::builtKind(PlayerEngineKind::texture), PlayerEngineKind::texture);
        // Registering one kind leaves the others on their fallback.
        QCOMPARE(PlayerEngineFactory::builtKind(PlayerEngineKind::iosNative), PlayerEngineKind::mediaKit);
        auto engine = PlayerEngineFactory::create(PlayerEngineKind::texture);
        QCOMPARE(engine->kind(), PlayerEngineKind::texture);
        QCOMPARE(engine->capabilities(), (PlayerEngineCapabilities{false, true}));
        // An empty creator removes the registration. The factory keeps it outside this object, so
        // the lambda and its captured this would otherwise outlast the test.
        PlayerEngineFactory::setPlatformCreator(PlayerEngineKind::texture, {});
        QCOMPARE(PlayerEngineFactory::builtKind(PlayerEngineKind::texture), PlayerEngineKind::mediaKit);
    }
};

// Runs without a GUI application, so no test here may lead to buildView: a QWidget needs a
// QApplication.
QTEST_GUILESS_MAIN(TstTextureEngine)
#include "tst_texture_engine.moc"
