// The AirPlay client and session against a fake iOS side over an in-process messenger pair: event
// parsing (routes, status 1500.7 ms, missing duration, junk), the event channel's envelopes, route
// detection only while a list is visible, every outcome of "connect", relative seeks, audio-only
// and disconnect events, and, through the cast state, the audio-only dialog followed by a stop
// that does not show the picker.
#include <QSignalSpy>
#include <QtTest>

#include "anime_description_page/providers/cast/airplay/airplay_cast_client.h"
#include "anime_description_page/providers/cast/cast_provider.h"
#include "anime_description_page/providers/player/engine/platform_exception.h"
#include "components/buttons/soft_button.h"
#include "components/dialogs/confirmation_dialog.h"
#include "embedder/in_process_messenger.h"
#include "qt/qt_dispatcher.h"
#include "qt/qt_event_channel.h"
#include "scripted_cast.h"
#include "sheet_fixture.h"
#include "support/fake_airplay_peer.h"
#include "support/test_env.h"
#include "utils/crash_reporter.h"
#include "utils/engine_binding.h"
#include "utils/platform_predicates.h"

using testsupport::FakeAirPlayPeer;

namespace tst_airplay_client_detail {

// Runs the task to its end on the event loop and hands back what it threw. A null result means it
// ended without an exception, which is why the tests write success as !outcome(...).
template <typename T>
std::exception_ptr outcome(QCoro::Task<T>&& task)
{
    bool done = false;
    std::exception_ptr error;
    // The lambda captures nothing on purpose. The closure is a temporary that is gone after this
    // statement, while parameters are moved into the coroutine's own frame and outlive each
    // suspension.
    spawn([](QCoro::Task<T> t, bool* d, std::exception_ptr* e) -> QCoro::Task<void> {
        try {
            co_await std::move(t);
        } catch (...) {
            *e = std::current_exception();
        }
        *d = true;
    }(std::move(task), &done, &error));
    testsupport::waitUntil([&] { return done; });
    return error;
}

// Builds a status event as the iOS side sends it. An invalid QVariant, the default, leaves the
// durationMs key out altogether, which differs from sending a duration of 0.
QVariantMap status(QVariant position, QVariant duration = {})
{
    QVariantMap m{{QStringLiteral("type"), QStringLiteral("status")}, {QStringLiteral("positionMs"), position}};
    if (duration.isValid())
        m.insert(QStringLiteral("durationMs"), duration);
    return m;
}

} // namespace tst_airplay_client_detail
using namespace tst_airplay_client_detail;

// Each test gets its own messenger pair: the app code talks through one end, the fake iOS side
// answers on the other. Messages arrive through the event loop, so a test waits for an effect with
// waitUntil, and uses a short qWait where it has to show that nothing happens.
class TstAirPlayClient : public QObject {
    Q_OBJECT

    std::unique_ptr<embedder::InProcessMessengerPair> pair_;
    std::unique_ptr<FakeAirPlayPeer> peer_;

    // The client is a local and is destroyed on return, so the tests that go on with the session
    // also rely on it working without its client. The cast yields null if the client hands out
    // another kind of session.
    std::shared_ptr<AirPlayCastSession> openSession()
    {
        AirPlayCastClient client;
        CastSessionPtr session;
        spawn([](AirPlayCastClient* c, CastSessionPtr* out) -> QCoro::Task<void> {
            *out = co_await c->connect(std::make_shared<AirPlayCastDevice>(true));
        }(&client, &session));
        testsupport::waitUntil([&] { return session != nullptr; });
        return std::dynamic_pointer_cast<AirPlayCastSession>(session);
    }

private slots:
    void init()
    {
        // The pair comes first because both the app's messenger and the fake peer refer to its
        // ends. The app end is installed before the channel is reset, so that channel use in the
        // test meets this pair and not an earlier one.
        pair_ = std::make_unique<embedder::InProcessMessengerPair>(embedder::qtEventLoopDispatcher());
        EngineBinding::setMessengerForTests(&pair_->appEnd());
        AirPlayChannel::resetForTests();
        peer_ = std::make_unique<FakeAirPlayPeer>(pair_->runnerEnd());
    }
    void cleanup()
    {
        // Lets messages that are still queued arrive while both ends exist. After that the peer
        // goes before the pair it was built on, and the global messenger pointer is cleared before
        // the object behind it is freed.
        QTest::qWait(10);
        AirPlayChannel::resetForTests();
        peer_.reset();
        EngineBinding::setMessengerForTests(nullptr);
        pair_.reset();
    }

    void eventsParse_data()
    {
        QTest::addColumn<QVariant>("value");
        // The number is the value of the parsed kind cast to int: 0 routes, 1 status, 2
        // disconnected, 3 audio only. Reordering that enum means changing these rows too.
        QTest::addColumn<int>("kind"); // -1: dropped
        QTest::addColumn<bool>("available");
        QTest::addColumn<qint64>("positionMs");
        QTest::addColumn<qint64>("durationMs"); // -1: none
        const QString type = QStringLiteral("type");
        QTest::newRow("routes available") << QVariant(QVariantMap{{type, "routes"}, {"available", true}}) << 0 << true << qint64(0) << qint64(-1);
        QTest::newRow("routes without flag") << QVariant(QVariantMap{{type, "routes"}}) << 0 << false << qint64(0) << qint64(-1);
        // Only a real boolean counts. QVariant's own conversion would turn the text "true" into
        // true, so this row fails if the parser relies on toBool() alone.
        QTest::newRow("routes with a text flag") << QVariant(QVariantMap{{type, "routes"}, {"available", "true"}}) << 0 << false << qint64(0) << qint64(-1);
        // The fraction is cut off, not rounded: 1500.7 becomes 1500 and not 1501.
        QTest::newRow("status 1500.7") << QVariant(status(1500.7, 60000)) << 1 << false << qint64(1500) << qint64(60000);
        QTest::newRow("status without duration") << QVariant(status(1500)) << 1 << false << qint64(1500) << qint64(-1);
        // Text is not read as a number here either. "12" gives position 0, although QVariant could
        // convert it to 12, and the text duration counts as missing. The event itself is still
        // kept.
        QTest::newRow("status with text position") << QVariant(status("12", "x")) << 1 << false << qint64(0) << qint64(-1);
        QTest::newRow("disconnected") << QVariant(QVariantMap{{type, "disconnected"}}) << 2 << false << qint64(0) << qint64(-1);
        QTest::newRow("audio only") << QVariant(QVariantMap{{type, "audioOnly"}}) << 3 << false << qint64(0) << qint64(-1);
        QTest::newRow("unknown type") << QVariant(QVariantMap{{type, "volume"}}) << -1 << false << qint64(0) << qint64(-1);
        QTest::newRow("not a map") << QVariant(QVariantList{1, 2}) << -1 << false << qint64(0) << qint64(-1);
    }
    void eventsParse()
    {
        QFETCH(QVariant, value);
        QFETCH(int, kind);
        QFETCH(bool, available);
        QFETCH(qint64, positionMs);
        QFETCH(qint64, durationMs);
        const auto e = AirPlayEvent::parse(value);
        QCOMPARE(e.has_value(), kind >= 0);
        // A dropped value has no fields to compare, so the remaining columns of those rows are
        // only fillers.
        if (!e)
            return;
        QCOMPARE(int(e->kind), kind);
        QCOMPARE(e->available, available);
        QCOMPARE(e->position.count(), positionMs);
        QCOMPARE(e->duration ? e->duration->count() : -1, durationMs);
    }

    void theEventChannelDeliversEnvelopesAndEnds()
    {
        embedder::QtEventChannel channel(pair_->appEnd(), QStringLiteral("velmora/airplay/events"));
        QSignalSpy events(&channel, &embedder::QtEventChannel::received);
        QStringList errors;
        connect(&channel, &embedder::QtEventChannel::errorReceived, this,
                [&](const embedder::MethodResult& r) { errors << r.errorCode; });
        QSignalSpy done(&channel, &embedder::QtEventChannel::done);
        peer_->sendEvent(QVariantMap{{"type", "routes"}}); // before listening: dropped
        QTest::qWait(10);
        // The second call must not subscribe again: the peer has to see exactly one "listen", and
        // a repeated one would make the comparison below fail.
        channel.listen();
        channel.listen();
        QVERIFY(testsupport::waitUntil([&] { return peer_->eventCalls == QStringList{"listen"}; }));
        peer_->sendEvent(QVariantMap{{"type", "routes"}});
        peer_->sendJunk();
        peer_->sendError(QStringLiteral("native_failed"), QStringLiteral("boom"));
        peer_->sendEvent(42);
        // Four messages give two events and two errors. The map and the bare 42 are both
        // delivered, since the channel does not judge the shape of a value; the junk turns into
        // decode_error, and the error envelope keeps its own code. The result of the wait is not
        // checked because the comparisons that follow show the actual counts.
        testsupport::waitUntil([&] { return events.size() == 2 && errors.size() == 2; });
        QCOMPARE(events.size(), 2);
        QCOMPARE(errors.size(), 2);
        QCOMPARE(errors, (QStringList{QStringLiteral("decode_error"), QStringLiteral("native_failed")}));
        // The end envelope closes the subscription from the other side: done fires once and the
        // channel no longer listens. The event sent afterwards must leave the count at 2.
        peer_->sendEnd();
        QVERIFY(testsupport::waitUntil([&] { return done.size() == 1; }));
        QVERIFY(!channel.isListening());
        peer_->sendEvent(QVariantMap{{"type", "routes"}});
        QTest::qWait(20);
        QCOMPARE(events.size(), 2);
    }

    void routeDetectionFollowsTheVisibleLists()
    {
        AirPlayCastClient client;
        QList<QList<CastDevicePtr>> lists;
        connect(&client, &CastProtocolClient::devicesChanged, this, [&](const QList<CastDevicePtr>& l) { lists << l; });
        QVERIFY(!outcome(client.startDiscovery()));
        // Discovery reports its one device at once, before any word from iOS. The entry is there
        // even without routes, and only its description and availability tell the user that
        // nothing was found.
        QCOMPARE(lists.size(), 1);
        QCOMPARE(lists[0].size(), 1);
        QCOMPARE(lists[0][0]->name(), QStringLiteral("AirPlay"));
        QCOMPARE(lists[0][0]->description(), QStringLiteral("Устройства AirPlay не найдены"));
        QVERIFY(!lists[0][0]->isAvailable());
        QVERIFY(peer_->calls.isEmpty()); // no list visible: no detection
        QVERIFY(testsupport::waitUntil([&] { return peer_->eventCalls == QStringList{"listen"}; }));

        peer_->sendEvent(QVariantMap{{"type", "routes"}, {"available", true}});
        peer_->sendJunk();
        // The route event replaces the whole list instead of changing the old entry, so lists[0]
        // still holds the unavailable device and can be compared with the new one.
        QVERIFY(testsupport::waitUntil([&] { return lists.size() == 2; }));
        QCOMPARE(lists[1][0]->description(), QStringLiteral("Apple TV и телевизоры с AirPlay"));
        QVERIFY(lists[1][0]->isAvailable());
        QVERIFY(*lists[0][0] == *lists[1][0]); // every AirPlay device equals every other
        QCOMPARE(lists[0][0]->hash(), lists[1][0]->hash());

        // Showing an already visible list asks for nothing new. The check compares the complete
        // list of calls, so a second startRouteDetection would be noticed.
        client.setDevicesListVisible(true);
        client.setDevicesListVisible(true);
        QVERIFY(testsupport::waitUntil([&] { return peer_->methods() == QStringList{"startRouteDetection"}; }));
        QVERIFY(!outcome(client.startDiscovery())); // a restart while visible
        // A restart first stops the detection that is running and then starts it again, so starts
        // and stops stay paired on the iOS side.
        QCOMPARE(peer_->methods(), (QStringList{"startRouteDetection", "stopRouteDetection", "startRouteDetection"}));
        client.setDevicesListVisible(false);
        QVERIFY(testsupport::waitUntil([&] { return peer_->methods().last() == QLatin1String("stopRouteDetection"); }));

        // The AirPlay client accepts only its own device type. Anything else ends the task with an
        // argument error that names the parameter, instead of opening a session.
        const auto error = outcome(client.connect(cast_test::device(QStringLiteral("tv"))));
        try {
            std::rethrow_exception(error);
        } catch (const CastArgumentError& e) {
            QCOMPARE(e.name, QStringLiteral("device"));
            QCOMPARE(e.message, QStringLiteral("Not an AirPlay device"));
        } catch (...) {
            QFAIL("no argument error");
        }
        const qsizetype emitted = lists.size();
        client.dispose();
        // The calls so far are start, stop, start, stop. The fifth is the stop sent by dispose,
        // which goes out even though the list was hidden before.
        QVERIFY(testsupport::waitUntil([&] { return peer_->calls.size() == 5; }));
        QCOMPARE(peer_->methods().last(), QStringLiteral("stopRouteDetection"));
        // After dispose a route event must not produce another list, so the count taken before the
        // disposal has to stay the same.
        peer_->sendEvent(QVariantMap{{"type", "routes"}, {"available", false}});
        QTest::qWait(20);
        QCOMPARE(lists.size(), emitted);
    }

    void connectOutcomes_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("expected"); // "" ok, "cancelled", "failure", "platform"
        QTest::newRow("true") << int(FakeAirPlayPeer::ConnectAnswer::yes) << "";
        QTest::newRow("false") << int(FakeAirPlayPeer::ConnectAnswer::no) << "cancelled";
        // Only an answer of true counts as connected. A null answer is handled like false, as if
        // the user had closed the picker.
        QTest::newRow("null") << int(FakeAirPlayPeer::ConnectAnswer::nothing) << "cancelled";
        QTest::newRow("picker unavailable") << int(FakeAirPlayPeer::ConnectAnswer::pickerUnavailable) << "failure";
        QTest::newRow("other error") << int(FakeAirPlayPeer::ConnectAnswer::otherError) << "platform";
    }
    void connectOutcomes()
    {
        QFETCH(int, answer);
        QFETCH(QString, expected);
        CrashReporter::resetForTests();
        peer_->connectAnswer = FakeAirPlayPeer::ConnectAnswer(answer);
        // Opening the session succeeds in every row, whatever answer is set. The "connect"
        // question is put by load(), so that is where the outcome shows up.
        auto session = openSession();
        QVERIFY(session);
        QVERIFY(!session->keepsPlayingAfterClose());
        const auto error = outcome(session->load({QStringLiteral("https://cdn.example/e.m3u8"), QStringLiteral("E"),
                                                  std::chrono::milliseconds(61'500)}));
        const QVariantMap args = peer_->last(QStringLiteral("connect")).arguments.toMap();
        QCOMPARE(args.value("url").toString(), QStringLiteral("https://cdn.example/e.m3u8"));
        QCOMPARE(args.value("startPositionMs").toLongLong(), 61'500);
        QString got;
        try {
            // Without an error nothing is thrown and got stays empty, which is what the "true" row
            // expects.
            if (error)
                std::rethrow_exception(error);
        } catch (const CastConnectionCancelled&) {
            got = QStringLiteral("cancelled");
        } catch (const CastPlaybackFailure& f) {
            got = QStringLiteral("failure");
            QCOMPARE(f.title, QStringLiteral("AirPlay"));
            QCOMPARE(f.message, QStringLiteral("Не удалось открыть выбор устройства AirPlay"));
            QVERIFY(!f.action);
        } catch (const PlatformException& e) {
            // A platform error that is not about the picker passes through unchanged with its
            // code; only the unavailable picker is turned into a message for the user.
            got = QStringLiteral("platform");
            QCOMPARE(e.code(), QStringLiteral("player_failed"));
        }
        QCOMPARE(got, expected);

        // Without a start position the key is left out.
        peer_->connectAnswer = FakeAirPlayPeer::ConnectAnswer::yes;
        // This load runs on the session whose first load may just have failed, so it also shows
        // that a failed load does not use the session up.
        QVERIFY(!outcome(session->load({QStringLiteral("https://cdn.example/e.m3u8"), QStringLiteral("E"), std::nullopt})));
        QVERIFY(!peer_->last(QStringLiteral("connect")).arguments.toMap().contains("startPositionMs"));
        session->dispose();
    }

    // The channel only knows absolute positions, so seekBy adds the offset to the last reported
    // position and keeps the result between 0 and the duration, if one is known.
    void statusesSeeksAndTheEndOfTheRoute()
    {
        auto session = openSession();
        QList<CastPlaybackStatus> statuses;
        connect(session.get(), &CastSession::status, this, [&](const CastPlaybackStatus& s) { statuses << s; });
        QSignalSpy ended(session.get(), &CastSession::ended);

        QVERIFY(!outcome(session->seekBy(std::chrono::seconds(-30)))); // no status yet: from 0
        QCOMPARE(peer_->last("seekTo").arguments.toMap().value("positionMs").toLongLong(), 0);
        peer_->sendEvent(status(10'000, 100'000));
        QVERIFY(testsupport::waitUntil([&] { return statuses.size() == 1; }));
        QVERIFY(!outcome(session->seekBy(std::chrono::seconds(-30))));
        // 10 s minus 30 s would be -20 s, so the request is raised to 0.
        QCOMPARE(peer_->last("seekTo").arguments.toMap().value("positionMs").toLongLong(), 0);
        peer_->sendEvent(status(80'000, 100'000));
        QVERIFY(testsupport::waitUntil([&] { return statuses.size() == 2; }));
        QVERIFY(!outcome(session->seekBy(std::chrono::seconds(30))));
        // 80 s plus 30 s is 110 s, past the end of the 100 s episode, so the request is cut to 100
        // s.
        QCOMPARE(peer_->last("seekTo").arguments.toMap().value("positionMs").toLongLong(), 100'000);
        // The newest status replaces the old one completely, missing duration included. The
        // earlier limit of 100 s is therefore gone, and the same seek now asks for the full 110 s.
        peer_->sendEvent(status(80'000));
        QVERIFY(testsupport::waitUntil([&] { return statuses.size() == 3; }));
        QVERIFY(!statuses.last().duration);
        QVERIFY(!outcome(session->seekBy(std::chrono::seconds(30))));
        QCOMPARE(peer_->last("seekTo").arguments.toMap().value("positionMs").toLongLong(), 110'000);
        // The volume change ends without an error but sends nothing over the channel.
        QVERIFY(!outcome(session->changeVolume(0.1)));
        QVERIFY(!peer_->methods().contains("changeVolume"));

        peer_->sendEvent(QVariantMap{{"type", "disconnected"}});
        QVERIFY(testsupport::waitUntil([&] { return ended.size() == 1; }));
        // When the route ends from the iOS side, the session sends "dispose" on its own. The
        // explicit dispose() further down must not send it a second time, which the final count of
        // 1 checks.
        QVERIFY(testsupport::waitUntil([&] { return peer_->methods().contains("dispose"); }));
        peer_->sendEvent(status(90'000, 100'000)); // after the end: nothing
        session->dispose();
        QTest::qWait(20);
        QCOMPARE(statuses.size(), 3);
        QCOMPARE(ended.size(), 1);
        QCOMPARE(peer_->methods().count("dispose"), 1);
    }

    void audioOnlyShowsTheDialogAndStopsWithoutThePicker()
    {
        // The ordinary stop asks iOS to show the route picker; this is the baseline for the false
        // expected below. The temporary session lives until the end of the full expression, and
        // outcome() has finished the task by then.
        QVERIFY(!outcome(openSession()->stop()));
        QCOMPARE(peer_->last("stop").arguments.toMap().value("showRoutePicker").toBool(), true);

        // The world supplies the window, player and episode, while its own scripted cast state
        // stays idle. The cast state under test is built over the real AirPlay client and declared
        // later, so it is destroyed before the player it points to.
        cast_test::SheetWorld world;
        CastProvider::ClientList clients;
        clients.push_back(std::make_unique<AirPlayCastClient>());
        CastProvider cast(world.player->player.get(), std::move(clients));
        QVERIFY(testsupport::run(cast.startCasting(std::make_shared<AirPlayCastDevice>(true), world.episode,
                                                   PlayerType::internal, std::nullopt, EpisodeQuality::hd, true)));
        QVERIFY(cast.device());
        QVERIFY(testsupport::waitUntil([&] { return cast.isPlaying(); }));

        peer_->sendEvent(QVariantMap{{"type", "audioOnly"}});
        QVERIFY(testsupport::waitUntil([&] { return !cast.device(); }));
        // The dialog offers the picker itself, so this stop has to leave it closed; otherwise both
        // would appear together.
        QCOMPARE(peer_->last("stop").arguments.toMap().value("showRoutePicker").toBool(), false);
        ConfirmationDialog* dialog = nullptr;
        QVERIFY(testsupport::waitUntil([&] { return (dialog = world.nav->window.findChild<ConfirmationDialog*>()); }));
        // Counted before the click, because the check is that the button adds exactly one request.
        // That request is a method of its own, apart from the flag sent with "stop".
        const int pickers = int(peer_->methods().count("showRoutePicker"));
        QTest::mouseClick(dialog->actionButton(), Qt::LeftButton);
        QVERIFY(testsupport::waitUntil([&] { return peer_->methods().count("showRoutePicker") == pickers + 1; }));
    }

    void theAirPlayClientJoinsOnlyOnIos()
    {
        QCOMPARE(CastProvider::defaultClients().size(), size_t(1));
        // The platform override is global. It is put back before the comparisons, since a failing
        // QCOMPARE leaves the function at once and would otherwise leave the override on for later
        // code. The clients list is already built by then and is not affected.
        PlatformPredicates::setForTests(true, false);
        const auto clients = CastProvider::defaultClients();
        PlatformPredicates::setForTests(false, false);
        QCOMPARE(clients.size(), size_t(2));
        QCOMPARE(clients.front()->protocol(), CastProtocol::airPlay);
    }
};

QTEST_MAIN(TstAirPlayClient)
#include "tst_airplay_client.moc"
