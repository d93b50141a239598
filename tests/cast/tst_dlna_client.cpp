// Our DLNA control point against a fake renderer on loopback (real UDP searches, real HTTP): the
// renderer is found by name, hostile announcements are not listed, and a session drives playback
// (media request, start seek, play retry and a dispose during its wait, relative seeks, volume,
// polling) and ends when the renderer goes away but not when it is only slow. Root devices behind
// one host and port stay apart.
#include <QSignalSpy>
#include <QtTest>

#include "anime_description_page/providers/cast/dlna/dlna_cast_client.h"
#include "anime_description_page/providers/cast/dlna/dlna_cast_session.h"
#include "support/fake_dlna_renderer.h"
#include "support/test_env.h"
#include "utils/async.h"
#include "utils/clock.h"

using testsupport::FakeDlnaRenderer;

namespace tst_dlna_client_detail {

// Runs the DLNA client over loopback sockets against a fake renderer that records the searches and
// actions it receives and can be told to answer with a fault, hang or vanish. optionsFor points
// discovery at the fake's own search port, and sessionOn goes from there through connect to an
// open session that a test then drives. Network answers take real event loop time, while retry,
// poll and timeout delays run on the application clock, which most session tests replace with a
// manual one once the session is open. So a test first waits until a request or timer exists and
// then advances the clock. finish() and the spawned lambdas run the coroutines and hand back their
// exceptions.
DlnaDiscovery::Options optionsFor(const FakeDlnaRenderer& renderer)
{
    DlnaDiscovery::Options o;
    o.group = QHostAddress::LocalHost;
    o.port = renderer.ssdpPort();
    o.bindAddress = QHostAddress::LocalHost;
    return o;
}

// Runs `task` to its end, spinning the event loop (network answers need it).
template <typename T>
bool finish(QCoro::Task<T>&& task, std::exception_ptr* error = nullptr)
{
    // Set after the try block, so it becomes true whether the task returned or threw.
    bool done = false;
    // The lambda takes the task and the pointers as parameters, not captures: parameters are kept
    // in the coroutine frame, while captures would die with the lambda object at the end of this
    // statement.
    spawn([](QCoro::Task<T> t, bool* d, std::exception_ptr* e) -> QCoro::Task<void> {
        try {
            co_await std::move(t);
        } catch (...) {
            // Written only when the task throws, so a caller that reuses `error` must clear it
            // first. Without a pointer the exception is dropped and the result is still true: it
            // says that the task ended, not that it succeeded.
            if (e)
                *e = std::current_exception();
        }
        *d = true;
    }(std::move(task), &done, error));
    // False means that the wait ran out before the task ended.
    return testsupport::waitUntil([&] { return done; });
}

QString errorText(const std::exception_ptr& e)
{
    // An exception_ptr can be read only by throwing it again. The text is copied into a QString
    // while the exception is still alive; a null pointer gives an empty string.
    try {
        if (e)
            std::rethrow_exception(e);
    } catch (const std::exception& x) {
        return QString::fromUtf8(x.what());
    }
    return QString();
}

// A device of another protocol.
class OtherDevice final : public CastDevice {
public:
    // The protocol is what connect must refuse; the other answers are placeholders that make the
    // class concrete.
    CastProtocol protocol() const override { return CastProtocol::airPlay; }
    QString name() const override { return QStringLiteral("AirPlay"); }
    QString description() const override { return QString(); }
    bool isAvailable() const override { return true; }
    bool supportsVolume() const override { return false; }
    bool equals(const CastDevice& o) const override { return o.protocol() == protocol(); }
    // Objects that compare equal need equal hashes, and a constant satisfies that for equals()
    // above.
    std::size_t hash() const override { return 0; }
};

} // namespace tst_dlna_client_detail

using namespace tst_dlna_client_detail;

// Each test builds its own renderer, and what the tests share is the process-wide clock. QtTest
// calls the private slots as tests, except init, cleanup and the _data slot, which supplies the
// rows for the test of the same name.
class TstDlnaClient : public QObject {
    Q_OBJECT
private slots:
    // Removes a clock that an earlier test may have left set; cleanup() does the same on the way
    // out.
    void init() { Clock::setInstance(nullptr); }
    void cleanup() { Clock::setInstance(nullptr); }
    void constructingOpensNoSocket();
    void findsTheRendererByName();
    void rootDevicesBehindOneHostAndPortStayApart();
    void hostileAnnouncementsAreNotListed_data();
    void hostileAnnouncementsAreNotListed();
    void connectRefusesAnotherProtocol();
    void loadSendsTheMediaAndSeeksToTheStart();
    void playIsRetriedOnceAfterOneSecond();
    void disposeDuringThePlayRetryWaitSendsNothingMore();
    void relativeSeeksClampOnlyToAKnownDuration();
    void volumeStepsRoundTrip();
    void pollsReportPositionAndDuration();
    void aVanishedRendererEndsTheSessionASlowOneDoesNot();
    void controlFailuresCarryTheirText();
    void nothingHappensAfterDispose();

private:
    // Finds `renderer` through a real client and opens a session on it.
    CastSessionPtr sessionOn(FakeDlnaRenderer& renderer, std::unique_ptr<DlnaCastClient>& client);
};

// The client is handed back through the reference so that it lives on in the test beside the
// session. Callers declare it before the session, so the session is released first. The result is
// null if no device was found in time or connect failed.
CastSessionPtr TstDlnaClient::sessionOn(FakeDlnaRenderer& renderer, std::unique_ptr<DlnaCastClient>& client)
{
    client = std::make_unique<DlnaCastClient>(optionsFor(renderer));
    // Spawned because the device list fills while the search goes on. Tests install their manual
    // clock after this function, since the search rounds must run in real time here.
    spawn(client->startDiscovery());
    // On a busy machine the description can outlast its 5 s limit: the next search round (every
    // 5 s) asks for it again.
    if (!testsupport::waitUntil([&] { return !client->devices().isEmpty(); }, 30000))
        return nullptr;
    CastSessionPtr session;
    // finish() drops a task's result, so this wrapper stores the session through a pointer.
    auto connectTask = [](DlnaCastClient* c, CastDevicePtr d, CastSessionPtr* out) -> QCoro::Task<void> {
        *out = co_await c->connect(std::move(d));
    }(client.get(), client->devices().first(), &session);
    // If connect throws, finish() swallows it and `session` stays null, which the callers check.
    finish(std::move(connectTask));
    return session;
}

void TstDlnaClient::constructingOpensNoSocket()
{
    FakeDlnaRenderer tv(QStringLiteral("Гостиная"));
    DlnaCastClient client(optionsFor(tv));
    // One pass of the event loop, so that a search put off by the constructor would show up in the
    // count.
    QTest::qWait(0);
    QCOMPARE(tv.searchCount(), 0);
    QVERIFY(!client.isSearching());
}

void TstDlnaClient::findsTheRendererByName()
{
    FakeDlnaRenderer tv(QStringLiteral("Гостиная"));
    DlnaCastClient client(optionsFor(tv));
    QSignalSpy lists(&client, &CastProtocolClient::devicesChanged);
    spawn(client.startDiscovery());
    QVERIFY(testsupport::waitUntil([&] { return !client.devices().isEmpty(); }));
    QCOMPARE(tv.searchCount(), 3); // every device, renderers, AV transports
    const CastDevicePtr d = client.devices().first();
    QCOMPARE(d->name(), QStringLiteral("Гостиная"));
    QCOMPARE(d->description(), QStringLiteral("urn:schemas-upnp-org:device:MediaRenderer:1"));
    QCOMPARE(d->protocol(), CastProtocol::dlna);
    QVERIFY(d->isAvailable() && d->supportsVolume());
    // Three answers of one renderer make one entry, described once.
    QVERIFY(testsupport::waitUntil([&] { return tv.http().countPath(QStringLiteral("/description.xml")) >= 1; }));
    // Gives a second request for the description time to arrive before the exact count.
    QTest::qWait(50);
    QCOMPARE(tv.http().countPath(QStringLiteral("/description.xml")), 1);
    QCOMPARE(client.devices().size(), 1);

    // Stopping keeps the last list; a restart waits a second and searches again.
    spawn(client.stopDiscovery());
    // Read with no event loop turn in between, so stopping must take effect at once.
    QVERIFY(!client.isSearching());
    QCOMPARE(client.devices().size(), 1);
    finish(client.startDiscovery());
    // Three searches from the first round and three from the restart.
    QVERIFY(testsupport::waitUntil([&] { return tv.searchCount() == 6; }));
    client.dispose();
    QVERIFY(!client.isSearching());
}

// Windows shows several root devices on port 2869, one URLBase for all, their descriptions told
// apart only by the query. Each is its own entry, and the list stays put from one search round to
// the next.
void TstDlnaClient::rootDevicesBehindOneHostAndPortStayApart()
{
    FakeDlnaRenderer host(QStringLiteral("Гостиная"));
    // All three devices get the same URLBase, and the two added below even share a path, differing
    // only after the question mark. An identity built from host, port or path would merge them.
    host.setUrlBase(host.http().url(QStringLiteral("/")).toString());
    host.addRootDevice(QStringLiteral("/upnphost/udhisapi.dll?content=uuid:one"), QStringLiteral("Кухня"));
    host.addRootDevice(QStringLiteral("/upnphost/udhisapi.dll?content=uuid:two"), QStringLiteral("Спальня"));
    DlnaDiscovery::Options options = optionsFor(host);
    // A round every 100 ms in place of the usual 5 s lets several pass within the test.
    options.searchPeriodMs = 100;
    DlnaCastClient client(options);
    QStringList names;
    int lists = 0;
    // Counts every announced list and keeps the latest names. They are sorted because the order in
    // which the descriptions arrive is not fixed.
    QObject::connect(&client, &CastProtocolClient::devicesChanged, &client, [&](const QList<CastDevicePtr>& devices) {
        ++lists;
        names.clear();
        for (const CastDevicePtr& d : devices)
            names << d->name();
        names.sort();
    });
    spawn(client.startDiscovery());
    const QStringList all{QStringLiteral("Гостиная"), QStringLiteral("Кухня"), QStringLiteral("Спальня")};
    QVERIFY2(testsupport::waitUntil([&] { return names == all; }), qPrintable(names.join(',')));
    // Several rounds later: nothing flipped, nothing re-read.
    const int listsSeen = lists;
    const int searches = host.searchCount();
    // Nine more searches are three full rounds of three.
    QVERIFY(testsupport::waitUntil([&] { return host.searchCount() >= searches + 9; }));
    QCOMPARE(names, all);
    // No further signal: rounds that find the same devices must not announce the list again.
    QCOMPARE(lists, listsSeen);
    // The count is by path without the query, so 2 means one read for each of the two added
    // devices.
    QCOMPARE(host.http().countPath(QStringLiteral("/upnphost/udhisapi.dll")), 2);
    const QList<CastDevicePtr> devices = client.devices();
    QVERIFY(!devices[0]->equals(*devices[1]) && !devices[1]->equals(*devices[2]) && !devices[0]->equals(*devices[2]));
    client.dispose();
}

// Each row names one variant; the test below turns it into a single change to a renderer.
void TstDlnaClient::hostileAnnouncementsAreNotListed_data()
{
    QTest::addColumn<QString>("variant");
    QTest::newRow("foreign LOCATION") << "location";
    QTest::newRow("control URL on another host") << "control";
    QTest::newRow("URLBase on another host") << "urlbase";
    QTest::newRow("gateway device") << "gateway";
    QTest::newRow("description with entities") << "dtd";
}

void TstDlnaClient::hostileAnnouncementsAreNotListed()
{
    QFETCH(QString, variant);
    // The gateway row changes the device type alone. It has to be set at construction, unlike the
    // other variants.
    FakeDlnaRenderer tv(QStringLiteral("Чужой"), variant == QLatin1String("gateway")
                                                     ? QStringLiteral("urn:schemas-upnp-org:device:InternetGatewayDevice:1")
                                                     : QStringLiteral("urn:schemas-upnp-org:device:MediaRenderer:1"));
    // One of the two control URLs points to another host while the other stays on the renderer; a
    // single foreign one must be enough to refuse it. The host is from a range reserved for
    // documentation.
    if (variant == QLatin1String("control"))
        tv.setControlUrls(QStringLiteral("http://192.0.2.1/ctl"), QStringLiteral("/control/RenderingControl"));
    if (variant == QLatin1String("urlbase"))
        tv.setUrlBase(QStringLiteral("http://192.0.2.1:8080/"));
    // With the entity expanded the name would read aaaa. The device must stay off the list even
    // though its type is a media renderer.
    if (variant == QLatin1String("dtd"))
        tv.setRawDescription(QByteArray("<!DOCTYPE root [<!ENTITY a \"aaaa\">]><root><device><deviceType>"
                                        "urn:schemas-upnp-org:device:MediaRenderer:1</deviceType>"
                                        "<friendlyName>&a;</friendlyName></device></root>"));
    if (variant == QLatin1String("location")) {
        // The answer names 127.0.0.2 while it comes from 127.0.0.1.
        tv.setLocationOverride(QStringLiteral("http://127.0.0.2:%1/description.xml").arg(tv.http().port()));
    }
    DlnaCastClient client(optionsFor(tv));
    QSignalSpy lists(&client, &CastProtocolClient::devicesChanged);
    spawn(client.startDiscovery());
    // The search settles after MX + 1 s with the (empty) list.
    QVERIFY(testsupport::waitUntil([&] { return !lists.isEmpty(); }, 6000));
    // An empty result is announced too, so the signal tells a search that has settled on nothing
    // from one still running.
    QVERIFY(client.devices().isEmpty());
    // A foreign LOCATION must be refused before any HTTP request. The other variants can be judged
    // only from the description, so there it is fetched.
    if (variant == QLatin1String("location"))
        QCOMPARE(tv.http().countPath(QStringLiteral("/description.xml")), 0);
    QVERIFY(tv.actions().isEmpty());
}

void TstDlnaClient::connectRefusesAnotherProtocol()
{
    // Default options and no discovery: the refusal must not depend on a search.
    DlnaCastClient client;
    std::exception_ptr error;
    finish(client.connect(std::make_shared<OtherDevice>()), &error);
    try {
        // Thrown again here, not through errorText, because the typed catch gives access to the
        // name and message fields.
        std::rethrow_exception(error);
    } catch (const CastArgumentError& e) {
        QCOMPARE(e.name, QStringLiteral("device"));
        QCOMPARE(e.message, QStringLiteral("Not a DLNA device"));
        return;
    } catch (...) {
    }
    // Reached when connect failed with an exception of another type.
    QFAIL("no argument error");
}

void TstDlnaClient::loadSendsTheMediaAndSeeksToTheStart()
{
    FakeDlnaRenderer tv(QStringLiteral("TV"));
    std::unique_ptr<DlnaCastClient> client;
    CastSessionPtr session = sessionOn(tv, client);
    QVERIFY(session);
    QVERIFY(session->keepsPlayingAfterClose());
    QVERIFY(tv.actions().isEmpty()); // nothing is sent before load

    // Installed once the session is open, so that the start seek's delay can be stepped through
    // exactly.
    ScopedManualClock clock;
    // The ampersands and angle brackets in the URL and title must survive being put into XML.
    CastMedia media{QStringLiteral("http://cdn.example/e1.mp4?a=1&b=2"), QStringLiteral("A & B <1>"),
                    std::chrono::seconds(600)};
    QVERIFY(finish(session->load(media)));
    const auto set = tv.actions(QStringLiteral("SetAVTransportURI"));
    QCOMPARE(set.size(), 1);
    // The body is compared with the one the wire code builds, so this checks that it is sent
    // unchanged; the currentUri check below shows that the receiver reads the original URL back
    // out of it.
    QCOMPARE(set.first().body, DlnaWire::setAvTransportUriBody(media.url, media.title));
    // The double quotes are part of the header's value.
    QCOMPARE(set.first().soapAction, QByteArray("\"urn:schemas-upnp-org:service:AVTransport:1#SetAVTransportURI\""));
    QVERIFY(set.first().contentType.startsWith("text/xml"));
    QCOMPARE(tv.currentUri(), media.url);

    // The seek is due one second after the load: nothing at 999 ms, and the next millisecond sends
    // it.
    clock->advance(999);
    QVERIFY(tv.actions(QStringLiteral("Seek")).isEmpty());
    clock->advance(1);
    QVERIFY(testsupport::waitUntil([&] { return !tv.lastSeekTarget().isEmpty(); }));
    // The start of 600 s would be 00:10:00; the seek is expected one second earlier, at 599 s.
    QCOMPARE(tv.lastSeekTarget(), QStringLiteral("00:09:59"));
    session->dispose();
}

void TstDlnaClient::playIsRetriedOnceAfterOneSecond()
{
    FakeDlnaRenderer tv(QStringLiteral("TV"));
    std::unique_ptr<DlnaCastClient> client;
    CastSessionPtr session = sessionOn(tv, client);
    QVERIFY(session);
    ScopedManualClock clock;

    // A queued answer serves one request. The first Play gets this fault and the repeated one the
    // renderer's normal answer.
    tv.enqueueActionAnswer(QStringLiteral("Play"), FakeDlnaRenderer::upnpFault(701, QStringLiteral("Not ready")));
    bool done = false;
    std::exception_ptr error;
    // The retry's wait is a timer of the clock, set once the client has read the fault answer.
    int timersBefore = clock->pendingTimers();
    // Spawned instead of run by finish(), because the clock has to be advanced while play() is
    // still waiting.
    spawn([](CastSession* s, bool* d, std::exception_ptr* e) -> QCoro::Task<void> {
        try {
            co_await s->play();
        } catch (...) {
            *e = std::current_exception();
        }
        *d = true;
    }(session.get(), &done, &error));
    QVERIFY(testsupport::waitUntil([&] { return tv.actions(QStringLiteral("Play")).size() == 1; }));
    // Advancing before the retry's timer exists would not fire it, and play() would then stay
    // pending.
    QVERIFY(testsupport::waitUntil([&] { return clock->pendingTimers() > timersBefore; }));
    QVERIFY(!done);
    clock->advance(1000);
    QVERIFY(testsupport::waitUntil([&] { return done; }));
    // A retry that succeeds hides the first fault from the caller.
    QVERIFY(!error);
    QCOMPARE(tv.actions(QStringLiteral("Play")).size(), 2);
    QCOMPARE(tv.transportState(), QStringLiteral("PLAYING"));

    // Two failures fail play with the renderer's text.
    tv.enqueueActionAnswer(QStringLiteral("Play"), FakeDlnaRenderer::upnpFault(701, QStringLiteral("Not ready")));
    // Queued faults are used in order: 701 answers the first attempt and 702 the retry.
    tv.enqueueActionAnswer(QStringLiteral("Play"), FakeDlnaRenderer::upnpFault(702, QStringLiteral("Still not")));
    done = false;
    timersBefore = clock->pendingTimers();
    spawn([](CastSession* s, bool* d, std::exception_ptr* e) -> QCoro::Task<void> {
        try {
            co_await s->play();
        } catch (...) {
            *e = std::current_exception();
        }
        *d = true;
    }(session.get(), &done, &error));
    // Two Plays come from the first half, so the third is the new first attempt.
    QVERIFY(testsupport::waitUntil([&] { return tv.actions(QStringLiteral("Play")).size() == 3; }));
    QVERIFY(testsupport::waitUntil([&] { return clock->pendingTimers() > timersBefore; }));
    clock->advance(1000);
    QVERIFY(testsupport::waitUntil([&] { return done; }));
    // The error reported is that of the second attempt, not of the first.
    QCOMPARE(errorText(error), QStringLiteral("UPnP error 702: Still not"));
    session->dispose();
}

// Casting stopped while a failed Play waits its second to be repeated: play ends quietly and the
// renderer gets no second Play.
void TstDlnaClient::disposeDuringThePlayRetryWaitSendsNothingMore()
{
    FakeDlnaRenderer tv(QStringLiteral("TV"));
    std::unique_ptr<DlnaCastClient> client;
    CastSessionPtr session = sessionOn(tv, client);
    QVERIFY(session);
    ScopedManualClock clock;
    tv.enqueueActionAnswer(QStringLiteral("Play"), FakeDlnaRenderer::upnpFault(701, QStringLiteral("Not ready")));
    bool done = false;
    std::exception_ptr error;
    // The wait begins once the client has read the fault: it says so in its debug line.
    static bool retryAnnounced = false;
    // A message handler is a plain function pointer, so the lambda cannot capture and needs a
    // static to write to. A static keeps its value between runs in one process, hence the reset.
    retryAnnounced = false;
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& m) {
        retryAnnounced = retryAnnounced || m.startsWith(QLatin1String("DLNA play failed, retrying: "));
    });
    spawn([](CastSession* s, bool* d, std::exception_ptr* e) -> QCoro::Task<void> {
        try {
            co_await s->play();
        } catch (...) {
            *e = std::current_exception();
        }
        *d = true;
    }(session.get(), &done, &error));
    const bool waiting = testsupport::waitUntil([&] { return retryAnnounced; });
    // The old handler goes back before the check, since a failing QVERIFY returns from the test
    // and would leave this one installed.
    qInstallMessageHandler(previous);
    QVERIFY(waiting);
    session->dispose();
    // Moves past the whole retry delay, so a timer that survived the dispose would fire and send a
    // second Play.
    clock->advance(DlnaCastSession::kPlayRetryDelayMs);
    QVERIFY(testsupport::waitUntil([&] { return done; }));
    // Being disposed during the wait is not an error for the caller of play().
    QVERIFY(!error);
    QCOMPARE(tv.actions(QStringLiteral("Play")).size(), 1);
}

void TstDlnaClient::relativeSeeksClampOnlyToAKnownDuration()
{
    FakeDlnaRenderer tv(QStringLiteral("TV"));
    std::unique_ptr<DlnaCastClient> client;
    CastSessionPtr session = sessionOn(tv, client);
    QVERIFY(session);
    // rel and duration are what the renderer reports, change is the step in seconds, and target is
    // the time the Seek must carry.
    struct Row {
        QString rel, duration;
        qint64 change;
        QString target;
    };
    // In the first three rows 40 + 10 gives 50, 55 + 10 = 65 is held at the length of 60, and 5 -
    // 10 = -5 is held at 0. In the last two the length is unknown, so 40 + 10 stays 50 with no
    // upper limit.
    const QList<Row> rows = {
        {QStringLiteral("0:00:40"), QStringLiteral("0:01:00"), 10, QStringLiteral("00:00:50")},
        {QStringLiteral("0:00:55"), QStringLiteral("0:01:00"), 10, QStringLiteral("00:01:00")},
        {QStringLiteral("0:00:05"), QStringLiteral("0:01:00"), -10, QStringLiteral("00:00:00")},
        // A renderer that does not know the length: the seek is not pinned to 0.
        {QStringLiteral("0:00:40"), QStringLiteral("NOT_IMPLEMENTED"), 10, QStringLiteral("00:00:50")},
        {QStringLiteral("0:00:40"), QStringLiteral("0:00:00"), 10, QStringLiteral("00:00:50")},
    };
    for (const Row& row : rows) {
        tv.setRelTime(row.rel);
        tv.setTrackDuration(row.duration);
        // The values were set just before, so seekBy has to ask the renderer for them.
        QVERIFY(finish(session->seekBy(std::chrono::seconds(row.change))));
        QCOMPARE(tv.lastSeekTarget(), row.target);
    }
    session->dispose();
}

void TstDlnaClient::volumeStepsRoundTrip()
{
    FakeDlnaRenderer tv(QStringLiteral("TV"));
    std::unique_ptr<DlnaCastClient> client;
    CastSessionPtr session = sessionOn(tv, client);
    QVERIFY(session);
    tv.setVolume(50);
    // The step is a fraction of the full scale of 100, so 0.1 turns 50 into 60 and -0.1 takes it
    // back.
    QVERIFY(finish(session->changeVolume(0.1)));
    QCOMPARE(tv.volume(), 60);
    QVERIFY(finish(session->changeVolume(-0.1)));
    QCOMPARE(tv.volume(), 50);
    tv.setVolume(95);
    QVERIFY(finish(session->changeVolume(0.1)));
    // 95 + 10 would be 105 and is held at 100.
    QCOMPARE(tv.volume(), 100);
    // Each of the three steps reads the current volume first. That is why the 95 set at the
    // renderer itself is taken into account.
    QCOMPARE(tv.actions(QStringLiteral("GetVolume")).size(), 3);
    QVERIFY(tv.actions(QStringLiteral("SetVolume")).last().soapAction.contains("RenderingControl:1#SetVolume"));
    session->dispose();
}

void TstDlnaClient::pollsReportPositionAndDuration()
{
    FakeDlnaRenderer tv(QStringLiteral("TV"));
    std::unique_ptr<DlnaCastClient> client;
    CastSessionPtr session = sessionOn(tv, client);
    QVERIFY(session);
    ScopedManualClock clock;
    QList<CastPlaybackStatus> seen;
    connect(session.get(), &CastSession::status, this, [&](const CastPlaybackStatus& s) { seen.append(s); });
    // No start position, so no start seek is mixed in with the polls.
    QVERIFY(finish(session->load({QStringLiteral("http://cdn.example/e.mp4"), QStringLiteral("E"), std::nullopt})));
    tv.setRelTime(QStringLiteral("1:02:03"));
    tv.setTrackDuration(QStringLiteral("1:30:00"));
    // Advancing by exactly one period yields exactly one status.
    clock->advance(DlnaCastSession::kPollPeriodMs);
    QVERIFY(testsupport::waitUntil([&] { return seen.size() == 1; }));
    // 1:02:03 is 3600 + 120 + 3 = 3723 s, or 3 723 000 ms.
    QCOMPARE(seen.last().position, std::chrono::milliseconds(3723'000));
    QCOMPARE(seen.last().duration, std::optional<std::chrono::milliseconds>(std::chrono::minutes(90)));

    tv.setTrackDuration(QStringLiteral("0:00:00"));
    tv.setRelTime(QStringLiteral("gibberish"));
    clock->advance(DlnaCastSession::kPollPeriodMs);
    QVERIFY(testsupport::waitUntil([&] { return seen.size() == 2; }));
    // A position that cannot be parsed counts as 0 and a zero length as unknown; the status is
    // still sent.
    QCOMPARE(seen.last().position, std::chrono::milliseconds(0));
    QVERIFY(!seen.last().duration);
    session->dispose();
}

void TstDlnaClient::aVanishedRendererEndsTheSessionASlowOneDoesNot()
{
    FakeDlnaRenderer tv(QStringLiteral("TV"));
    std::unique_ptr<DlnaCastClient> client;
    CastSessionPtr session = sessionOn(tv, client);
    QVERIFY(session);
    ScopedManualClock clock;
    QSignalSpy ended(session.get(), &CastSession::ended);
    QVERIFY(finish(session->load({QStringLiteral("http://cdn.example/e.mp4"), QStringLiteral("E"), std::nullopt})));

    // Requests are still received but get no answer, which is how a slow renderer looks to the
    // client.
    tv.setHangControl(true);
    clock->advance(DlnaCastSession::kPollPeriodMs);
    QVERIFY(testsupport::waitUntil([&] { return tv.actions(QStringLiteral("GetPositionInfo")).size() == 1; }));
    clock->advance(DlnaControl::kRequestTimeoutMs); // the slow poll times out (and later polls start)
    // Leaves the event loop time to deliver an end signal, were one sent after the timeout.
    QTest::qWait(50);
    QCOMPARE(ended.count(), 0);

    tv.setHangControl(false);
    tv.vanish();
    // Now the connection itself fails, and unlike a timeout that ends the session on the next
    // poll.
    clock->advance(DlnaCastSession::kPollPeriodMs);
    QVERIFY(testsupport::waitUntil([&] { return ended.count() == 1; }));
    session->dispose(); // a second end is not sent
    QCOMPARE(ended.count(), 1);
}

void TstDlnaClient::controlFailuresCarryTheirText()
{
    FakeDlnaRenderer tv(QStringLiteral("TV"));
    std::unique_ptr<DlnaCastClient> client;
    CastSessionPtr session = sessionOn(tv, client);
    QVERIFY(session);
    ScopedManualClock clock;
    std::exception_ptr error;

    tv.enqueueActionAnswer(QStringLiteral("Pause"), FakeDlnaRenderer::upnpFault(701, QStringLiteral("Transition not available")));
    finish(session->pause(), &error);
    QCOMPARE(errorText(error), QStringLiteral("UPnP error 701: Transition not available"));

    // An HTTP error without a UPnP fault in its body is reported by its status; the body text does
    // not appear.
    tv.enqueueActionAnswer(QStringLiteral("Stop"), testsupport::FakeAnswer::withStatus(503, "busy"));
    finish(session->stop(), &error);
    QCOMPARE(errorText(error), QStringLiteral("HttpException: status 503"));

    tv.setHangControl(true);
    // Still holds the 503 error, so it is cleared to make sure the next text comes from the
    // timeout.
    error = nullptr;
    bool done = false;
    spawn([](CastSession* s, bool* d, std::exception_ptr* e) -> QCoro::Task<void> {
        try {
            co_await s->stop();
        } catch (...) {
            *e = std::current_exception();
        }
        *d = true;
    }(session.get(), &done, &error));
    // The 503 case sent the first Stop. Once the second has reached the renderer the request is
    // under way, and the clock can run it into its time limit.
    QVERIFY(testsupport::waitUntil([&] { return tv.actions(QStringLiteral("Stop")).size() == 2; }));
    clock->advance(DlnaControl::kRequestTimeoutMs);
    QVERIFY(testsupport::waitUntil([&] { return done; }));
    QVERIFY(errorText(error).startsWith(QStringLiteral("TimeoutException")));

    // Hanging is switched off first, so that the failure comes from the lost connection and not
    // from another timeout.
    tv.setHangControl(false);
    tv.vanish();
    finish(session->pause(), &error);
    QVERIFY2(errorText(error).startsWith(QStringLiteral("SocketException")), qPrintable(errorText(error)));
    session->dispose();
}

void TstDlnaClient::nothingHappensAfterDispose()
{
    FakeDlnaRenderer tv(QStringLiteral("TV"));
    std::unique_ptr<DlnaCastClient> client;
    CastSessionPtr session = sessionOn(tv, client);
    QVERIFY(session);
    ScopedManualClock clock;
    // Attached before the load, so a status from any poll would be counted.
    QSignalSpy statuses(session.get(), &CastSession::status);
    QVERIFY(finish(session->load({QStringLiteral("http://cdn.example/e.mp4"), QStringLiteral("E"), std::nullopt})));
    // A poll in flight when the session is disposed is dropped.
    tv.enqueueActionAnswer(QStringLiteral("GetPositionInfo"),
                           testsupport::FakeAnswer::text(FakeDlnaRenderer::soapAnswer(
                                                             QString::fromLatin1(DlnaWire::kAvTransport),
                                                             QStringLiteral("GetPositionInfo"),
                                                             {{QStringLiteral("RelTime"), QStringLiteral("0:00:10")}}))
                               .after(100));
    clock->advance(DlnaCastSession::kPollPeriodMs);
    // The answer is held back by 100 ms, so the dispose below falls between the request and its
    // answer.
    QVERIFY(testsupport::waitUntil([&] { return tv.actions(QStringLiteral("GetPositionInfo")).size() == 1; }));
    session->dispose();
    const qsizetype before = tv.actions().size();
    // Longer than the 100 ms delay, so the late answer has come in by the time the statuses are
    // counted.
    QTest::qWait(200);
    // Ten periods would bring further polls if the timer had outlived the dispose.
    clock->advance(10 * DlnaCastSession::kPollPeriodMs);
    QTest::qWait(50);
    QCOMPARE(statuses.count(), 0);
    QCOMPARE(tv.actions().size(), before);
}

// No widgets are used here, so a QCoreApplication is enough for the event loop and the test needs
// no display.
QTEST_GUILESS_MAIN(TstDlnaClient)
#include "tst_dlna_client.moc"
