// Messenger pair, method channels, plugin registry and the app-side Qt channel: delivery to the
// other end only, exactly one reply per message in every case, malformed traffic answered with
// errors, and QVariant conversions.
#include <QtTest>
#include <memory>
#include <optional>

#include "embedder/in_process_messenger.h"
#include "embedder/method_channel.h"
#include "embedder/plugin_registrar.h"
#include "qt/qt_dispatcher.h"
#include "qt/qt_method_channel.h"
#include "qt/qvariant_adapter.h"

using namespace embedder;

namespace tst_method_channels_detail {

// What a reply callback has seen so far. The count tells a missing reply from an empty one, which
// the bytes alone could not.
struct Recorded {
    int replies = 0;
    std::vector<uint8_t> last;
};

// Makes a reply callback that shares ownership of the record, so a reply that comes late, or a
// callback kept inside the messenger, still has a valid place to write to.
BinaryReply recordInto(std::shared_ptr<Recorded> r)
{
    return [r](const uint8_t* data, size_t size) {
        ++r->replies;
        // A null pointer counts as an empty reply whatever size comes with it, so the range is
        // never built from null plus a length. Each reply replaces the bytes of the one before.
        r->last.assign(data, data + (data ? size : 0));
    };
}

} // namespace tst_method_channels_detail

using namespace tst_method_channels_detail;

// Tests the layers from the bottom up: raw bytes, then MethodChannel, then QtMethodChannel. A pair
// built without a dispatcher delivers inside send(), so results can be checked on the next line. A
// pair built with qtEventLoopDispatcher() delivers later, and its tests have to run the event loop
// before they check.
class TestMethodChannels : public QObject {
    Q_OBJECT
private slots:
    // Both ends register a handler under the same channel name, so a message that came back to its
    // sender would show up in appCalls.
    void messagesReachTheOtherEndOnly()
    {
        InProcessMessengerPair pair;
        int runnerCalls = 0;
        int appCalls = 0;
        pair.runnerEnd().setMessageHandler("c", [&](const uint8_t*, size_t, BinaryReply reply) {
            ++runnerCalls;
            const uint8_t answer[] = {0, 1};
            reply(answer, 2);
        });
        pair.appEnd().setMessageHandler("c", [&](const uint8_t*, size_t, BinaryReply) { ++appCalls; });
        auto rec = std::make_shared<Recorded>();
        const uint8_t msg[] = {0};
        pair.appEnd().send("c", msg, 1, recordInto(rec));
        QCOMPARE(runnerCalls, 1);
        QCOMPARE(appCalls, 0);
        QCOMPARE(rec->replies, 1);
        QCOMPARE(rec->last.size(), size_t(2));
    }

    // Goes through the ways a handler can treat its reply: absent, answering twice, not answering,
    // answering later, and removed. The sender may rely on one reply in each case, so it never
    // waits for ever or continues twice.
    void everyMessageGetsExactlyOneReply()
    {
        InProcessMessengerPair pair;
        const uint8_t msg[] = {0};

        // No handler: one empty reply.
        auto none = std::make_shared<Recorded>();
        pair.appEnd().send("nobody", msg, 1, recordInto(none));
        QCOMPARE(none->replies, 1);
        QVERIFY(none->last.empty());

        // Two answers: only the first arrives.
        pair.runnerEnd().setMessageHandler("twice", [](const uint8_t*, size_t, BinaryReply reply) {
            const uint8_t a[] = {0, 1};
            const uint8_t b[] = {0, 2};
            reply(a, 2);
            reply(b, 2);
        });
        auto twice = std::make_shared<Recorded>();
        pair.appEnd().send("twice", msg, 1, recordInto(twice));
        QCOMPARE(twice->replies, 1);
        QCOMPARE(int(twice->last.at(1)), 1);

        // Dropped unanswered: one empty reply.
        pair.runnerEnd().setMessageHandler("drop", [](const uint8_t*, size_t, BinaryReply) {});
        auto dropped = std::make_shared<Recorded>();
        pair.appEnd().send("drop", msg, 1, recordInto(dropped));
        QCOMPARE(dropped->replies, 1);
        QVERIFY(dropped->last.empty());

        // Kept and answered later: one reply, when it comes.
        BinaryReply kept;
        pair.runnerEnd().setMessageHandler("later", [&](const uint8_t*, size_t, BinaryReply reply) {
            // Moving the reply out keeps it alive after the handler returns. Otherwise this would
            // be the dropped case above, and the check for 0 replies would fail.
            kept = std::move(reply);
        });
        auto later = std::make_shared<Recorded>();
        pair.appEnd().send("later", msg, 1, recordInto(later));
        QCOMPARE(later->replies, 0);
        const uint8_t ok[] = {0, 0};
        kept(ok, 2);
        // Releases the reply after it was used. This must not add the empty reply that an unused
        // one sends, so the count stays at 1.
        kept = nullptr;
        QCOMPARE(later->replies, 1);
        QCOMPARE(later->last.size(), size_t(2));

        // Removing the handler makes the channel answer empty again.
        pair.runnerEnd().setMessageHandler("twice", nullptr);
        auto removed = std::make_shared<Recorded>();
        pair.appEnd().send("twice", msg, 1, recordInto(removed));
        QCOMPARE(removed->replies, 1);
        QVERIFY(removed->last.empty());
    }

    // With a dispatcher, send() only queues the delivery. The test checks that the handler runs
    // later from the event loop, and that destroying the pair with a delivery still queued does no
    // harm.
    void postedDeliveryRunsOnTheEventLoopAndSurvivesTeardown()
    {
        auto pair = std::make_unique<InProcessMessengerPair>(qtEventLoopDispatcher());
        int handled = 0;
        pair->runnerEnd().setMessageHandler("c", [&](const uint8_t*, size_t, BinaryReply reply) {
            ++handled;
            reply(nullptr, 0);
        });
        auto rec = std::make_shared<Recorded>();
        const uint8_t msg[] = {0};
        pair->appEnd().send("c", msg, 1, recordInto(rec));
        QCOMPARE(handled, 0); // never inside the sender's stack
        // Runs the event loop until the reply arrives. Without it neither the message nor its
        // answer would be delivered.
        QVERIFY(QTest::qWaitFor([&] { return rec->replies == 1; }));
        QCOMPARE(handled, 1);

        // Deliveries still queued when the pair goes are dropped without touching it.
        auto late = std::make_shared<Recorded>();
        pair->appEnd().send("c", msg, 1, recordInto(late));
        pair.reset();
        // Gives the queued delivery the chance to run. Checking straight after the reset would
        // pass even if it still reached the handler. Here the sender gets no reply at all, not
        // even an empty one.
        QTest::qWait(20);
        QCOMPARE(handled, 1);
        QCOMPARE(late->replies, 0);
    }

    // Two channels with the same name on opposite ends talk to each other. Every call appends a
    // line to one log, so the final comparison checks the results, their order and that none came
    // twice.
    void methodChannelsRoundTrip()
    {
        InProcessMessengerPair pair;
        MethodChannel runner(pair.runnerEnd(), "velmora/test");
        MethodChannel app(pair.appEnd(), "velmora/test");
        runner.setMethodCallHandler([](const MethodCall& call, const MethodReply& reply) {
            if (call.method == "echo")
                return reply.success(call.arguments);
            if (call.method == "fail")
                return reply.error("bad_args", "Missing arguments.", EncodableValue(int32_t(7)));
            // Returning without using the reply sends an empty one, which the caller's channel
            // reads as "not implemented". A silent handler and an unknown method therefore look
            // the same to the caller.
            if (call.method == "silent")
                return; // dropped: "not implemented"
            reply.notImplemented();
        });

        std::vector<std::string> seen;
        MethodResultCallbacks callbacks;
        callbacks.onSuccess = [&](const EncodableValue& v) { seen.push_back("success " + v.debugString()); };
        callbacks.onError = [&](const std::string& code, const std::string& message, const EncodableValue& d) {
            seen.push_back("error " + code + " " + message + " " + d.debugString());
        };
        callbacks.onNotImplemented = [&] { seen.push_back("notImplemented"); };

        app.invokeMethod("echo", EncodableValue(EncodableMap{{"enabled", true}}), callbacks);
        app.invokeMethod("fail", EncodableValue(), callbacks);
        app.invokeMethod("silent", EncodableValue(), callbacks);
        // Method names are case-sensitive: "Echo" does not match "echo" and falls through to
        // notImplemented().
        app.invokeMethod("Echo", EncodableValue(), callbacks);
        app.invokeMethod("echo"); // an event: no callback, still answered
        // Five calls give four lines, since the last call has no callbacks. The log is already
        // complete here because this pair delivers inside the call.
        const std::vector<std::string> expected = {
            "success {\"enabled\": true}",
            "error bad_args Missing arguments. 7",
            "notImplemented",
            "notImplemented",
        };
        QCOMPARE(seen, expected);
    }

    // Bad bytes are tried in both directions: a call that the runner cannot decode, and a reply
    // that the app cannot decode. Neither may be lost or reach the method handler.
    void malformedTrafficIsAnsweredWithErrors()
    {
        InProcessMessengerPair pair;
        MethodChannel runner(pair.runnerEnd(), "velmora/test");
        bool handlerRan = false;
        runner.setMethodCallHandler([&](const MethodCall&, const MethodReply& r) {
            handlerRan = true;
            r.success();
        });
        auto rec = std::make_shared<Recorded>();
        // Sent through the messenger directly, because a MethodChannel would only produce
        // well-formed calls. The data breaks off inside a string, as the expected message says.
        const uint8_t garbage[] = {7, 9, 'x'};
        pair.appEnd().send("velmora/test", garbage, sizeof garbage, recordInto(rec));
        QVERIFY(!handlerRan);
        QCOMPARE(rec->replies, 1);
        // The answer itself must be a valid response that carries an error, so that the sender can
        // decode it in the usual way.
        const auto response = StandardMethodCodec::decodeResponse(rec->last.data(), rec->last.size());
        QVERIFY(response.ok());
        QCOMPARE(response.value().errorCode, std::string("malformed_call"));
        QVERIFY(response.value().errorMessage.find("truncated string") != std::string::npos);

        // A reply that does not decode reaches the caller as an error.
        pair.runnerEnd().setMessageHandler("raw", [](const uint8_t*, size_t, BinaryReply reply) {
            const uint8_t bad[] = {9};
            reply(bad, 1);
        });
        MethodChannel app(pair.appEnd(), "raw");
        MethodResponse got;
        app.invokeMethod("x", EncodableValue(), [&](const MethodResponse& r) { got = r; });
        QVERIFY(got.isError());
        QCOMPARE(got.errorCode, std::string("malformed_reply"));
    }

    // The same call is made before and after the runner's channel is destroyed. The second one
    // must find no handler and come back as not implemented, instead of calling into a destroyed
    // object.
    void channelDestructionRemovesItsHandler()
    {
        InProcessMessengerPair pair;
        auto runner = std::make_unique<MethodChannel>(pair.runnerEnd(), "c");
        runner->setMethodCallHandler([](const MethodCall&, const MethodReply& r) { r.success(true); });
        MethodChannel app(pair.appEnd(), "c");
        MethodResponse got;
        app.invokeMethod("m", {}, [&](const MethodResponse& r) { got = r; });
        QVERIFY(got.isSuccess());
        runner.reset();
        app.invokeMethod("m", {}, [&](const MethodResponse& r) { got = r; });
        QVERIFY(got.isNotImplemented());
    }

    // Asking for "a" a second time returns the same registrar and does not add another entry. The
    // reference taken first must also stay valid after "b" is added.
    void pluginRegistryKeepsFirstRegistrationOrder()
    {
        InProcessMessengerPair pair;
        PluginRegistry registry(pair.runnerEnd());
        PluginRegistrar& a = registry.registrarForPlugin("a");
        registry.registrarForPlugin("b");
        QCOMPARE(&registry.registrarForPlugin("a"), &a);
        QCOMPARE(&a.messenger(), &pair.runnerEnd());
        QCOMPARE(registry.registeredPlugins(), (std::vector<std::string>{"a", "b"}));
    }

    // Drives the Qt channel against a plain MethodChannel with posted delivery: calls that are
    // awaited, a call with a callback, and an event in the opposite direction.
    void qtChannelInvokesAndHandles()
    {
        InProcessMessengerPair pair(qtEventLoopDispatcher());
        MethodChannel runner(pair.runnerEnd(), "velmora/window_theme");
        EncodableValue received;
        runner.setMethodCallHandler([&](const MethodCall& call, const MethodReply& reply) {
            received = call.arguments;
            if (call.method == "setTitleBarColor")
                return reply.success();
            if (call.method == "bad")
                return reply.error("bad_args", "Missing enabled flag.");
            reply.notImplemented();
        });
        QtMethodChannel channel(pair.appEnd(), QStringLiteral("velmora/window_theme"));
        QCOMPARE(channel.name(), QStringLiteral("velmora/window_theme"));

        // An opaque ARGB colour does not fit int32 and travels as int64; small ones as int32.
        const QVariantMap args{{"backgroundColor", QVariant::fromValue(0xFF112233u)},
                               {"foregroundColor", QVariant::fromValue(qint64(0x00FFFFFF))},
                               {"isLight", false}};
        // waitFor() runs an event loop until the task ends. That is needed here, as both the call
        // and its reply are delivered through the loop.
        MethodResult r = QCoro::waitFor(channel.invoke(QStringLiteral("setTitleBarColor"), args));
        QVERIFY(r.isSuccess());
        const auto* map = received.get<EncodableMap>();
        // QVERIFY leaves the test when the pointer is null, so the lookups below can use it.
        QVERIFY(map);
        // 0xFF112233 is 4279312947, above the int32 maximum of 2147483647, so it has to arrive as
        // int64 and stay positive.
        QVERIFY(*map->find("backgroundColor") == EncodableValue(int64_t(0xFF112233)));
        // The value goes in as qint64 but fits into 32 bits (16777215), so the width follows the
        // value and not the type of the QVariant.
        QVERIFY(*map->find("foregroundColor") == EncodableValue(int32_t(0x00FFFFFF)));
        QVERIFY(*map->find("isLight") == EncodableValue(false));

        r = QCoro::waitFor(channel.invoke(QStringLiteral("bad")));
        QVERIFY(r.isError());
        QCOMPARE(r.errorCode, QStringLiteral("bad_args"));
        QCOMPARE(r.errorMessage, QStringLiteral("Missing enabled flag."));

        bool called = false;
        channel.invoke(QStringLiteral("other"), {}, [&](const MethodResult& res) {
            called = true;
            // Inside the lambda QVERIFY returns only from the lambda. A failure is still recorded,
            // and because called is set first, the wait below ends either way.
            QVERIFY(res.isNotImplemented());
        });
        QVERIFY(QTest::qWaitFor([&] { return called; }));

        // Events from the runner reach the Qt handler; its answer goes back.
        QVariant eventArgs;
        // The handler's return value is the answer, so unlike the runner's handler it cannot leave
        // a call without one.
        channel.setMethodCallHandler([&](const QString& method, const QVariant& a) {
            eventArgs = a;
            return method == u"fullscreenChanged" ? MethodResult::success(true)
                                                  : MethodResult::notImplemented();
        });
        // Sends from the runner's end under the same name. It sets no handler of its own.
        MethodChannel sender(pair.runnerEnd(), "velmora/window_theme");
        MethodResponse back;
        sender.invokeMethod("fullscreenChanged", EncodableValue(EncodableMap{{"isFullscreen", true}}),
                            [&](const MethodResponse& resp) { back = resp; });
        QVERIFY(QTest::qWaitFor([&] { return back.isSuccess(); }));
        QCOMPARE(eventArgs.toMap().value("isFullscreen"), QVariant(true));
        QVERIFY(back.result == EncodableValue(true));
    }

    // A call whose delivery is dropped (the messenger pair goes first, as at the end of a run)
    // still ends, with an error, instead of leaving its task suspended for ever.
    void qtChannelCallDroppedUnansweredEnds()
    {
        // Pair and channel are held by pointer so that the test can destroy them while a call is
        // still waiting.
        auto pair = std::make_unique<InProcessMessengerPair>(qtEventLoopDispatcher());
        auto channel = std::make_unique<QtMethodChannel>(pair->appEnd(), QStringLiteral("velmora/window_theme"));
        std::optional<MethodResult> result;
        // The coroutine takes the channel and the result as parameters, not as captures: the
        // lambda is a temporary that is gone after this statement, and captures would go with it.
        // The channel is not used again after the await, so it may be destroyed in the meantime.
        auto task = [](QtMethodChannel& c, std::optional<MethodResult>& out) -> QCoro::Task<void> {
            out = co_await c.invoke(QStringLiteral("setTitleBarColor"));
        }(*channel, result);
        QVERIFY(!result);
        // The channel goes first because it works on an end that belongs to the pair.
        channel.reset();
        pair.reset();
        // The suspended call has to be resumed with an error, although neither the channel nor the
        // pair exists any more.
        QVERIFY(QTest::qWaitFor([&] { return result.has_value(); }));
        QVERIFY(result->isError());
        QCOMPARE(result->errorCode, QString::fromLatin1(QtMethodChannel::kNoReplyCode));
    }

    // Converts one map with the different kinds of value to QVariant and back, then tries two
    // values that exist only on the Qt side.
    void qvariantConversions()
    {
        const EncodableValue v(EncodableMap{
            {"i", int32_t(1)},
            {"l", int64_t(1) << 40},
            {"d", 0.5},
            {"s", "текст"},
            {"b", std::vector<uint8_t>{1, 2}},
            {"n", EncodableValue()},
            {"list", EncodableList{true, std::vector<int32_t>{3}}},
        });
        const QVariant q = toQVariant(v);
        const QVariantMap m = q.toMap();
        // Checks the type as well as the value: int32 and int64 must stay apart, because the way
        // back chooses the width again.
        QCOMPARE(m.value("i").typeId(), int(QMetaType::Int));
        QCOMPARE(m.value("l").typeId(), int(QMetaType::LongLong));
        QCOMPARE(m.value("s").toString(), QStringLiteral("текст"));
        QCOMPARE(m.value("b").toByteArray(), QByteArray("\x01\x02"));
        // Null becomes an invalid QVariant, and below an invalid QVariant becomes null again.
        QVERIFY(!m.value("n").isValid());
        // Index 1 is the int32 vector, which arrives as a nested list with the single element 3.
        QCOMPARE(m.value("list").toList().at(1).toList().at(0).toInt(), 3);
        // Back: the same kinds, except that the int32 list became a plain list.
        const EncodableValue back = fromQVariant(q);
        const auto* map = back.get<EncodableMap>();
        QVERIFY(map);
        QVERIFY(*map->find("i") == EncodableValue(int32_t(1)));
        QVERIFY(*map->find("l") == EncodableValue(int64_t(1) << 40));
        QVERIFY(*map->find("s") == EncodableValue("текст"));
        QVERIFY(map->find("n")->isNull());
        // 2 to the power of 63 is one more than the int64 maximum. It becomes null, since a cast
        // would turn it into a negative number.
        QVERIFY(fromQVariant(QVariant::fromValue(quint64(1) << 63)).isNull());
        QVERIFY(fromQVariant(QStringList{"a"}) == EncodableValue(EncodableList{"a"}));
    }
};

// Supplies the QCoreApplication whose event loop the posted deliveries and the awaited calls run
// on.
QTEST_GUILESS_MAIN(TestMethodChannels)
#include "tst_method_channels.moc"
