// The native AV player bridge and engine over a fake iOS side (platform view host and per-view
// channels on an in-process messenger pair) and the manual clock: the view's creation parameters,
// "prepare" and the other methods with their arguments, the event kinds (rounding, limits, junk,
// a channel error, native errors), dispose; the engine's queue before the view exists, the 6 s wait
// for the first prepare, superseded and disposed waits, prepare failures awaited or reported, and
// the factory building the engine only for a registered platform.
#include <QSignalSpy>
#include <QtTest>
#include <cmath>
#include <limits>
#include <memory>

#include "anime_description_page/providers/player/engine/ios_av_player_engine.h"
#include "anime_description_page/providers/player/engine/ios_native_player_controller.h"
#include "anime_description_page/providers/player/engine/ios_native_player_view.h"
#include "anime_description_page/providers/player/engine/platform_exception.h"
#include "anime_description_page/providers/player/engine/player_engine_factory.h"
#include "embedder/in_process_messenger.h"
#include "qt/qt_dispatcher.h"
#include "support/fake_native_av_peer.h"
#include "support/task_runner.h"
#include "support/test_env.h"
#include "utils/analytics_client.h"
#include "utils/clock.h"
#include "utils/crash_reporter.h"
#include "utils/engine_binding.h"

using namespace std::chrono_literals;
using testsupport::FakeNativeAvPeer;
using Ms = std::chrono::milliseconds;

namespace tst_ios_av_player_detail {

// A task started now, watched to its end.
struct Outcome {
    // Set last, after error, so a test that waits for done can read error straight away.
    bool done = false;
    QString error; // empty: completed normally
};
// Task and outcome are handed to the coroutine as parameters, so its frame owns them after this
// function returns. The shared outcome also lets a test end while the task is still waiting.
std::shared_ptr<Outcome> watch(QCoro::Task<void>&& task)
{
    auto out = std::make_shared<Outcome>();
    spawn([](QCoro::Task<void> t, std::shared_ptr<Outcome> o) -> QCoro::Task<void> {
        try {
            co_await std::move(t);
        } catch (const std::exception& e) {
            // An exception with an empty text becomes "?", because an empty error stands for
            // normal completion.
            o->error = QString::fromUtf8(e.what());
            if (o->error.isEmpty())
                o->error = QStringLiteral("?");
        }
        o->done = true;
    }(std::move(task), out));
    return out;
}

// The type is inserted last and therefore replaces a "type" entry already among the members.
QVariantMap ev(const QString& type, QVariantMap members = {})
{
    members.insert(QStringLiteral("type"), type);
    return members;
}

// An unset property and one that is not a string both give an empty string, which the tests read
// as "nothing reported".
QString reportedReason()
{
    const auto v = PostHogClient::globalProperty(QStringLiteral("player_error_reason"));
    return v && v->is_string() ? QString::fromStdString(v->get<std::string>()) : QString();
}

// The text may stand anywhere in the breadcrumb, so callers can check a fragment such as
// "reason=...".
bool hasCrumb(const QString& text)
{
    for (const QString& c : CrashReporter::breadcrumbs())
        if (c.contains(text))
            return true;
    return false;
}

// A non-fatal report or, for errors the playback logger only notes, its breadcrumb.
bool reportedWith(const QString& reason)
{
    return reportedReason() == reason || hasCrumb(QStringLiteral("reason=") + reason);
}

} // namespace tst_ios_av_player_detail
using namespace tst_ios_av_player_detail;

// Calls and events cross a messenger pair that runs on the Qt event loop, so their effects are
// awaited with waitUntil or run. Timers follow the manual clock and move only through advance. A
// test that needs both advances first and then waits for the messages this sets off.
class TstIosAvPlayer : public QObject {
    Q_OBJECT

    std::unique_ptr<ScopedManualClock> clock_;
    // The peer talks through this pair's runner end, so the pair must outlive it. Members are
    // destroyed in reverse order, which gives the same sequence as cleanup.
    std::unique_ptr<embedder::InProcessMessengerPair> pair_;
    std::unique_ptr<FakeNativeAvPeer> peer_;

    void advance(qint64 ms) { clock_->clock().advance(ms); }

    // A view over the fake host, created at once; gives its controller.
    std::shared_ptr<IosNativePlayerController> openController(std::unique_ptr<IosNativePlayerView>& view)
    {
        // The controller arrives through the callback, not as a return value. advance(0) lets the
        // fake host create the view, so the pointer is filled before it is returned. The caller
        // holds the view itself, because destroying it closes the native surface.
        std::shared_ptr<IosNativePlayerController> controller;
        view = std::make_unique<IosNativePlayerView>(
            QStringLiteral("session-1"), 1.5, [&controller](auto c) { controller = std::move(c); }, peer_.get());
        advance(0);
        return controller;
    }

    // An engine whose view is requested now and created after `delayMs` (never when nullopt).
    std::unique_ptr<QWidget> viewOf(IosAvPlayerEngine& engine, std::optional<qint64> delayMs)
    {
        // The delay is set before buildView so that it applies to this request. The caller must
        // keep the returned widget for as long as the surface should live.
        peer_->createDelayMs = delayMs;
        return std::unique_ptr<QWidget>(engine.buildView(nullptr));
    }

    // The two queries are sent alongside the commands and would disturb the comparisons of order,
    // so they are left out here. Tests that care about them count them on the peer.
    QStringList playerCalls() const
    {
        QStringList out = peer_->methods();
        out.removeAll(QStringLiteral("isPipSupported"));
        out.removeAll(QStringLiteral("getState"));
        return out;
    }

private slots:
    void init()
    {
        // Breadcrumbs and reported properties are global. A leftover from an earlier test could
        // satisfy hasCrumb or reportedReason in this one.
        CrashReporter::resetForTests();
        PostHogClient::resetForTests();
        clock_ = std::make_unique<ScopedManualClock>();
        pair_ = std::make_unique<embedder::InProcessMessengerPair>(embedder::qtEventLoopDispatcher());
        // The code under test finds its messenger through this binding, so it is set before any
        // view or engine exists. The fake iOS side sits on the opposite end.
        EngineBinding::setMessengerForTests(&pair_->appEnd());
        peer_ = std::make_unique<FakeNativeAvPeer>(pair_->runnerEnd());
    }
    void cleanup()
    {
        // Unregistering comes first, so a factory test that stopped halfway cannot leave the
        // platform pointing at a destroyed peer.
        IosAvPlayerEngine::registerPlatform(nullptr);
        // Messages still queued are delivered now, while the peer and the pair can receive them.
        QCoreApplication::processEvents();
        peer_.reset();
        // The binding holds a bare pointer to the pair's app end and is cleared before the pair
        // goes.
        EngineBinding::setMessengerForTests(nullptr);
        pair_.reset();
        clock_.reset();
    }

    // ---- bridge ---------------------------------------------------------------------------------

    void viewAsksForItsTypeWithTheSessionId()
    {
        std::unique_ptr<IosNativePlayerView> view;
        auto controller = openController(view);
        QVERIFY(controller);
        // The fake host hands out view id 7. Events in the later tests are addressed to this
        // number, and "listen 7" and "cancel 7" carry it too.
        QCOMPARE(controller->viewId(), 7);
        QCOMPARE(peer_->viewRequests.size(), 1);
        QCOMPARE(peer_->viewRequests[0].viewType, QStringLiteral("velmora/native_av_player"));
        QCOMPARE(peer_->viewRequests[0].params, QVariant(QVariantMap{{QStringLiteral("sessionId"), QStringLiteral("session-1")}}));

        // Without a host nothing is asked and the box stays empty.
        bool created = false;
        IosNativePlayerView empty(QStringLiteral("s"), 1.0, [&](auto) { created = true; }, nullptr);
        advance(0);
        QVERIFY(!created && !empty.controller());

        // Removing the view closes the native surface.
        view.reset();
        // The close request travels over the messenger, so its arrival has to be awaited after the
        // view is gone.
        QVERIFY(testsupport::waitUntil([&] { return peer_->count(QStringLiteral("dispose")) == 1; }));
    }

    void prepareSendsItsFiveArgumentsThenListens()
    {
        std::unique_ptr<IosNativePlayerView> view;
        auto c = openController(view);
        const QHash<QString, QString> headers{{QStringLiteral("Referer"), QStringLiteral("https://a.example/")}};
        // The expectations below show the mapping: the first flag arrives as animeEnhancement, the
        // second as autoPlay, and the position of 1500 ms as 1.5 seconds. The flags differ so that
        // a swap would be noticed.
        auto done = watch(c->initialize(true, false, headers, 1500ms, QStringLiteral("https://cdn.example/a.m3u8")));
        QVERIFY(testsupport::waitUntil([&] { return done->done; }));
        QCOMPARE(done->error, QString());
        const QVariantMap args = peer_->last(QStringLiteral("prepare")).arguments.toMap();
        QCOMPARE(args.value("url").toString(), QStringLiteral("https://cdn.example/a.m3u8"));
        QCOMPARE(args.value("headers").toMap(), QVariantMap({{QStringLiteral("Referer"), QStringLiteral("https://a.example/")}}));
        QCOMPARE(args.value("autoPlay"), QVariant(false));
        QCOMPARE(args.value("startPosition").toDouble(), 1.5);
        QCOMPARE(args.value("animeEnhancement"), QVariant(true));
        QVERIFY(testsupport::waitUntil([&] { return peer_->eventCalls == QStringList{QStringLiteral("listen 7")}; }));

        // A second start does not subscribe twice.
        QVERIFY(testsupport::run(c->attach()));
        // The list still holds one entry. A second listen would show up here as another "listen
        // 7".
        QCOMPARE(peer_->eventCalls, QStringList{QStringLiteral("listen 7")});
    }

    void methodArgumentsAndAnswers()
    {
        std::unique_ptr<IosNativePlayerView> view;
        auto c = openController(view);
        // Volume is limited before it is sent: 1.7 reaches the native side as 1.0.
        QVERIFY(testsupport::run(c->setVolume(1.7)));
        QVERIFY(testsupport::run(c->setResize(ResizeMode::cover)));
        QVERIFY(testsupport::run(c->seekTo(2500ms)));
        QVERIFY(testsupport::run(c->setRate(1.25)));
        QCOMPARE(peer_->last("setVolume").arguments, QVariant(QVariantMap{{QStringLiteral("volume"), 1.0}}));
        QCOMPARE(peer_->last("setResize").arguments, QVariant(QVariantMap{{QStringLiteral("mode"), QStringLiteral("cover")}}));
        // Times cross the channel in seconds as doubles, so 2500 ms becomes 2.5.
        QCOMPARE(peer_->last("seekTo").arguments, QVariant(QVariantMap{{QStringLiteral("position"), 2.5}}));
        QCOMPARE(peer_->last("setRate").arguments, QVariant(QVariantMap{{QStringLiteral("rate"), 1.25}}));

        // A missing answer and an error both count as "not supported". The query does not throw,
        // so a caller need not guard it.
        for (auto [answer, expected] : {std::pair{FakeNativeAvPeer::PipAnswer::yes, true},
                                        std::pair{FakeNativeAvPeer::PipAnswer::nothing, false},
                                        std::pair{FakeNativeAvPeer::PipAnswer::error, false}}) {
            peer_->pipAnswer = answer;
            QCOMPARE(testsupport::run(c->isPipSupported()), std::optional<bool>(expected));
        }
        // The peer has no state answer set yet, and the caller gets an empty map, not a failure.
        QCOMPARE(testsupport::run(c->getState()), std::optional<QVariantMap>(QVariantMap()));
        peer_->stateError = QStringLiteral("state_failed");
        // Unlike isPipSupported, getState passes the native error on to its caller. The wrapper
        // drops the map because watch takes a task without a result.
        auto failed = watch([](std::shared_ptr<IosNativePlayerController> ctl) -> QCoro::Task<void> {
            co_await ctl->getState();
        }(c));
        QVERIFY(testsupport::waitUntil([&] { return failed->done; }));
        QVERIFY(failed->error.contains(QStringLiteral("state_failed")));
    }

    void prepareFailureIsLoggedAndPassedOn()
    {
        std::unique_ptr<IosNativePlayerView> view;
        auto c = openController(view);
        peer_->prepareError = QStringLiteral("Cannot Open");
        auto done = watch(c->initialize(false, true, {}, 0ms, QStringLiteral("https://cdn.example/x.mp4")));
        QVERIFY(testsupport::waitUntil([&] { return done->done; }));
        // The exception text starts with the code and then the message. The details appear in the
        // breadcrumb checked next.
        QVERIFY(done->error.startsWith(QStringLiteral("PlatformException(avplayer_prepare_failed, Cannot Open")));
        QVERIFY(hasCrumb(QStringLiteral("ios_av_player_prepare_failed code=avplayer_prepare_failed "
                                        "details=AVPlayerItem.status=failed message=Cannot Open")));
        // Listening starts after a successful prepare, so a failed one leaves no subscription
        // behind.
        QVERIFY(!c->isSubscribed());
        // Empty headers are sent as an empty map, not left out of the arguments.
        QCOMPARE(peer_->last("prepare").arguments.toMap().value("headers"), QVariant(QVariantMap()));
    }

    // Each row sends its events in order and then compares one field. Rows about ignored input or
    // fallbacks first set a different value where the default would hide the result.
    void eventsApplyAsTheirKindSays_data()
    {
        QTest::addColumn<QVariantList>("events");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QVariant>("expected");
        const double nan = std::numeric_limits<double>::quiet_NaN();
        const double inf = std::numeric_limits<double>::infinity();
        // Position rows start with playing on, because a position that arrives while paused is
        // synchronised through getState and may be cut to whole seconds: 8.75 would end as 8000
        // ms, not 8750.
        const QVariantMap playingOn = ev("state", {{"isPlaying", true}});
        QTest::newRow("timeControl 1 waits") << QVariantList{playingOn, ev("timeControl", {{"status", 1}})} << "playing" << QVariant(false);
        QTest::newRow("timeControl 2 plays") << QVariantList{ev("timeControl", {{"status", 2}})} << "playing" << QVariant(true);
        // Playing is on beforehand, so the row tells an ignored status from one that means "not
        // playing".
        QTest::newRow("timeControl 9 ignored") << QVariantList{playingOn, ev("timeControl", {{"status", 9}})} << "playing" << QVariant(true);
        // A state event without the flag counts as stopped; it does not keep the previous value.
        QTest::newRow("state without flag") << QVariantList{playingOn, ev("state")} << "playing" << QVariant(false);
        // 12.3456 s is 12345.6 ms, which rounds up to 12346; plain truncation would give 12345.
        QTest::newRow("position rounds to ms") << QVariantList{playingOn, ev("position", {{"position", 12.3456}})} << "position" << QVariant(12346);
        QTest::newRow("position brings duration") << QVariantList{playingOn, ev("position", {{"position", 1}, {"duration", 90.5}})} << "duration" << QVariant(90500);
        // The earlier 10 s must survive the NaN. Without it, the row could not tell "kept" from
        // "reset to zero".
        QTest::newRow("non-finite duration kept out") << QVariantList{ev("duration", {{"duration", 10}}), playingOn, ev("position", {{"position", 1}, {"duration", nan}})} << "duration" << QVariant(10000);
        QTest::newRow("duration absent is 0") << QVariantList{ev("duration")} << "duration" << QVariant(0);
        // Zero and infinity are no usable ratios, so the initial 16:9 stays in both rows.
        QTest::newRow("size 0 ignored") << QVariantList{ev("size", {{"aspectRatio", 0}})} << "aspect" << QVariant(16.0 / 9.0);
        QTest::newRow("size infinite ignored") << QVariantList{ev("size", {{"aspectRatio", inf}})} << "aspect" << QVariant(16.0 / 9.0);
        QTest::newRow("size 2.35") << QVariantList{ev("size", {{"aspectRatio", 2.35}})} << "aspect" << QVariant(2.35);
        QTest::newRow("buffered 1.7 is 1") << QVariantList{ev("buffered", {{"fraction", 1.7}})} << "buffered" << QVariant(1.0);
        QTest::newRow("volume 0.25") << QVariantList{ev("volume", {{"value", 0.25}})} << "volume" << QVariant(0.25);
        // The volume is lowered first, since the fallback of 1 could not otherwise be told from an
        // untouched value.
        QTest::newRow("volume absent is 1") << QVariantList{ev("volume", {{"value", 0.25}}), ev("volume")} << "volume" << QVariant(1.0);
        QTest::newRow("pip active") << QVariantList{ev("pip", {{"state", "started"}, {"active", true}})} << "pip" << QVariant(QStringLiteral("started true"));
        // Four kinds of junk: a list, a bare string, an unknown type and a map without a type. The
        // last two carry isPlaying true, so acting on them would show as playing.
        QTest::newRow("junk ignored") << QVariantList{QVariantList{1, 2}, QStringLiteral("state"), ev("bogus", {{"isPlaying", true}}), QVariantMap{{"isPlaying", true}}} << "playing" << QVariant(false);
    }
    void eventsApplyAsTheirKindSays()
    {
        QFETCH(QVariantList, events);
        QFETCH(QString, field);
        QFETCH(QVariant, expected);
        std::unique_ptr<IosNativePlayerView> view;
        auto c = openController(view);
        // The controller must be listening before the first event is sent, and attach ends once it
        // is.
        QVERIFY(testsupport::run(c->attach()));
        QSignalSpy ended(c.get(), &IosNativePlayerController::ended);
        for (const QVariant& e : events)
            peer_->sendEvent(7, e);
        // Events arrive in the order sent, so once ended is signalled, each event of the row has
        // been handled. This also works for rows whose events change nothing, where there is no
        // value to wait for.
        peer_->sendEvent(7, ev("ended")); // marks the end of the batch
        QVERIFY(ended.wait(2000));
        QVariant actual;
        if (field == "playing")
            actual = c->playing.value();
        else if (field == "position")
            actual = int(c->position.value().count());
        else if (field == "duration")
            actual = c->duration.value() ? QVariant(int(c->duration.value()->count())) : QVariant();
        else if (field == "aspect")
            actual = c->aspectRatio.value();
        else if (field == "buffered")
            actual = c->buffered.value();
        else if (field == "volume")
            actual = c->volume.value();
        else if (field == "pip")
            actual = c->pipState.value().value_or("none") + (c->pipActive.value() ? " true" : " false");
        QCOMPARE(actual, expected);
    }

    void pausedPositionSynchronisesFromGetState()
    {
        std::unique_ptr<IosNativePlayerView> view;
        auto c = openController(view);
        // Set before attach, because attach itself asks for the state and applies the answer. The
        // seconds become milliseconds (5.5 to 5500) and the buffered fraction 3 is limited to 1.
        peer_->stateAnswer = QVariantMap{{"isPlaying", true}, {"position", 5.5}, {"duration", 100},
                                         {"aspectRatio", 2.0}, {"buffered", 3}};
        QVERIFY(testsupport::run(c->attach()));
        QCOMPARE(c->playing.value(), true);
        QCOMPARE(c->position.value(), 5500ms);
        QCOMPARE(c->duration.value(), std::optional<Ms>(100000ms));
        QCOMPARE(c->aspectRatio.value(), 2.0);
        QCOMPARE(c->buffered.value(), 1.0);

        // No position in the answer: the current one cut to whole seconds.
        peer_->stateAnswer = QVariantMap{{"isPlaying", false}};
        // The pause goes first so that the next position falls into the paused case. The answer
        // has no position, so 8.75 s is cut to 8000 ms.
        peer_->sendEvent(7, ev("state", {{"isPlaying", false}}));
        peer_->sendEvent(7, ev("position", {{"position", 8.75}}));
        QVERIFY(testsupport::waitUntil([&] { return c->position.value() == 8000ms; }));
        // One query came from attach and one from the pause and position together, so the two
        // events do not each ask.
        QCOMPARE(peer_->count("getState"), 2);
    }

    void channelErrorsAndNativeErrorsAreReported()
    {
        std::unique_ptr<IosNativePlayerView> view;
        auto c = openController(view);
        QVERIFY(testsupport::run(c->attach()));
        peer_->sendChannelError(7, QStringLiteral("stream_broken"), QStringLiteral("gone"));
        QVERIFY(testsupport::waitUntil([&] { return reportedWith(QStringLiteral("IosAvPlayer::eventChannelError")); }));
        // Junk sits between two real errors to show that it does not hold up the error event
        // behind it.
        peer_->sendJunk(7);
        peer_->sendEvent(7, ev("error", {{"code", "-11800"}, {"message", "decoder failed"}}));
        QVERIFY(testsupport::waitUntil([&] { return reportedWith(QStringLiteral("IosAvPlayer::nativeErrorEvent")); }));
        peer_->sendEvent(7, ev("info", {{"message", "stalled"}, {"reason", "buffer"}}));
        QVERIFY(testsupport::waitUntil([&] { return hasCrumb(QStringLiteral("ios_av_player_info message=stalled reason=buffer")); }));
        // The stream goes on after all of them.
        peer_->sendEvent(7, ev("volume", {{"value", 0.5}}));
        // A plain volume change is the proof that neither the channel error nor the native one
        // ended the subscription.
        QVERIFY(testsupport::waitUntil([&] { return c->volume.value() == 0.5; }));
    }

    void disposeEndsTheSessionAndLaterEventsTouchNothing()
    {
        std::unique_ptr<IosNativePlayerView> view;
        auto c = openController(view);
        QVERIFY(testsupport::run(c->attach()));
        // These four events move each checked field away from its initial value, so the checks
        // after dispose can tell kept from reset. The wait is on the duration because the last
        // event brings it.
        peer_->sendEvent(7, ev("size", {{"aspectRatio", 2.0}}));
        peer_->sendEvent(7, ev("volume", {{"value", 0.3}}));
        peer_->sendEvent(7, ev("state", {{"isPlaying", true}}));
        peer_->sendEvent(7, ev("position", {{"position", 30}, {"duration", 60}}));
        QVERIFY(testsupport::waitUntil([&] { return c->duration.value() == std::optional<Ms>(60000ms); }));
        QSignalSpy ended(c.get(), &IosNativePlayerController::ended);
        QVERIFY(testsupport::run(c->dispose()));
        QCOMPARE(peer_->count("disposeSession"), 1);
        QVERIFY(testsupport::waitUntil([&] { return peer_->eventCalls.contains(QStringLiteral("cancel 7")); }));
        // Aspect ratio and volume outlive the session, while playing, position and duration go
        // back to their empty state.
        QCOMPARE(c->aspectRatio.value(), 2.0);
        QCOMPARE(c->volume.value(), 0.3);
        QCOMPARE(c->playing.value(), false);
        QCOMPARE(c->position.value(), 0ms);
        QCOMPARE(c->duration.value(), std::nullopt);
        peer_->sendEvent(7, ev("position", {{"position", 40}}));
        peer_->sendEvent(7, ev("ended"));
        // This call bypasses the channel. It shows that the controller itself ignores events after
        // dispose and does not rely on the cancelled subscription alone.
        c->handleEvent(ev("ended"));
        QCoreApplication::processEvents();
        QCOMPARE(c->position.value(), 0ms);
        QCOMPARE(ended.size(), 0);
    }

    // ---- engine ---------------------------------------------------------------------------------

    void commandsBeforeTheViewRunInOrderAfterTheFirstPrepare()
    {
        IosAvPlayerEngine engine(peer_.get());
        // The engine reports picture-in-picture support before it has a view to ask.
        QCOMPARE(engine.nativePipSupported.value(), true);
        auto view = viewOf(engine, 1000);
        // The view is created with the engine's own session id, which ties the native surface to
        // this engine.
        QCOMPARE(peer_->viewRequests[0].params.toMap().value("sessionId").toString(), engine.sessionId());
        auto init = watch(engine.initialize(true, 10s, QStringLiteral("https://cdn.example/e.m3u8"), {}));
        // Without a view the commands finish at once and are queued. The notifiers already show
        // the requested values, playing and volume 0.4, while the peer has received no call.
        QVERIFY(testsupport::run(engine.play()));
        QVERIFY(testsupport::run(engine.seekTo(42s)));
        QVERIFY(testsupport::run(engine.setVolume(0.4)));
        QCOMPARE(engine.playing.value(), true);
        QCOMPARE(engine.volume.value(), 0.4);
        QVERIFY(!init->done);
        QCOMPARE(peer_->calls.size(), 0);

        // The view now appears, and the waiting initialize runs before the queue.
        advance(1000);
        QVERIFY(testsupport::waitUntil([&] { return init->done; }));
        QCOMPARE(init->error, QString());
        QVERIFY(testsupport::waitUntil([&] { return playerCalls().size() == 5; }));
        // The queue follows the prepare in call order. The start position of 10 s and the later
        // seek to 42 s stay separate; the seek is not folded into the prepare.
        QCOMPARE(playerCalls(), (QStringList{"reset", "prepare", "play", "seekTo", "setVolume"}));
        QCOMPARE(peer_->last("prepare").arguments.toMap().value("startPosition").toDouble(), 10.0);
        QCOMPARE(peer_->last("seekTo").arguments.toMap().value("position").toDouble(), 42.0);
        QVERIFY(engine.initialized.value());

        // With the view: a new source is prepared at once, commands go straight through.
        auto again = watch(engine.initialize(false, 0ms, QStringLiteral("https://cdn.example/f.m3u8"), {}));
        // With a view present no clock step is needed, since nothing waits for a creation timer.
        QVERIFY(testsupport::waitUntil([&] { return again->done; }));
        QCOMPARE(again->error, QString());
        QVERIFY(testsupport::run(engine.pause()));
        QVERIFY(testsupport::waitUntil([&] { return playerCalls().size() == 8; }));
        // The first five calls belong to the part before; the new source adds reset and prepare
        // again, then the pause, which makes eight.
        QCOMPARE(playerCalls().mid(5), (QStringList{"reset", "prepare", "pause"}));

        // Native state reaches the engine's notifiers.
        peer_->sendEvent(7, ev("size", {{"aspectRatio", 2.0}}));
        QVERIFY(testsupport::waitUntil([&] { return engine.aspectRatio.value() == 2.0; }));
    }

    void initializeWithoutAViewEndsAfterSixSeconds()
    {
        IosAvPlayerEngine engine(peer_.get());
        auto view = viewOf(engine, std::nullopt);
        auto init = watch(engine.initialize(false, 0ms, QStringLiteral("https://cdn.example/e.m3u8"), {}));
        // One millisecond before the limit the call must still be waiting. The next step reaches
        // the limit exactly.
        advance(IosAvPlayerEngine::kFirstPrepareWaitMs - 1);
        QVERIFY(!init->done);
        advance(1);
        QVERIFY(testsupport::waitUntil([&] { return init->done; }));
        // Running out of time is no error for the caller. It has to look at initialized, which
        // stays false, to learn that nothing was prepared.
        QCOMPARE(init->error, QString());
        QVERIFY(!engine.initialized.value());
        QVERIFY(hasCrumb(QStringLiteral("ios_av_player_prepare_wait_timeout")));
    }

    void aNewerInitializeOrDisposeEndsTheWaitWithoutAReport()
    {
        IosAvPlayerEngine engine(peer_.get());
        auto view = viewOf(engine, std::nullopt);
        // Both calls wait for a view that never comes. The second one takes over the wait, so the
        // first ends with an error while the second stays open until dispose.
        auto first = watch(engine.initialize(false, 0ms, QStringLiteral("https://cdn.example/1.m3u8"), {}));
        auto second = watch(engine.initialize(false, 0ms, QStringLiteral("https://cdn.example/2.m3u8"), {}));
        QVERIFY(testsupport::waitUntil([&] { return first->done; }));
        QCOMPARE(first->error, QStringLiteral("superseded by new initialize"));
        QVERIFY(!second->done);
        QVERIFY(testsupport::run(engine.dispose()));
        QVERIFY(testsupport::waitUntil([&] { return second->done; }));
        QCOMPARE(second->error, QStringLiteral("[Player] has been disposed"));
        // Both waits ended on purpose, so the caller gets an exception but no player error is
        // reported.
        QCOMPARE(reportedReason(), QString());
        // Passing the full limit makes the timers of both ended waits due. Neither may finish a
        // wait again or touch the disposed engine.
        advance(IosAvPlayerEngine::kFirstPrepareWaitMs); // the old timers find nothing to do
    }

    void resetDataDropsTheQueue()
    {
        IosAvPlayerEngine engine(peer_.get());
        auto view = viewOf(engine, 1000);
        auto init = watch(engine.initialize(true, 0ms, QStringLiteral("https://cdn.example/e.m3u8"), {}));
        QVERIFY(testsupport::run(engine.play()));
        QVERIFY(testsupport::run(engine.seekTo(5s)));
        // Two, not three: the pending initialize is held apart from the command queue. That is why
        // resetData can drop play and seekTo and still leave the prepare to run.
        QCOMPARE(engine.pendingCommandCount(), 2);
        QVERIFY(testsupport::run(engine.resetData()));
        advance(1000);
        QVERIFY(testsupport::waitUntil([&] { return init->done && engine.initialized.value(); }));
        // A command that had wrongly survived would get the chance to arrive here, before the list
        // of calls is compared.
        QCoreApplication::processEvents();
        QCOMPARE(playerCalls(), (QStringList{"reset", "prepare"}));
    }

    void prepareFailuresGoToTheWaiterOrAreReported_data()
    {
        QTest::addColumn<qint64>("viewAfterMs");
        QTest::addColumn<bool>("callerFails");
        // The limit is 6 s. A view after 1 s fails while the caller still waits, so the caller
        // gets the exception. A view after 7 s fails when the caller has already returned without
        // an error, so the failure is reported instead.
        QTest::newRow("while waiting") << qint64(1000) << true;
        QTest::newRow("after the wait ran out") << qint64(7000) << false;
    }
    void prepareFailuresGoToTheWaiterOrAreReported()
    {
        QFETCH(qint64, viewAfterMs);
        QFETCH(bool, callerFails);
        IosAvPlayerEngine engine(peer_.get());
        peer_->prepareError = QStringLiteral("Cannot Decode");
        auto view = viewOf(engine, viewAfterMs);
        auto init = watch(engine.initialize(true, 0ms, QStringLiteral("https://cdn.example/e.m3u8"), {}));
        QVERIFY(testsupport::run(engine.play()));
        // In the 7 s row this single step passes both the end of the wait and the creation of the
        // view.
        advance(viewAfterMs);
        QVERIFY(testsupport::waitUntil([&] { return init->done && peer_->count("prepare") == 1; }));
        QCoreApplication::processEvents();
        // The two checks are opposites: a failure reaches the waiting caller or the report, never
        // both and never neither.
        QCOMPARE(init->error.contains(QStringLiteral("avplayer_prepare_failed")), callerFails);
        QCOMPARE(reportedWith(QStringLiteral("IosAvPlayer::prepareFailedUnawaited")), !callerFails);
        QVERIFY(!engine.initialized.value());
        // The play command is not sent to a player without a prepared source. It stays in the
        // queue after the failure.
        QCOMPARE(engine.pendingCommandCount(), 1); // still queued
        QCOMPARE(peer_->count("play"), 0);
    }

    void disposeEndsTheNativeSessionAndIgnoresLateEvents()
    {
        IosAvPlayerEngine engine(peer_.get());
        auto view = viewOf(engine, 0);
        auto init = watch(engine.initialize(true, 0ms, QStringLiteral("https://cdn.example/e.m3u8"), {}));
        advance(0);
        QVERIFY(testsupport::waitUntil([&] { return init->done && engine.initialized.value(); }));
        QVERIFY(testsupport::run(engine.dispose()));
        // Disposing the engine ends the native session while the surface is still there. The
        // surface closes later, when its widget is destroyed, through the separate "dispose" call
        // checked at the end.
        QCOMPARE(peer_->count("disposeSession"), 1);
        QVERIFY(!engine.controller());
        // The engine has let go of its controller, so this event finds nobody to move the position
        // from zero.
        peer_->sendEvent(7, ev("position", {{"position", 40}}));
        QCoreApplication::processEvents();
        QCOMPARE(engine.position.value(), 0ms);
        view.reset(); // the box goes: the surface closes
        QVERIFY(testsupport::waitUntil([&] { return peer_->count("dispose") == 1; }));
    }

    void enhancementIsUnsupportedButForwarded()
    {
        IosAvPlayerEngine engine(peer_.get());
        // Set before a view exists: the debug info answers at once, with the wish kept as enabled
        // and the engine marked as unable to do it.
        QVERIFY(testsupport::run(engine.setAnimeEnhancement(true)));
        const AnimeEnhancementDebugInfo info = engine.animeEnhancementDebugInfo.value();
        QVERIFY(info.enabled && !info.supported);
        QCOMPARE(info.engine, QStringLiteral("ios_av_player"));
        QVERIFY(info.status.contains(QStringLiteral("libmpv")));
        QVERIFY(hasCrumb(QStringLiteral("anime_enhancement_unsupported engine=ios_av_player")));
        auto view = viewOf(engine, 0);
        advance(0);
        // The setting reaches the native side once the view is there, without an initialize. It
        // does not have to wait for a prepare as play does.
        QVERIFY(testsupport::waitUntil([&] { return peer_->count("setAnimeEnhancement") == 1; }));
        QCOMPARE(peer_->last("setAnimeEnhancement").arguments, QVariant(QVariantMap{{QStringLiteral("enabled"), true}}));
        QCOMPARE(engine.capabilities(), (PlayerEngineCapabilities{false, true}));
    }

    void factoryBuildsTheEngineOnlyForARegisteredPlatform()
    {
        // With no platform registered, a request for the native engine falls back to mediaKit.
        // Callers should therefore ask builtKind what they will get and not rely on the requested
        // kind.
        QCOMPARE(PlayerEngineFactory::builtKind(PlayerEngineKind::iosNative), PlayerEngineKind::mediaKit);
        IosAvPlayerEngine::registerPlatform(peer_.get());
        QCOMPARE(PlayerEngineFactory::builtKind(PlayerEngineKind::iosNative), PlayerEngineKind::iosNative);
        // Registering changes the answer for iosNative alone; texture still ends at mediaKit.
        QCOMPARE(PlayerEngineFactory::builtKind(PlayerEngineKind::texture), PlayerEngineKind::mediaKit);
        auto engine = PlayerEngineFactory::create(PlayerEngineKind::iosNative);
        // The cast checks the real class of the object, since the kind it reports could be right
        // on a different engine.
        QVERIFY(dynamic_cast<IosAvPlayerEngine*>(engine.get()));
        QCOMPARE(engine->kind(), PlayerEngineKind::iosNative);
        IosAvPlayerEngine::registerPlatform(nullptr);
        QCOMPARE(PlayerEngineFactory::builtKind(PlayerEngineKind::iosNative), PlayerEngineKind::mediaKit);
        // Unregistering also clears the global view host, so no later view can reach the peer
        // through it.
        QCOMPARE(PlatformViewHost::instance(), nullptr);
    }
};

// The views are QWidgets and need an application object, which this macro creates before the tests
// run.
QTEST_MAIN(TstIosAvPlayer)
#include "tst_ios_av_player.moc"
