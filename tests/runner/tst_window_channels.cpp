// The four window channels through a real messenger and codec: every method with good, missing,
// wrong-typed and extra arguments, exact replies, and the runner's events.
#include <QtTest>

#include "core/window_channels.h"
#include "embedder/in_process_messenger.h"

using namespace embedder;
using namespace runner;

// Checks how WindowChannels turns encoded method calls into calls on a WindowChannelTarget, and
// runner notifications into messages for the application. A table drives most cases: each row is
// sent from the application's end of an in-process messenger, and both the reply text and the
// recorded target calls must match exactly. The default messenger pair delivers within the call
// itself, so results are compared straight after sending, with no event loop. Two further tests
// cover the state queries, the outgoing events and what happens after the channels are destroyed.
Q_DECLARE_METATYPE(embedder::EncodableValue)

namespace tst_window_channels_detail {

// Setters only append a line to calls and leave the two flags alone, so a query answers what the
// test assigned and never the effect of an earlier call. Booleans print as 1 or 0.
class RecordingTarget : public WindowChannelTarget {
public:
    QStringList calls;
    bool fullscreen = false;
    bool mini = false;

    void SetFullscreen(bool e) override { calls << QString("SetFullscreen(%1)").arg(e); }
    bool IsFullscreen() const override { return fullscreen; }
    void SetCursorHidden(bool h) override { calls << QString("SetCursorHidden(%1)").arg(h); }
    void SetMediaControlsEnabled(bool e) override { calls << QString("SetMediaControlsEnabled(%1)").arg(e); }
    // An empty optional is recorded as "none", which keeps a dropped colour set distinct from no
    // call at all. Colours print in hexadecimal without leading zeros, so 0x112233 becomes
    // "112233" and zero becomes "0".
    void SetTitleBarColors(const std::optional<TitleBarColors>& c) override
    {
        if (!c)
            calls << "SetTitleBarColors(none)";
        else
            calls << QString("SetTitleBarColors(%1,%2,%3)")
                         .arg(c->background, 0, 16)
                         .arg(c->foreground, 0, 16)
                         .arg(c->isLight ? "light" : "dark");
    }
    void SetMiniPlayer(bool e, int w, int h) override { calls << QString("SetMiniPlayer(%1,%2,%3)").arg(e).arg(w).arg(h); }
    bool IsMiniPlayer() const override { return mini; }
    // Whole doubles print without a decimal point, so an integer 20 converted to double is
    // recorded as "20", while 10.5 keeps its fraction.
    void BeginDrag(double dx, double dy) override { calls << QString("BeginDrag(%1,%2)").arg(dx).arg(dy); }
    void BeginResize(int edge) override { calls << QString("BeginResize(%1)").arg(edge); }
};

// Flattens a response into one line for comparison with the table. An error shows code, message
// and details, so "error bad_args Missing arguments. null" also checks that no details were sent.
QString describe(const MethodResponse& r)
{
    switch (r.kind) {
    case MethodResponse::Kind::Success:
        return "success " + QString::fromStdString(r.result.debugString());
    case MethodResponse::Kind::Error:
        return QString("error %1 %2 %3")
            .arg(QString::fromStdString(r.errorCode), QString::fromStdString(r.errorMessage),
                 QString::fromStdString(r.errorDetails.debugString()));
    case MethodResponse::Kind::NotImplemented:
        break;
    }
    return "notImplemented";
}

// Gives the braced lists in the table a concrete type, which operator<< could not deduce. An empty
// list makes an empty map, which is not the same as the null value EncodableValue().
EncodableValue map(std::initializer_list<EncodableMap::Entry> entries)
{
    return EncodableValue(EncodableMap(entries));
}

} // namespace tst_window_channels_detail

using namespace tst_window_channels_detail;

class TestWindowChannels : public QObject {
    Q_OBJECT
private slots:
    // Column names and types must match the QFETCH lines in handlers, because Qt looks the values
    // up by name at run time.
    void handlers_data()
    {
        QTest::addColumn<QString>("channel");
        QTest::addColumn<QString>("method");
        // Works because the value type is declared as a metatype above, which lets Qt store it in
        // a test row.
        QTest::addColumn<EncodableValue>("args");
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QStringList>("calls");
        // The closing "null" is the printed form of a success without a result; in the error texts
        // below it is the empty details.
        const QString ok = "success null";
        const QString noArgs = "error bad_args Missing arguments. null";
        const QString noEnabled = "error bad_args Missing enabled flag. null";
        const QString noHidden = "error bad_args Missing hidden flag. null";
        const QString notImpl = "notImplemented";
        const QString fs = kFullscreenChannel;
        const QString media = kMediaControlsChannel;
        const QString theme = kWindowThemeChannel;
        const QString mini = kMiniPlayerChannel;
        // Both colours exceed the largest int32 value, so they are held as int64 to stay positive.
        const int64_t opaque = 0xFF112233;
        const int64_t white = 0xFFFFFFFF;

        QTest::newRow("fs setFullscreen true") << fs << "setFullscreen" << map({{"enabled", true}}) << ok << QStringList{"SetFullscreen(1)"};
        QTest::newRow("fs setFullscreen extra") << fs << "setFullscreen" << map({{"enabled", false}, {"x", 5}}) << ok << QStringList{"SetFullscreen(0)"};
        // Null, a list and a bare number all fail the first check, that the arguments are a map.
        // Only a map gets as far as the check for the flag.
        QTest::newRow("fs setFullscreen null") << fs << "setFullscreen" << EncodableValue() << noArgs << QStringList{};
        QTest::newRow("fs setFullscreen list") << fs << "setFullscreen" << EncodableValue(EncodableList{true}) << noArgs << QStringList{};
        QTest::newRow("fs setFullscreen number") << fs << "setFullscreen" << EncodableValue(int32_t(1)) << noArgs << QStringList{};
        QTest::newRow("fs setFullscreen empty map") << fs << "setFullscreen" << map({}) << noEnabled << QStringList{};
        // Flags are not converted: the integer 1 and the text "true" are answered as if the flag
        // were missing, and the target is not called.
        QTest::newRow("fs setFullscreen int flag") << fs << "setFullscreen" << map({{"enabled", int32_t(1)}}) << noEnabled << QStringList{};
        QTest::newRow("fs setFullscreen text flag") << fs << "setFullscreen" << map({{"enabled", "true"}}) << noEnabled << QStringList{};
        QTest::newRow("fs isFullscreen") << fs << "isFullscreen" << EncodableValue() << "success false" << QStringList{};
        // Queries do not look at their arguments, so neither null nor an unexpected map is an
        // error.
        QTest::newRow("fs isFullscreen args ignored") << fs << "isFullscreen" << map({{"x", 1}}) << "success false" << QStringList{};
        QTest::newRow("fs setCursorHidden") << fs << "setCursorHidden" << map({{"hidden", true}}) << ok << QStringList{"SetCursorHidden(1)"};
        QTest::newRow("fs setCursorHidden wrong key") << fs << "setCursorHidden" << map({{"enabled", true}}) << noHidden << QStringList{};
        // Even an integer 0 is refused rather than read as false.
        QTest::newRow("fs setCursorHidden int") << fs << "setCursorHidden" << map({{"hidden", int32_t(0)}}) << noHidden << QStringList{};
        QTest::newRow("fs setCursorHidden null") << fs << "setCursorHidden" << EncodableValue() << noArgs << QStringList{};
        // Method names are compared exactly, including case.
        QTest::newRow("fs case differs") << fs << "SetFullscreen" << map({{"enabled", true}}) << notImpl << QStringList{};
        QTest::newRow("fs lower case") << fs << "setfullscreen" << map({{"enabled", true}}) << notImpl << QStringList{};
        // Names of events sent to the application are not methods that the application can call.
        QTest::newRow("fs event name") << fs << "toggleFullscreenRequested" << EncodableValue() << notImpl << QStringList{};
        // Each channel answers for its own methods; setEnabled exists on the media and mini player
        // channels but not here.
        QTest::newRow("fs other channel's method") << fs << "setEnabled" << map({{"enabled", true}}) << notImpl << QStringList{};

        QTest::newRow("media setEnabled") << media << "setEnabled" << map({{"enabled", true}}) << ok << QStringList{"SetMediaControlsEnabled(1)"};
        QTest::newRow("media setEnabled extra") << media << "setEnabled" << map({{"enabled", false}, {"x", "y"}}) << ok << QStringList{"SetMediaControlsEnabled(0)"};
        QTest::newRow("media setEnabled int") << media << "setEnabled" << map({{"enabled", int32_t(1)}}) << noEnabled << QStringList{};
        QTest::newRow("media setEnabled missing") << media << "setEnabled" << map({}) << noEnabled << QStringList{};
        QTest::newRow("media setEnabled text") << media << "setEnabled" << EncodableValue("x") << noArgs << QStringList{};
        // Accepted with any arguments tried here, even null, and answered with success without
        // reaching the target.
        QTest::newRow("media setPlaybackState map") << media << "setPlaybackState" << map({{"playing", true}}) << ok << QStringList{};
        QTest::newRow("media setPlaybackState null") << media << "setPlaybackState" << EncodableValue() << ok << QStringList{};
        QTest::newRow("media event name") << media << "playPause" << EncodableValue() << notImpl << QStringList{};
        QTest::newRow("media case differs") << media << "SetEnabled" << map({{"enabled", true}}) << notImpl << QStringList{};

        QTest::newRow("theme opaque int64") << theme << "setTitleBarColor"
            << map({{"backgroundColor", opaque}, {"foregroundColor", white}, {"isLight", false}})
            << ok << QStringList{"SetTitleBarColors(ff112233,ffffffff,dark)"};
        // Narrower integers are accepted and widened, and unknown keys are ignored.
        QTest::newRow("theme int32 colours extra") << theme << "setTitleBarColor"
            << map({{"backgroundColor", int32_t(0x112233)}, {"foregroundColor", int32_t(0)}, {"isLight", true}, {"x", 1}})
            << ok << QStringList{"SetTitleBarColors(112233,0,light)"};
        // Colours have to be integers. One unusable entry discards the whole set, yet the reply is
        // still success and the target is told "none" instead of being skipped.
        QTest::newRow("theme double colour") << theme << "setTitleBarColor"
            << map({{"backgroundColor", 1.0}, {"foregroundColor", white}, {"isLight", false}})
            << ok << QStringList{"SetTitleBarColors(none)"};
        QTest::newRow("theme text colour") << theme << "setTitleBarColor"
            << map({{"backgroundColor", opaque}, {"foregroundColor", "#fff"}, {"isLight", false}})
            << ok << QStringList{"SetTitleBarColors(none)"};
        QTest::newRow("theme isLight missing") << theme << "setTitleBarColor"
            << map({{"backgroundColor", opaque}, {"foregroundColor", white}})
            << ok << QStringList{"SetTitleBarColors(none)"};
        // isLight follows the same strict boolean rule as the other flags, but a wrong type here
        // drops the colours rather than giving an error.
        QTest::newRow("theme isLight int") << theme << "setTitleBarColor"
            << map({{"backgroundColor", opaque}, {"foregroundColor", white}, {"isLight", int32_t(1)}})
            << ok << QStringList{"SetTitleBarColors(none)"};
        // Arguments that are not a map are still an error here, unlike a map with bad entries.
        QTest::newRow("theme null") << theme << "setTitleBarColor" << EncodableValue() << noArgs << QStringList{};
        QTest::newRow("theme list") << theme << "setTitleBarColor" << EncodableValue(EncodableList{}) << noArgs << QStringList{};
        QTest::newRow("theme case differs") << theme << "setTitlebarColor" << map({}) << notImpl << QStringList{};

        // Without a width or height the target receives 480 x 270.
        QTest::newRow("mini setEnabled defaults") << mini << "setEnabled" << map({{"enabled", true}}) << ok << QStringList{"SetMiniPlayer(1,480,270)"};
        QTest::newRow("mini setEnabled double width") << mini << "setEnabled" << map({{"enabled", true}, {"width", 640.9}, {"height", int32_t(360)}}) << ok << QStringList{"SetMiniPlayer(1,640,360)"};
        // Only the low 32 bits of a 64-bit size are kept: 4294967296 + 700 arrives as 700. The
        // absent height takes its default of 270.
        QTest::newRow("mini setEnabled int64 low bits") << mini << "setEnabled" << map({{"enabled", true}, {"width", (int64_t(1) << 32) + 700}}) << ok << QStringList{"SetMiniPlayer(1,700,270)"};
        // Conversion cuts toward zero, so -3.7 becomes -3, and the negative height is passed on
        // unchanged to the target.
        QTest::newRow("mini setEnabled negative double") << mini << "setEnabled" << map({{"enabled", true}, {"height", -3.7}}) << ok << QStringList{"SetMiniPlayer(1,480,-3)"};
        // A size of the wrong type, or null, counts as absent and takes its default, even when the
        // call turns the mini player off.
        QTest::newRow("mini setEnabled text width") << mini << "setEnabled" << map({{"enabled", false}, {"width", "wide"}, {"height", EncodableValue()}}) << ok << QStringList{"SetMiniPlayer(0,480,270)"};
        // The flag is the one required entry; a valid width does not make up for a bad one.
        QTest::newRow("mini setEnabled text flag") << mini << "setEnabled" << map({{"enabled", "yes"}, {"width", 600}}) << noEnabled << QStringList{};
        QTest::newRow("mini setEnabled null") << mini << "setEnabled" << EncodableValue() << noArgs << QStringList{};
        QTest::newRow("mini isEnabled") << mini << "isEnabled" << EncodableValue() << "success false" << QStringList{};
        QTest::newRow("mini beginDrag") << mini << "beginDrag" << map({{"dx", 10.5}, {"dy", int32_t(20)}}) << ok << QStringList{"BeginDrag(10.5,20)"};
        // The two offsets are read independently, so integer and double can be mixed in one call.
        QTest::newRow("mini beginDrag int64") << mini << "beginDrag" << map({{"dx", int64_t(5)}, {"dy", -1.25}}) << ok << QStringList{"BeginDrag(5,-1.25)"};
        // Offsets that are not numbers count as 0, and a boolean is not taken as a number. The
        // drag still begins.
        QTest::newRow("mini beginDrag wrong kinds") << mini << "beginDrag" << map({{"dx", "a"}, {"dy", true}}) << ok << QStringList{"BeginDrag(0,0)"};
        QTest::newRow("mini beginDrag empty") << mini << "beginDrag" << map({}) << ok << QStringList{"BeginDrag(0,0)"};
        QTest::newRow("mini beginDrag null") << mini << "beginDrag" << EncodableValue() << noArgs << QStringList{};
        // The edge is cut to an integer as sizes are, so 5.9 becomes 5; a missing edge is passed
        // on as 0.
        QTest::newRow("mini beginResize double") << mini << "beginResize" << map({{"edge", 5.9}}) << ok << QStringList{"BeginResize(5)"};
        QTest::newRow("mini beginResize int64") << mini << "beginResize" << map({{"edge", int64_t(12)}}) << ok << QStringList{"BeginResize(12)"};
        QTest::newRow("mini beginResize missing") << mini << "beginResize" << map({}) << ok << QStringList{"BeginResize(0)"};
        QTest::newRow("mini beginResize null") << mini << "beginResize" << EncodableValue() << noArgs << QStringList{};
        QTest::newRow("mini event name") << mini << "miniPlayerChanged" << EncodableValue() << notImpl << QStringList{};
        // The full-screen method is unknown here, so calls cannot cross over between channels.
        QTest::newRow("mini fullscreen method") << mini << "setFullscreen" << map({{"enabled", true}}) << notImpl << QStringList{};
    }

    void handlers()
    {
        QFETCH(QString, channel);
        QFETCH(QString, method);
        QFETCH(EncodableValue, args);
        QFETCH(QString, reply);
        QFETCH(QStringList, calls);

        // Locals are destroyed in reverse order, so the channels go before the target and the
        // messenger they were given. Each row gets fresh objects, and no recorded call carries
        // over.
        InProcessMessengerPair pair;
        RecordingTarget target;
        WindowChannels channels(pair.runnerEnd(), target);
        MethodChannel app(pair.appEnd(), channel.toStdString());
        int replies = 0;
        MethodResponse got;
        // The callback writes to locals by reference, which works because the reply arrives before
        // the test function returns.
        app.invokeMethod(method.toStdString(), args, [&](const MethodResponse& r) {
            ++replies;
            got = r;
        });
        // Catches both a handler that never replies and one that replies twice, which comparing
        // the last response alone would miss.
        QCOMPARE(replies, 1);
        QCOMPARE(describe(got), reply);
        // For error and not-implemented rows the expected list is empty, so a refused call must
        // leave the target untouched.
        QCOMPARE(target.calls, calls);
    }

    void queriesReportTheWindowFlags()
    {
        InProcessMessengerPair pair;
        RecordingTarget target;
        // Set directly, since the recording setters do not change the flags. The table covers the
        // false answers; this test covers the true ones.
        target.fullscreen = true;
        target.mini = true;
        WindowChannels channels(pair.runnerEnd(), target);
        MethodChannel fs(pair.appEnd(), kFullscreenChannel);
        MethodChannel mini(pair.appEnd(), kMiniPlayerChannel);
        QStringList got;
        fs.invokeMethod("isFullscreen", {}, [&](const MethodResponse& r) { got << describe(r); });
        mini.invokeMethod("isEnabled", {}, [&](const MethodResponse& r) { got << describe(r); });
        QCOMPARE(got, (QStringList{"success true", "success true"}));
    }

    void eventsGoToTheApplication()
    {
        InProcessMessengerPair pair;
        RecordingTarget target;
        // Held by pointer so that the test can destroy the channels halfway through while the
        // messenger and target live on.
        auto channels = std::make_unique<WindowChannels>(pair.runnerEnd(), target);
        QStringList events;
        std::vector<std::unique_ptr<MethodChannel>> app;
        for (const char* name : {kFullscreenChannel, kMediaControlsChannel, kWindowThemeChannel, kMiniPlayerChannel}) {
            app.push_back(std::make_unique<MethodChannel>(pair.appEnd(), name));
            // The handler keeps its own copy of the name pointer, because the loop variable
            // changes with each pass, and shares the one event list so that order across channels
            // is visible.
            app.back()->setMethodCallHandler([&events, name](const MethodCall& call, const MethodReply& r) {
                events << QString("%1 %2 %3").arg(name, QString::fromStdString(call.method),
                                                  QString::fromStdString(call.arguments.debugString()));
                r.success();
            });
        }
        channels->SendToggleFullscreenRequested();
        channels->NotifyFullscreenChanged(true);
        channels->NotifyMiniPlayerChanged(false);
        channels->SendPlayPause();
        // The list is exact and in sending order, so it also shows that each event went to one
        // channel and that the theme channel received none.
        QCOMPARE(events, (QStringList{
            "velmora/window_fullscreen toggleFullscreenRequested null",
            "velmora/window_fullscreen fullscreenChanged {\"isFullscreen\": true}",
            "velmora/window_mini_player miniPlayerChanged {\"isMiniPlayer\": false}",
            "velmora/desktop_media_controls playPause null",
        }));

        // Closed channels answer nothing any more.
        channels.reset();
        MethodChannel fs(pair.appEnd(), kWindowThemeChannel);
        MethodChannel caller(pair.appEnd(), kFullscreenChannel);
        // Starts as success, so the check below passes only if the callback ran and delivered a
        // not-implemented answer.
        MethodResponse r = MethodResponse::success();
        caller.invokeMethod("isFullscreen", {}, [&](const MethodResponse& resp) { r = resp; });
        QVERIFY(r.isNotImplemented());
    }
};

// Nothing here needs a window or a display, so a core application without the GUI is enough.
QTEST_GUILESS_MAIN(TestWindowChannels)
#include "tst_window_channels.moc"
