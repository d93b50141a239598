// velmora-test: sources=telemetry_fixture.cpp timeout=120
// Crash reporter: skip rules, breadcrumbs, the "$exception" event built from a real stack, custom
// keys as global properties.
#include <QtTest>

#include "support/test_env.h"
#include "telemetry_fixture.h"
#include "utils/analytics_client.h"
#include "utils/clock.h"
#include "utils/crash_reporter.h"

using telemetry_test::keysOf;
using telemetry_test::str;

namespace {

// Recurses `depth` times, then captures the stack: a real trace at least `depth` frames deep.
__attribute__((noinline)) StackTrace deepStack(int depth)
{
    // At depth 0 the stack is captured with every caller still active, so deepStack(80) leaves 81
    // activations of this function on it, for depths 80 down to 0.
    if (depth <= 0)
        return StackTrace::current();
    StackTrace t = deepStack(depth - 1);
    asm volatile("" ::: "memory"); // keeps the call from becoming a loop
    return t;
}

} // namespace

// Drives the static CrashReporter and checks both places where an error can end up: the in-memory
// breadcrumb list and the "$exception" event that the capture fixture's server receives. A typical
// test records an error, flushes through the fixture and reads the JSON back. When the stack still
// has to be resolved, the event is queued later from a worker, so those tests wait for the queue
// to fill before they flush. Reporter and client state is shared by all the tests, and the exact
// breadcrumb counts hold only because init() starts each one afresh.
class TestCrashReporter : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void skipRules_data();
    void skipRules();
    void skippedErrorLeavesBreadcrumbOnly();
    void exceptionEventShape();
    void capturedStackIsResolvedOnlyForAReport();
    void longValueIsCut();
    void urlQueriesNeverLeave();
    void realStackIsCutTo50Frames();
    void lastTwentyBreadcrumbsTravel();
    void toolkitReports();
    void initializeAndCustomKeys();

private:
    // Declared before fx_, so that even plain member destruction would drop the fixture first and
    // the clock last.
    std::unique_ptr<ScopedManualClock> clock_;
    std::unique_ptr<telemetry_test::CaptureFixture> fx_;
};

void TestCrashReporter::initTestCase()
{
    // The clock stands still at this instant, so the breadcrumb tests can compare whole lines. The
    // 89 milliseconds are printed padded, as in 2026-03-04T05:06:07.089Z.
    clock_ = std::make_unique<ScopedManualClock>(QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7, 89), Qt::UTC));
    fx_ = std::make_unique<telemetry_test::CaptureFixture>();
}

void TestCrashReporter::cleanupTestCase()
{
    // Reverse order of creation: the fixture goes while the manual clock is still installed.
    fx_.reset();
    clock_.reset();
}

// Qt Test calls this before each test function and also before each data row, so every row of
// skipRules gets a fresh fixture and client too.
void TestCrashReporter::init()
{
    fx_->reset();
    fx_->initClient();
}

// Many rows come in pairs that differ in one detail, so that a rule which is too broad fails one
// row and a rule which is too narrow fails the other. Upper-case words such as REFUSED and WEBP
// check that matching ignores case.
void TestCrashReporter::skipRules_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("stack");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<bool>("skip");

    QTest::newRow("refused loopback") << "SocketException: Connection REFUSED (127.0.0.1:5000)" << "" << "" << true;
    QTest::newRow("refused elsewhere") << "Connection refused to 10.0.0.2" << "" << "" << false;
    // The reason can overrule the text: this reset connection is reported because of where it
    // happened, while the next row has the same text with another reason and is skipped.
    QTest::newRow("never-skip reason") << "SocketException: Connection reset by peer" << ""
                                       << "MediaKitHlsProxy::manifest" << false;
    QTest::newRow("other reason skips") << "SocketException: Connection reset by peer" << ""
                                        << "SecureStorage::read" << true;
    // "Write failed" counts as noise by itself, but not when the text also names
    // FileSystemException, as in the row below.
    QTest::newRow("write failed alone") << "Write failed: disk" << "" << "" << true;
    QTest::newRow("write failed in file system") << "FileSystemException: WRITE FAILED" << "" << "" << false;
    QTest::newRow("bad fd in file system") << "FileSystemException: bad file descriptor" << "" << "" << false;
    // A timeout alone is reported. It takes a second marker in the text, such as an HLS segment or
    // "Future not completed", to have it skipped.
    QTest::newRow("timeout alone") << "TimeoutException after 0:00:15" << "" << "" << false;
    QTest::newRow("timeout hls segment") << "TimeoutException: HLS segment 3" << "" << "" << true;
    QTest::newRow("timeout future") << "TimeoutException: Future not completed" << "" << "" << true;
    QTest::newRow("host lookup") << "Failed host lookup: 'api.example'" << "" << "" << true;
    QTest::newRow("disposed player") << "Bad state: Player has been disposed" << "" << "" << true;
    // Here the segment marker is in the stack and not in the text, so the rules have to look at
    // both.
    QTest::newRow("hls seg closed") << "Connection closed while receiving data" << "#0 fetch at x:hls:seg-4" << ""
                                    << true;
    // Nothing in the text "StateError: boom" asks for a skip; the proxy's segment function in the
    // stack decides.
    QTest::newRow("proxy segment in stack") << "StateError: boom" << "#0 MediaKitHlsProxy::segment at p.cpp:10" << ""
                                            << true;
    // "Failed to load" is skipped for an image file name; the settings.json row below keeps the
    // rule from swallowing other failed loads.
    QTest::newRow("image load") << "Failed to load https://cdn/x/poster.WEBP" << "" << "" << true;
    QTest::newRow("image reader") << "QImageReader: Unable to read image data" << "" << "" << true;
    QTest::newRow("load without image") << "Failed to load settings.json" << "" << "" << false;
    QTest::newRow("semaphore timeout") << "Превышен таймаут семафора" << "" << "" << true;
    QTest::newRow("exo source") << "ExoPlaybackException: Source error" << "" << "" << true;
    QTest::newRow("plain bug") << "RangeError: index 5 out of range" << "" << "" << false;
}

void TestCrashReporter::skipRules()
{
    QFETCH(QString, text);
    QFETCH(QString, stack);
    QFETCH(QString, reason);
    QFETCH(bool, skip);
    // An empty column means that no trace was given at all, which is not the same as a trace
    // without frames.
    const std::optional<StackTrace> trace =
        stack.isEmpty() ? std::nullopt : std::optional<StackTrace>(StackTrace::fromText(stack));
    // The error type is the constant "E", so names such as SocketException reach the rules only
    // through the text of the row.
    QCOMPARE(CrashReporter::shouldSkip(ReportedError(QStringLiteral("E"), text), trace, nullptr, reason), skip);
}

void TestCrashReporter::skippedErrorLeavesBreadcrumbOnly()
{
    // Long enough to push the breadcrumb text past its limit of 180 characters.
    const QString longTail(300, QLatin1Char('x'));
    // The line break in this text has to come out as a space, because a breadcrumb is a single
    // line.
    CrashReporter::recordError(
        ReportedError(QStringLiteral("SocketException"), QStringLiteral("Connection refused\n127.0.0.1 ") + longTail));
    CrashReporter::recordError(ReportedError(QStringLiteral("SocketException"), QStringLiteral("Broken pipe")),
                               std::nullopt, QStringLiteral("Api::get"));
    const QStringList crumbs = CrashReporter::breadcrumbs();
    QCOMPARE(crumbs.size(), 2);
    // The prefix takes 29 characters, so 151 of the 300 x's survive the cut at 180. The three dots
    // are added after the cut and make the error text 183 characters long.
    const QString expected = (QStringLiteral("Connection refused 127.0.0.1 ") + longTail).left(180);
    QCOMPARE(crumbs[0], QStringLiteral("2026-03-04T05:06:07.089Z skipped_non_fatal error=") + expected + "...");
    // The reason comes before the error text. The first breadcrumb was recorded without a reason
    // and has no "reason=" part at all.
    QCOMPARE(crumbs[1], QStringLiteral("2026-03-04T05:06:07.089Z skipped_non_fatal reason=Api::get error=Broken pipe"));
    // Flushing forces out whatever is queued, so a request count of zero shows that the skipped
    // errors queued no event.
    fx_->flush();
    QCOMPARE(fx_->server().totalCount(), 0);
}

void TestCrashReporter::exceptionEventShape()
{
    // The only breadcrumb the event may carry. The size check further down also shows that a
    // reported error does not add a breadcrumb of its own.
    CrashReporter::log(QStringLiteral("step one"));
    // Goes in as a plain C++ exception, so the reporter has to find the type name itself. Both
    // "\r\n" and "\n" must turn into one space each.
    CrashReporter::recordError(std::runtime_error("line one\r\nline two\nthree"), std::nullopt,
                               QStringLiteral("SecureStorage::write"));
    // The current stack is resolved on a worker thread; the event follows.
    QVERIFY(testsupport::waitUntil([] { return PostHogClient::queueLength() > 0; }));
    fx_->flush();
    const auto events = fx_->events(QStringLiteral("$exception"));
    QCOMPARE(events.size(), 1);
    const auto props = events[0]["properties"];
    // Properties up to "$lib" are common to events and are not examined here. Were "$lib" missing,
    // indexOf would give -1, mid(0) would return the whole list and the comparison would fail.
    const QStringList keys = keysOf(props);
    QCOMPARE(keys.mid(keys.indexOf(QStringLiteral("$lib")) + 1),
             (QStringList{"$exception_list", "reason", "breadcrumbs"}));
    QCOMPARE(str(props["reason"]), QStringLiteral("SecureStorage::write"));
    QCOMPARE(props["breadcrumbs"].size(), size_t(1));
    QCOMPARE(str(props["breadcrumbs"][0]), QStringLiteral("2026-03-04T05:06:07.089Z step one"));

    QCOMPARE(props["$exception_list"].size(), size_t(1));
    const auto ex = props["$exception_list"][0];
    QCOMPARE(keysOf(ex), (QStringList{"type", "value", "mechanism", "stacktrace"}));
    QCOMPARE(str(ex["type"]), QStringLiteral("std::runtime_error"));
    QCOMPARE(str(ex["value"]), QStringLiteral("line one line two three"));
    // Comparing the dumped text pins the order of the members as well as their values.
    QCOMPARE(ex["mechanism"].dump(), std::string(R"({"handled":true,"synthetic":false})"));
    QCOMPARE(str(ex["stacktrace"]["type"]), QStringLiteral("raw"));
    // No stack given: the current one, with frames in the application's own module.
    const auto frames = ex["stacktrace"]["frames"];
    QVERIFY(frames.size() > 0);
    // One matching frame is enough, since a real stack also passes through Qt and the C library.
    // No stack was given, so the capture happens inside the reporter, whose module counts as the
    // application.
    bool anyInApp = false;
    for (const auto& f : frames) {
        const QStringList fk = keysOf(f);
        QCOMPARE(fk.first(), QStringLiteral("platform"));
        QCOMPARE(fk.last(), QStringLiteral("in_app"));
        QCOMPARE(str(f["platform"]), QStringLiteral("custom"));
        QVERIFY(!str(f["function"]).isEmpty());
        // Frames of the application's module name their source file where debug information is read.
        const QString file = str(f["filename"]);
        const bool withSource = file.endsWith(QStringLiteral(".cpp")) || file.endsWith(QStringLiteral(".h"));
        anyInApp = anyInApp || (f["in_app"].get<bool>() && withSource);
    }
    QVERIFY(anyInApp);
}

// Uses one trace for three errors and watches isResolved() on the caller's own object. The
// reporter receives the trace wrapped in an optional, yet the last check sees it resolved, so
// copies of a StackTrace share their resolved state.
void TestCrashReporter::capturedStackIsResolvedOnlyForAReport()
{
    // Collection off: no report is built, so the captured stack is never resolved (a secure-store
    // failure at start-up used to make every start read the debug information).
    const StackTrace trace = StackTrace::current();
    // Switched back on below, before the skipped error; the later steps depend on that.
    CrashReporter::setCollectionEnabled(false);
    CrashReporter::recordError(ReportedError(QStringLiteral("PlatformException"), QStringLiteral("no secret service")),
                               trace, QStringLiteral("SecureStorage::read"));
    QVERIFY(!trace.isResolved());
    // Skipped by its text: a breadcrumb at once, still nothing resolved.
    CrashReporter::setCollectionEnabled(true);
    CrashReporter::recordError(ReportedError(QStringLiteral("SocketException"), QStringLiteral("Broken pipe")), trace);
    QVERIFY(!trace.isResolved());
    // Exactly one: the skipped error left it, and the error recorded while collection was off left
    // none.
    QCOMPARE(CrashReporter::breadcrumbs().size(), 1);
    // A report: resolved off the UI thread, then sent with its frames.
    CrashReporter::recordError(ReportedError(QStringLiteral("StateError"), QStringLiteral("reported")), trace);
    // Resolution and queueing happen on another path than this call, so flushing without the wait
    // could find an empty queue.
    QVERIFY(testsupport::waitUntil([] { return PostHogClient::queueLength() > 0; }));
    QVERIFY(trace.isResolved());
    fx_->flush();
    const auto frames =
        fx_->events(QStringLiteral("$exception")).first()["properties"]["$exception_list"][0]["stacktrace"]["frames"];
    QVERIFY(frames.size() > 0);
}

void TestCrashReporter::longValueIsCut()
{
    // 700 characters are cut to 500 and "..." is added, which gives the 503 checked below. The
    // trace has no frames to resolve, so the test can flush at once.
    CrashReporter::recordError(ReportedError(QStringLiteral("StateError"), QString(700, QLatin1Char('v'))),
                               StackTrace::fromFrames({}));
    fx_->flush();
    const auto ex = fx_->events(QStringLiteral("$exception")).first()["properties"]["$exception_list"][0];
    const QString value = str(ex["value"]);
    QCOMPARE(value.size(), 503);
    QVERIFY(value.endsWith(QStringLiteral("v...")));
    QCOMPARE(ex["stacktrace"]["frames"].size(), size_t(0));
    // No breadcrumbs yet: the member is left out.
    QVERIFY(!fx_->events(QStringLiteral("$exception")).first()["properties"].contains("breadcrumbs"));
}

// Covers three ways a URL can get out: a logged line, the breadcrumb of a skipped error and the
// value of a reported one. User info, query and fragment are removed, while scheme, host, port and
// path stay.
void TestCrashReporter::urlQueriesNeverLeave()
{
    CrashReporter::log(QStringLiteral("api.get url=https://user:pw@api.example:8443/api/GetUser?token=abc#frag done"));
    CrashReporter::recordError(ReportedError(QStringLiteral("SocketException"),
                                             QStringLiteral("Broken pipe at http://10.0.0.1/x?key=secret")));
    // The report that gets sent; the two breadcrumbs recorded above travel with it, so one request
    // body shows all three texts.
    CrashReporter::recordError(ReportedError(QStringLiteral("StateError"),
                                             QStringLiteral("bad answer from https://api.example/api/M?token=abc")),
                               StackTrace::fromFrames({}));
    const QStringList crumbs = CrashReporter::breadcrumbs();
    QVERIFY(crumbs[0].endsWith(QStringLiteral(" api.get url=https://api.example:8443/api/GetUser done")));
    QVERIFY(crumbs[1].endsWith(QStringLiteral(" error=Broken pipe at http://10.0.0.1/x")));
    fx_->flush();
    // The raw body is searched instead of single properties, so a leak in any member would be
    // found.
    const auto body = fx_->server().requestsForPath(telemetry_test::kCapturePath).first().body;
    QVERIFY(!body.contains("token") && !body.contains("secret") && !body.contains("pw@"));
    // Shows that the body really holds the report; without it the negative checks above would also
    // pass on an unrelated request.
    QVERIFY(body.contains("bad answer from https://api.example/api/M"));
}

void TestCrashReporter::realStackIsCutTo50Frames()
{
    const StackTrace trace = deepStack(80);
    // Makes sure that there is something to cut. On failure the message gives the actual number of
    // frames.
    QVERIFY2(trace.frames().size() >= 80, qPrintable(QString::number(trace.frames().size())));
    // The text contains function names, so the trace is already resolved when recordError receives
    // it. That is why no wait comes before the flush.
    QVERIFY(trace.toString().contains(QStringLiteral("deepStack")));
    CrashReporter::recordError(ReportedError(QStringLiteral("StateError"), QStringLiteral("deep")), trace);
    fx_->flush();
    const auto frames =
        fx_->events(QStringLiteral("$exception")).first()["properties"]["$exception_list"][0]["stacktrace"]["frames"];
    QCOMPARE(frames.size(), size_t(50));
    // Innermost first and named: the member from the binary's symbols; the file is the source file
    // where debug information is read, else the module's absolute path.
    QVERIFY(str(frames[1]["function"]).contains(QStringLiteral("deepStack")));
    // Frame 1 is examined instead of frame 0 because it lies inside the recursion whether or not
    // the capture function itself takes the first place.
    const QString file = str(frames[1]["filename"]);
    QVERIFY2(file.endsWith(QStringLiteral("tst_crash_reporter.cpp")) ||
                 (file.startsWith(QLatin1Char('/')) && file.endsWith(QStringLiteral("tst_crash_reporter"))),
             qPrintable(file));
    // The line number is optional, but a frame must not carry a zero or negative one as a
    // placeholder.
    QVERIFY(!frames[1].contains("lineno") || frames[1]["lineno"].get<int>() > 0);
    // The test program is not the application's module: its frames are named but not "in_app".
    QVERIFY(!frames[1]["in_app"].get<bool>());
}

void TestCrashReporter::lastTwentyBreadcrumbsTravel()
{
    // Logs m0 to m24. Keeping the last 20 drops m0 to m4, so the event starts at m5 and ends at
    // m24, oldest first.
    for (int i = 0; i < 25; ++i)
        CrashReporter::log(QStringLiteral("m%1").arg(i));
    CrashReporter::recordError(ReportedError(QStringLiteral("StateError"), QStringLiteral("after logs")),
                               StackTrace::fromFrames({}));
    fx_->flush();
    const auto crumbs = fx_->events(QStringLiteral("$exception")).first()["properties"]["breadcrumbs"];
    QCOMPARE(crumbs.size(), size_t(20));
    QVERIFY(str(crumbs[0]).endsWith(QStringLiteral(" m5")));
    QVERIFY(str(crumbs[19]).endsWith(QStringLiteral(" m24")));
}

// Sends three toolkit reports, of which the first two are skipped and leave breadcrumbs. Only the
// layout error becomes an event.
void TestCrashReporter::toolkitReports()
{
    // Skipped for its overflow text. The layout report below names the same library and is still
    // sent, so the library name alone does not decide here.
    ToolkitErrorReport overflow;
    overflow.error = ReportedError(QStringLiteral("FlutterError"), QStringLiteral("A RenderFlex OVERFLOWED by 3 pixels"));
    overflow.library = QStringLiteral("rendering library");
    CrashReporter::recordFlutterError(overflow);

    ToolkitErrorReport image;
    image.error = ReportedError(QStringLiteral("Exception"), QStringLiteral("codec failed"));
    // The text "codec failed" says nothing about images; the library name is what ties this report
    // to them.
    image.library = QStringLiteral("image resource service");
    CrashReporter::recordFlutterError(image);

    ToolkitErrorReport layout;
    layout.error = ReportedError(QStringLiteral("FlutterError"), QStringLiteral("RenderBox was not laid out"));
    layout.library = QStringLiteral("rendering library");
    layout.stack = StackTrace::fromText(QStringLiteral("#0 RenderBox.size at app/components/card.cpp:12:3\n"
                                                       "#1 QWidget::event (/usr/include/qwidget.h:40)"));
    CrashReporter::recordFlutterError(layout);

    QCOMPARE(CrashReporter::breadcrumbs().size(), 2);
    fx_->flush();
    const auto events = fx_->events(QStringLiteral("$exception"));
    QCOMPARE(events.size(), 1);
    const auto props = events[0]["properties"];
    QCOMPARE(str(props["library"]), QStringLiteral("rendering library"));
    QVERIFY(!props.contains("reason"));
    const auto frames = props["$exception_list"][0]["stacktrace"]["frames"];
    QCOMPARE(frames.size(), size_t(2));
    // A relative path under app/ counts as the application's own code, while the absolute system
    // header in the second frame does not.
    QCOMPARE(frames[0].dump(), std::string(R"({"platform":"custom","lang":"cpp","function":"RenderBox.size",)"
                                           R"("filename":"app/components/card.cpp","lineno":12,"colno":3,"in_app":true})"));
    QCOMPARE(str(frames[1]["filename"]), QStringLiteral("/usr/include/qwidget.h"));
    QCOMPARE(frames[1]["in_app"].get<bool>(), false);
}

void TestCrashReporter::initializeAndCustomKeys()
{
    // init() has already started the client, so it is reset here to let
    // CrashReporter::initialize() bring it up by itself.
    PostHogClient::resetForTests();
    QCoro::waitFor(CrashReporter::initialize());
    // Set after initialize() has finished, yet the loop below expects the value on app_opened as
    // well as on the later event.
    CrashReporter::setCustomKey(QStringLiteral("api_host"), QStringLiteral("b.example"));
    PostHogClient::capture(QStringLiteral("later"));
    fx_->flush();
    QCOMPARE(fx_->eventNames(), (QStringList{"app_opened", "later"}));
    for (const auto& e : fx_->events()) {
        QCOMPARE(str(e["properties"]["environment"]), QStringLiteral("production"));
        QCOMPARE(str(e["properties"]["api_host"]), QStringLiteral("b.example"));
    }
}

// Runs the tests with a QCoreApplication and no display. The moc file is included below because
// the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestCrashReporter)
#include "tst_crash_reporter.moc"
