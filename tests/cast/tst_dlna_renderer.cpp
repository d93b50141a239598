// velmora-test: timeout=180
// Our DLNA control point against a real renderer (gmediarender, picture into a clocked appsink) in a
// private network namespace, so no packet leaves the machine: a multicast M-SEARCH from
// 10.231.0.1 is answered with the renderer's description URL; through the cast state and the real
// client the renderer is found by name, plays a WebM served over HTTPS (position advances,
// duration read, the start position is sought), pauses and resumes, its volume round-trips, and
// killing it ends the cast and moves the in-app player. Skips without the rights for a namespace
// or without gmediarender.
#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <QtTest>

#include "anime_description_page/providers/cast/cast_provider.h"
#include "anime_description_page/providers/cast/dlna/dlna_cast_client.h"
#include "anime_description_page/providers/cast/dlna/dlna_control.h"
#include "playback/player_fixture.h"
#include "provider_container.h"
#include "support/fake_backend.h"
#include "support/private_network.h"
#include "support/task_runner.h"
#include "support/test_ca.h"

using testsupport::PrivateNetwork;

// Qt Test runs the slots in declaration order, and they share one renderer process, one media
// server and one temporary directory set up by initTestCase. The last test kills the renderer, so
// a new test that needs it has to be declared before that one. Waits are polls with a time limit,
// because renderer and cast state change on their own schedule.
class TstDlnaRenderer : public QObject {
    Q_OBJECT

    static constexpr quint16 kRendererPort = 49494;
    // gmediarender refuses a non-ASCII name on its command line.
    static constexpr const char* kRendererName = "Velmora Test Renderer";

    // Holds the generated WebM and is removed on destruction. It is declared first, so it is
    // destroyed after the process and the media server.
    QTemporaryDir dir_;
    QProcess renderer_;
    std::unique_ptr<testsupport::FakeBackend> media_;

    // Ties discovery to the private interface and its address. A period of 1'000 ms leaves room
    // for about 15 searches within the 15'000 ms discovery wait.
    static DlnaDiscovery::Options options()
    {
        DlnaDiscovery::Options o;
        o.interfaceName = QString::fromLatin1(PrivateNetwork::kInterface);
        o.bindAddress = QHostAddress(QString::fromLatin1(PrivateNetwork::kAddress));
        o.searchPeriodMs = 1'000;
        return o;
    }

private slots:
    void initTestCase()
    {
        // Both skip checks come before any process is started, so cleanup then finds the renderer
        // not running.
        if (!testsupport::privateNetworkSkipReason().isEmpty())
            QSKIP(qPrintable(testsupport::privateNetworkSkipReason()));
        const QString gmr = QStandardPaths::findExecutable(QStringLiteral("gmediarender"));
        if (gmr.isEmpty())
            QSKIP("gmediarender is not installed (scripts/install-deps installs it)");
        QString error;
        QVERIFY2(testsupport::setUpVethPair(&error), qPrintable(error));

        // A 40 s WebM. The player state hands out https links only, so the renderer's TLS library
        // trusts the test CA inside the namespace.
        testsupport::trustTestCa();
        QVERIFY2(testsupport::trustInPrivateNetwork(testsupport::TestCa::shared().caCertificatePem(), dir_.path(), &error),
                 qPrintable(error));
        const QString video = dir_.filePath(QStringLiteral("e1.webm"));
        QProcess ffmpeg;
        // 40 s at 10 frames per second is 400 small frames, quick to encode. The duration check in
        // the cast test (39 s to 41 s) relies on this length.
        ffmpeg.start(QStringLiteral("ffmpeg"), {"-v", "error", "-f", "lavfi", "-i", "testsrc=duration=40:size=160x120:rate=10",
                                                "-c:v", "libvpx", "-b:v", "100k", "-y", video});
        // waitForFinished also returns false when ffmpeg could not be started, so a missing ffmpeg
        // fails the run instead of skipping it.
        QVERIFY(ffmpeg.waitForFinished(60'000) && ffmpeg.exitCode() == 0);
        QFile f(video);
        QVERIFY(f.open(QIODevice::ReadOnly));
        media_ = std::make_unique<testsupport::FakeBackend>();
        // Byte ranges as a real media server answers them: the renderer seeks by range requests.
        const QByteArray bytes = f.readAll();
        // The bytes are captured by value, since the handler outlives this function.
        media_->setPathHandler(QStringLiteral("/e1.webm"), [bytes](const testsupport::RecordedRequest& r) {
            const QByteArray range = r.header("range");
            qsizetype from = 0;
            if (range.startsWith("bytes="))
                from = range.mid(6, range.indexOf('-') - 6).toLongLong();
            // A start of 0, an unreadable one or one past the end gets the whole file.
            // "bytes=500-" and "bytes=500-999" both give 500, as the end of the range is not read;
            // "bytes=-500" has no text before the dash and gives 0.
            if (from <= 0 || from >= bytes.size())
                return testsupport::FakeAnswer::text(bytes).withHeader("Content-Type", "video/webm").withHeader("Accept-Ranges", "bytes");
            // For a 1000-byte file and a start of 500 this sends the last 500 bytes with
            // "Content-Range: bytes 500-999/1000".
            testsupport::FakeAnswer partial = testsupport::FakeAnswer::text(bytes.mid(from), 206);
            partial.withHeader("Content-Type", "video/webm")
                .withHeader("Accept-Ranges", "bytes")
                .withHeader("Content-Range", QByteArray("bytes ") + QByteArray::number(from) + "-"
                                                 + QByteArray::number(bytes.size() - 1) + "/" + QByteArray::number(bytes.size()));
            return partial;
        });

        // Merged channels and the log on stdout let readAll() put the renderer's whole output into
        // a failure message.
        renderer_.setProcessChannelMode(QProcess::MergedChannels);
        // The port and the name are fixed because the tests compare against them: the port in the
        // description URL, the name when picking the device.
        renderer_.start(gmr, {"--logfile=stdout", "-I", QString::fromLatin1(PrivateNetwork::kInterface), "-p", QString::number(kRendererPort),
                              "-u", "0b6a4d6e-cast-test-renderer", "-f", QString::fromUtf8(kRendererName),
                              "--gstout-videosink", "appsink", "--gstout-audiosink", "fakesink"});
        // This proves only that the process was launched, not that it already answers searches,
        // hence the repeated attempts in the tests.
        QVERIFY(renderer_.waitForStarted(10'000));
    }

    void cleanupTestCase()
    {
        // Normally the last test has already killed the renderer; this covers a run where an
        // earlier check failed.
        if (renderer_.state() != QProcess::NotRunning) {
            renderer_.kill();
            renderer_.waitForFinished(5'000);
        }
    }

    void aMulticastSearchIsAnswered()
    {
        QUdpSocket socket;
        // An M-SEARCH is answered by unicast to the sending port, so any free port will do and the
        // group need not be joined.
        QVERIFY(socket.bind(QHostAddress(QString::fromLatin1(PrivateNetwork::kAddress)), 0));
        // Without this the system's routing would choose the interface for the multicast datagram.
        socket.setMulticastInterface(QNetworkInterface::interfaceFromName(QString::fromLatin1(PrivateNetwork::kInterface)));
        const QByteArray search = DlnaWire::mSearch(QStringLiteral("239.255.255.250:1900"),
                                                    QString::fromLatin1(DlnaWire::kMediaRenderer));
        std::optional<SsdpAnswer> answer;
        const bool answered = testsupport::waitUntil(
            [&] {
                // Sent again on each pass: UDP may lose a datagram, and the renderer may still be
                // starting.
                socket.writeDatagram(search, QHostAddress(QStringLiteral("239.255.255.250")), 1900);
                if (socket.waitForReadyRead(500)) {
                    while (socket.hasPendingDatagrams()) {
                        const QNetworkDatagram d = socket.receiveDatagram();
                        // A datagram the parser refuses leaves an earlier answer untouched.
                        if (auto a = DlnaWire::parseSsdpAnswer(d.data(), d.senderAddress()))
                            answer = a;
                    }
                }
                return answer.has_value();
            },
            20'000);
        QVERIFY2(answered, qPrintable(QString::fromUtf8(renderer_.readAll())));
        QCOMPARE(answer->location.toString(),
                 QStringLiteral("http://%1:%2/description.xml").arg(QLatin1String(PrivateNetwork::kAddress)).arg(kRendererPort));
    }

    void theCastStatePlaysOnTheRenderer()
    {
        using namespace std::chrono_literals;
        resetProvidersForTests();
        playback_test::PlayerFixture f;
        auto episode = f.addEpisode(31, std::nullopt, media_->url(QStringLiteral("/e1.webm")).toString());
        episode->name = QStringLiteral("Серия 1");
        auto& player = f.makePlayer();
        QVERIFY(testsupport::run(player.initializeController(false)));
        f.backend->setHandler(QStringLiteral("Episode"), [](const testsupport::RecordedRequest&) {
            return testsupport::FakeAnswer::json(QByteArray("{}"));
        });
        CastProvider::ClientList clients;
        clients.push_back(std::make_unique<DlnaCastClient>(options()));
        // Takes the player by pointer, so it is declared after the fixture and destroyed before
        // it.
        CastProvider cast(&player, std::move(clients));

        cast.startDiscoveryIfNeeded();
        CastDevicePtr device;
        QVERIFY(testsupport::waitUntil(
            [&] {
                for (const auto& d : cast.devices())
                    if (d->name() == QString::fromUtf8(kRendererName))
                        device = d;
                return device != nullptr;
            },
            15'000));

        QVERIFY(testsupport::run(cast.startCasting(device, episode, PlayerType::internal, 8s, EpisodeQuality::hd, true)));
        QVERIFY2(cast.session(), "no session");
        QVERIFY(testsupport::waitUntil([&] { return cast.isPlaying(); }, 10'000));
        // The start position is sought (8 s - 1 s), then playback goes on from there.
        QVERIFY2(testsupport::waitUntil([&] { return cast.status() && cast.status()->position >= 7s; }, 20'000),
                 qPrintable(QString::fromUtf8(renderer_.readAll().right(3000))));
        // The duration is optional and may arrive later than the position, so it is awaited before
        // the next line dereferences it.
        QVERIFY(testsupport::waitUntil([&] { return cast.status() && cast.status()->duration; }, 20'000));
        QVERIFY(*cast.status()->duration >= 39s && *cast.status()->duration <= 41s);
        // A second, later position shows that playback is running and that the first value was not
        // merely the seek target.
        const auto before = cast.status()->position;
        QVERIFY2(testsupport::waitUntil([&] { return cast.status() && cast.status()->position > before; }, 10'000),
                 qPrintable(QString::fromUtf8(renderer_.readAll().right(2500))));

        cast.pause();
        // Seeing the pause take effect first matters: otherwise the wait after play() could be met
        // by the state from before the pause.
        QVERIFY(testsupport::waitUntil([&] { return !cast.isPlaying(); }, 10'000));
        cast.play();
        QVERIFY(testsupport::waitUntil([&] { return cast.isPlaying(); }, 10'000));

        // Volume: one step up is read back through GetVolume.
        auto dlnaDevice = std::dynamic_pointer_cast<const DlnaCastDevice>(device);
        // A second control for the same renderer reads the volume directly, independent of what
        // the cast state believes.
        DlnaControl control(dlnaDevice->renderer());
        const auto volumeBefore = testsupport::run(control.volume());
        QVERIFY(volumeBefore);
        cast.volumeUp();
        QVERIFY(testsupport::waitUntil(
            [&] {
                const auto now = testsupport::run(control.volume());
                // One step is 10, capped at 100: 50 becomes 60, 95 becomes 100.
                return now && *now == std::min(100, *volumeBefore + 10);
            },
            10'000));

        // The renderer goes away: the cast ends and the in-app player continues where it was.
        const auto last = cast.status()->position;
        // Cleared so that a seekTo found below can only come from the time after the renderer was
        // lost.
        f.engine().calls.clear();
        renderer_.kill();
        renderer_.waitForFinished(5'000);
        QVERIFY(testsupport::waitUntil([&] { return !cast.device(); }, 20'000));
        QVERIFY(testsupport::waitUntil([&] { return f.engine().count(QStringLiteral("seekTo ")) >= 1; }));
        // mid(7) cuts off "seekTo " and leaves the number, which must be in the same unit as
        // last.count(). The player may not resume before the last position known from the cast.
        QVERIFY(f.engine().calls.filter(QStringLiteral("seekTo ")).first().mid(7).toLongLong() >= last.count());
        QVERIFY(testsupport::waitForExchangesToEnd());
        cast.dispose();
    }
};

int main(int argc, char** argv)
{
    // Has to come first: a socket belongs to the namespace it was created in, so the application
    // and everything it opens must be created after the switch.
    testsupport::enterPrivateNetwork(argc, argv);
    QApplication app(argc, argv);
    TstDlnaRenderer test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_dlna_renderer.moc"
