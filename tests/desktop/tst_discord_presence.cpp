// Discord rich presence against a fake Discord client of ours (a QLocalServer in a private 0700
// folder): the handshake and SET_ACTIVITY bytes, repeats dropped, READY late, twice or never,
// frames split over reads and doubled in one, opcodes 2 to 4, bad JSON, ERROR replies, negative
// and oversized lengths, a failed write forgetting the activity, a socket of another user, no
// Discord at all, and the activity texts.
#include <QtTest>
#include <QLocalServer>
#include <QLocalSocket>
#include <QRegularExpression>
#include <QtEndian>
#include <unistd.h>

#include "support/test_env.h"
#include "utils/build_settings.h"
#include "utils/clock.h"
#include "utils/discord_activity_service.h"
#include "utils/discord_ipc_client.h"
#include "utils/discord_ipc_transport.h"

namespace tst_discord_presence_detail {

// A message handler is a plain function pointer and cannot capture anything, so the handler and
// the tests share the lines through this function's static list.
QStringList& logLines()
{
    static QStringList lines;
    return lines;
}

// The category is compared by content, since it comes as a C string that may also be null.
// Messages of other categories are not stored.
void collectLog(QtMsgType, const QMessageLogContext& context, const QString& message)
{
    if (context.category && QByteArray(context.category) == "velmora.discord")
        logLines() << message;
}

// Builds one IPC frame: opcode and payload length as little-endian 32-bit numbers, then the
// payload. frame(3, "{}") gives 03 00 00 00 02 00 00 00 and the two bytes of text. Passing
// `length` writes a header that does not match the payload, for the tests on impossible lengths.
QByteArray frame(qint32 opcode, const QByteArray& payload, std::optional<qint32> length = std::nullopt)
{
    QByteArray header(8, '\0');
    qToLittleEndian<qint32>(opcode, header.data());
    qToLittleEndian<qint32>(length.value_or(qint32(payload.size())), header.data() + 4);
    return header + payload;
}

const QByteArray kReady = "{\"cmd\":\"DISPATCH\",\"evt\":\"READY\",\"data\":{\"v\":1}}";

// One fake Discord client: records every frame it receives and answers the handshake as told.
class FakeDiscord : public QObject {
public:
    // What follows a handshake: one READY, two READYs with the first split over two writes, or
    // silence so that the client runs into its timeout.
    enum class Answer { ready, readyTwiceSplit, nothing };
    // Read when the handshake arrives, so a test sets it before it starts the service.
    Answer answer = Answer::ready;
    QByteArray stream;                        // every byte received, all connections
    // Complete frames only, in order of completion over all connections, each with its payload but
    // without the header.
    QList<std::pair<qint32, QByteArray>> frames;
    // Entries are never removed, so the size is the number of connections accepted so far, which
    // is how the tests notice a reconnect. A pointer turns null if its socket is deleted.
    QList<QPointer<QLocalSocket>> peers;

    explicit FakeDiscord(const QString& path)
    {
        // Must be set before listen() to take effect on the socket file; it limits access to the
        // user running the test.
        server_.setSocketOptions(QLocalServer::UserAccessOption);
        if (!server_.listen(path))
            qWarning() << "fake Discord cannot listen:" << server_.errorString();
        connect(&server_, &QLocalServer::newConnection, this, [this] {
            while (QLocalSocket* peer = server_.nextPendingConnection()) {
                peers << peer;
                // Each connection collects its own bytes. The lambda's copy of the shared pointer
                // keeps the buffer alive as long as the connection to readyRead exists.
                auto buffer = std::make_shared<QByteArray>();
                connect(peer, &QLocalSocket::readyRead, this, [this, peer, buffer] {
                    const QByteArray bytes = peer->readAll();
                    stream += bytes;
                    *buffer += bytes;
                    // One read may carry several frames or part of one, so the loop goes on while
                    // a full header is present and leaves the rest for the next read.
                    while (buffer->size() >= 8) {
                        const qint32 op = qFromLittleEndian<qint32>(buffer->constData());
                        const qint32 len = qFromLittleEndian<qint32>(buffer->constData() + 4);
                        // With a length of 2 a frame needs 10 bytes; at 9 the loop stops and the
                        // header stays in the buffer to be read again.
                        if (buffer->size() < 8 + len)
                            break;
                        frames << std::make_pair(op, buffer->mid(8, len));
                        // The frame is removed before the next round, so the following header is
                        // again at offset 0.
                        buffer->remove(0, 8 + len);
                        if (op == DiscordIpcClient::kOpHandshake)
                            answerHandshake(peer);
                    }
                });
            }
        });
    }

    // The handshake has an opcode of its own and is not counted. After start-up the result is 0,
    // and each activity update adds one.
    int activityFrames() const
    {
        int n = 0;
        for (const auto& f : frames)
            n += f.first == DiscordIpcClient::kOpFrame ? 1 : 0;
        return n;
    }
    QLocalSocket* lastPeer() const { return peers.isEmpty() ? nullptr : peers.last().data(); }
    // Goes to the newest connection and needs one to exist. The flush hands the bytes over at once
    // instead of at the next turn of the event loop.
    void send(const QByteArray& bytes)
    {
        lastPeer()->write(bytes);
        lastPeer()->flush();
    }

private:
    void answerHandshake(QLocalSocket* peer)
    {
        if (answer == Answer::ready) {
            peer->write(frame(DiscordIpcClient::kOpFrame, kReady));
        } else if (answer == Answer::readyTwiceSplit) {
            const QByteArray ready = frame(DiscordIpcClient::kOpFrame, kReady);
            peer->write(ready.left(11)); // the header and three bytes of the payload
            peer->flush();
            // Gives the client a chance to read the 11 bytes by themselves; otherwise both writes
            // could arrive as one read and the split would not be tested.
            QCoreApplication::processEvents();
            QCoreApplication::processEvents();
            // The remainder of the first READY and a whole second one go out in a single write, so
            // the client has to find the frame border itself.
            peer->write(ready.mid(11) + ready);
        }
        peer->flush();
    }

    QLocalServer server_;
};

} // namespace tst_discord_presence_detail

// Needed for optionals to serve as data columns. The macro has to stand at global scope and before
// the first addColumn() or QFETCH that uses the type.
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(std::optional<int>)

using namespace tst_discord_presence_detail;

// Runs the one service instance against FakeDiscord servers on sockets in a temporary folder.
// init() and cleanup() reset the service, the build settings and the user id reader around each
// test. Time comes from a manual clock, so the READY timeout passes only when a test advances it.
// What the service does inwardly is read from its log lines, what it sends from the frames the
// fake has recorded.
class TestDiscordPresence : public QObject {
    Q_OBJECT

    std::unique_ptr<ScopedManualClock> clock_;
    std::unique_ptr<testsupport::TempDir> dir_;
    QtMessageHandler previousHandler_ = nullptr;
    static constexpr const char* kClientId = "1234567890123456789";

    DiscordActivityService& service() { return DiscordActivityService::instance(); }
    QString endpoint(int i) const { return dir_->filePath(QStringLiteral("discord-ipc-%1").arg(i)); }
    // Compares only the start of a line, because many messages end in an error text that depends
    // on the system or the parser.
    bool logged(const QString& prefix) const
    {
        for (const QString& line : logLines())
            if (line.startsWith(prefix))
                return true;
        return false;
    }
    // Connects through `discord` at endpoint 0 and shows "/" once.
    bool connectAndShowHome(FakeDiscord& discord)
    {
        // Tests that begin with this helper start from one activity frame and one connection, so
        // their later counts of 2 mean one more of each.
        QCoro::waitFor(service().initialize());
        if (!service().isConnected())
            return false;
        QCoro::waitFor(service().showRoute(QStringLiteral("/")));
        return testsupport::waitUntil([&] { return discord.activityFrames() == 1; });
    }

private slots:
    void initTestCase()
    {
        // The checked messages include debug output, which the category would otherwise be free to
        // suppress.
        QLoggingCategory::setFilterRules(QStringLiteral("velmora.discord.debug=true"));
        previousHandler_ = qInstallMessageHandler(collectLog);
    }
    void cleanupTestCase()
    {
        qInstallMessageHandler(previousHandler_);
    }

    void init()
    {
        clock_ = std::make_unique<ScopedManualClock>();
        dir_ = std::make_unique<testsupport::TempDir>();
        QVERIFY(QFile::setPermissions(dir_->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        // The service outlives the single test, so a connection or remembered activity from the
        // test before would change what is sent here.
        service().resetForTests();
        // Endpoints are tried in this order. Most tests listen on the first; the second serves
        // those where the first one is refused or silent.
        service().setEndpointNamesForTests({endpoint(0), endpoint(1)});
        // Without a client id the service would not try to connect at all.
        BuildSettings::instance().discordClientId = QString::fromLatin1(kClientId);
        // An empty function takes out a reader left by another test, so the user id is no longer
        // made up.
        LocalSocketDiscordIpcTransport::setPeerUidReaderForTests({});
        // Comes last so that lines logged during the resets do not count for the test.
        logLines().clear();
    }

    void cleanup()
    {
        service().resetForTests();
        // Some tests clear the client id; the defaults keep that from leaking out of them.
        BuildSettings::instance() = BuildSettings::defaults();
        LocalSocketDiscordIpcTransport::setPeerUidReaderForTests({});
        clock_.reset();
    }

    void handshakeAndActivityAreSentByteForByteAndRepeatsAreDropped()
    {
        FakeDiscord discord(endpoint(0));
        QCoro::waitFor(service().initialize());
        QVERIFY(service().isConnected());
        QVERIFY(logged("Discord activity ready"));
        const QByteArray handshake = QByteArray("{\"v\":1,\"client_id\":\"") + kClientId + "\"}";
        // Checked against the start of the whole stream: nothing may be sent ahead of the
        // handshake.
        QVERIFY(discord.stream.startsWith(frame(DiscordIpcClient::kOpHandshake, handshake)));

        QCoro::waitFor(service().showRoute(QStringLiteral("/")));
        QVERIFY(testsupport::waitUntil([&] { return discord.activityFrames() == 1; }));
        const auto [opcode, payload] = discord.frames.last();
        QCOMPARE(opcode, DiscordIpcClient::kOpFrame);
        // The manual clock has not moved since the service started, so the time read now is also
        // the start time in the payload.
        const qint64 start = clock_->clock().now().toMSecsSinceEpoch();
        // The pattern fixes the order of the keys and all the values; only the nonce, which
        // differs between runs, is left open. The braces are escaped because they are special in a
        // regular expression.
        const QString expected =
            QStringLiteral("^\\{\"cmd\":\"SET_ACTIVITY\",\"args\":\\{\"pid\":%1,\"activity\":\\{\"name\":\"V E L M O R A\","
                           "\"details\":\"Главная\",\"state\":\"В приложении\",\"type\":0,\"timestamps\":\\{\"start\":%2\\},"
                           "\"assets\":\\{\\}\\}\\},\"nonce\":\"[0-9a-f]+-[0-9a-f]{4}\"\\}$")
                .arg(QCoreApplication::applicationPid())
                .arg(start);
        QVERIFY2(QRegularExpression(expected).match(QString::fromUtf8(payload)).hasMatch(), payload.constData());
        // The length field has to count UTF-8 bytes, not characters: "Главная" has 7 letters but
        // takes 14 bytes. Rebuilding the frame from the received payload and finding it at the
        // very end shows that no byte is left over.
        QVERIFY(discord.stream.endsWith(frame(DiscordIpcClient::kOpFrame, payload)));

        // The same screen again sends nothing; another one and back sends two more.
        QCoro::waitFor(service().showRoute(QStringLiteral("/home")));
        // An unknown route must not disturb the home activity either, so the text checked below is
        // still that of the home page.
        QCoro::waitFor(service().showRoute(QStringLiteral("/nowhere")));
        QCOMPARE(service().lastActivity()->details, QStringLiteral("Главная"));
        QCoro::waitFor(service().showRoute(QStringLiteral("/animes")));
        QCoro::waitFor(service().showRoute(QStringLiteral("/")));
        // Frames keep their order: a frame of the repeat would have come before these.
        QVERIFY(testsupport::waitUntil([&] { return discord.activityFrames() >= 3; }));
        // Home, catalogue and home again make three. Had "/home" and "/nowhere" been sent as well,
        // there would be five.
        QCOMPARE(discord.activityFrames(), 3);
        QVERIFY(discord.frames.at(discord.frames.size() - 2).second.contains("Каталог аниме"));
        QVERIFY(discord.frames.last().second.contains("Главная"));
    }

    void splitAndDoubledFramesAreReadAndOddOpcodesIgnored()
    {
        FakeDiscord discord(endpoint(0));
        discord.answer = FakeDiscord::Answer::readyTwiceSplit;
        QCoro::waitFor(service().initialize());
        QVERIFY(service().isConnected());

        // Two frames in one read, in order, around frames of opcodes 3 and 4.
        discord.send(frame(3, "{\"cmd\":\"ERROR\"}") + frame(4, "{}") +
                     frame(DiscordIpcClient::kOpFrame, "{\"cmd\":\"SET_ACTIVITY\",\"data\":{}}") +
                     frame(DiscordIpcClient::kOpFrame, "{\"evt\":\"ERROR\",\"data\":{\"code\":4000,\"message\":\"bad\"}}"));
        // The ERROR frame is the last of the four. Once its line is there the frames before it
        // have been handled, and their lines can be checked without another wait.
        QVERIFY(testsupport::waitUntil([&] { return logged("Discord activity error: "); }));
        const int updated = logLines().indexOf(QStringLiteral("Discord activity updated"));
        const int error = logLines().indexOf(QStringLiteral("Discord activity error: {\"code\":4000,\"message\":\"bad\"}"));
        QVERIFY(updated >= 0);
        // The order of the log lines stands for the order in which the frames were handled.
        QVERIFY(error > updated);
        QCOMPARE(logLines().filter(QStringLiteral("Discord activity error")).size(), 1); // not the opcode 3 one

        // Bad JSON is logged and dropped; the connection stays.
        discord.send(frame(DiscordIpcClient::kOpFrame, "{not json"));
        QVERIFY(testsupport::waitUntil([&] { return logged("Discord activity invalid frame (1): {not json; "); }));
        QVERIFY(service().isConnected());
        QCoro::waitFor(service().showRoute(QStringLiteral("/")));
        QVERIFY(testsupport::waitUntil([&] { return discord.activityFrames() == 1; }));
        // Still the first connection: a dropped one would have been replaced by the update above
        // and counted as a second peer.
        QCOMPARE(discord.peers.size(), 1);
    }

    void withoutReadyTheNextEndpointIsTriedAndALateReadyChangesNothing()
    {
        FakeDiscord silent(endpoint(0));
        silent.answer = FakeDiscord::Answer::nothing;
        FakeDiscord discord(endpoint(1));
        // Not awaited yet: the task can finish only after the clock has been moved below.
        auto starting = service().initialize();
        // The handshake must have reached the silent fake first, so that the time advanced below
        // falls into the wait for READY.
        QVERIFY(testsupport::waitUntil([&] { return silent.frames.size() == 1; }));
        // One millisecond short of the timeout the second endpoint must still be untouched. The
        // next millisecond ends the wait and start-up moves on.
        clock_->clock().advance(DiscordIpcClient::kReadyTimeoutMs - 1);
        QVERIFY(discord.frames.isEmpty());
        clock_->clock().advance(1);
        QCoro::waitFor(std::move(starting));
        QVERIFY(service().isConnected());
        QVERIFY(logged(QStringLiteral("Discord activity connection failed for %1: ").arg(endpoint(0))));
        // The endpoint given up on has to be disconnected too, not just ignored.
        QVERIFY(testsupport::waitUntil([&] { return silent.lastPeer()->state() != QLocalSocket::ConnectedState; }));

        QCoro::waitFor(service().showRoute(QStringLiteral("/")));
        QVERIFY(testsupport::waitUntil([&] { return discord.activityFrames() == 1; }));
        QCOMPARE(silent.activityFrames(), 0);
    }

    void closeFromDiscordDropsTheConnectionAndTheNextUpdateReconnects()
    {
        FakeDiscord discord(endpoint(0));
        QVERIFY(connectAndShowHome(discord));
        discord.send(frame(DiscordIpcClient::kOpClose, "{\"code\":1000,\"message\":\"bye\"}"));
        QVERIFY(testsupport::waitUntil([&] { return !service().isConnected(); }));
        QVERIFY(logged("Discord activity close: "));
        // No explicit new start is needed: the update opens the connection, repeats the handshake
        // and then sends its activity. This makes the second frame and the second peer.
        QCoro::waitFor(service().showRoute(QStringLiteral("/animes")));
        QVERIFY(testsupport::waitUntil([&] { return discord.activityFrames() == 2; }));
        QCOMPARE(discord.peers.size(), 2);
    }

    void impossibleLengthsCloseTheConnection_data()
    {
        QTest::addColumn<qint32>("length");
        QTest::newRow("negative") << qint32(-1);
        // The smallest length that is too large, one byte above the limit.
        QTest::newRow("above 64 KiB") << qint32(DiscordIpcClient::kMaxPayloadBytes + 1);
    }
    void impossibleLengthsCloseTheConnection()
    {
        QFETCH(qint32, length);
        FakeDiscord discord(endpoint(0));
        QVERIFY(connectAndShowHome(discord));
        // Only 16 bytes follow the header. The oversized frame can therefore never be completed,
        // and the client has to decide from the header alone instead of waiting for the payload.
        discord.send(frame(DiscordIpcClient::kOpFrame, QByteArray(16, 'x'), length));
        QVERIFY(testsupport::waitUntil([&] { return !service().isConnected(); }));
        QVERIFY(testsupport::waitUntil([&] { return discord.lastPeer()->state() != QLocalSocket::ConnectedState; }));
    }

    void aFailedWriteForgetsTheActivitySoItIsSentAgain()
    {
        FakeDiscord discord(endpoint(0));
        QVERIFY(connectAndShowHome(discord));
        // Cuts the connection without a close frame, unlike the test in which Discord says
        // goodbye.
        discord.lastPeer()->abort();
        QCoro::waitFor(service().showRoute(QStringLiteral("/animes")));
        QVERIFY(logged("Discord activity update failed: "));
        // If the failed activity were remembered, the same route below would be taken for a repeat
        // and dropped.
        QVERIFY(!service().lastActivity());
        QCOMPARE(discord.activityFrames(), 1);

        QCoro::waitFor(service().showRoute(QStringLiteral("/animes")));
        QVERIFY(testsupport::waitUntil([&] { return discord.activityFrames() == 2; }));
        // The second peer shows that the retry went over a new connection, not the broken one.
        QCOMPARE(discord.peers.size(), 2);
        QVERIFY(discord.frames.last().second.contains("Каталог аниме"));
    }

    void aSocketOfAnotherUserIsClosedAndTheNextOneTried()
    {
        int reads = 0;
        // The first socket looked at gets an id one above our own, later ones the real id. The
        // function refers to the local counter, so it must not outlive the test; cleanup() removes
        // it.
        LocalSocketDiscordIpcTransport::setPeerUidReaderForTests([&](qintptr) -> std::optional<qint64> {
            return ++reads == 1 ? qint64(::getuid()) + 1 : qint64(::getuid());
        });
        FakeDiscord foreign(endpoint(0));
        FakeDiscord discord(endpoint(1));
        QCoro::waitFor(service().initialize());
        QVERIFY(service().isConnected());
        QVERIFY(logged(QStringLiteral("Discord activity connection failed for %1: the socket belongs to another user").arg(endpoint(0))));
        // The fake accepts a connection only when its events run, so there may be no peer yet; the
        // null check comes first for that reason.
        QVERIFY(testsupport::waitUntil([&] { return foreign.lastPeer() && foreign.lastPeer()->state() != QLocalSocket::ConnectedState; }));
        QVERIFY(foreign.frames.isEmpty()); // not even the handshake
        QCOMPARE(discord.frames.size(), 1);
    }

    void withoutDiscordStartUpDoesNotWait()
    {
        QStringList names;
        // Nothing listens on any of the ten names, so each attempt has to fail by itself without a
        // timeout.
        for (int i = 0; i < 10; ++i)
            names << endpoint(i);
        service().setEndpointNamesForTests(names);
        QCoro::waitFor(service().initialize()); // the manual clock never moves
        QVERIFY(!service().isConnected());
        QVERIFY(logged("Discord activity connection failed: Couldn't connect to Discord's IPC"));
        // One line per endpoint. The closing summary has "failed:" instead of "failed for" and is
        // not counted.
        QCOMPARE(logLines().filter(QStringLiteral("connection failed for")).size(), 10);
    }

    void withoutAClientIdNothingIsAttempted()
    {
        BuildSettings::instance().discordClientId.clear();
        FakeDiscord discord(endpoint(0));
        QCoro::waitFor(service().initialize());
        QCoro::waitFor(service().showRoute(QStringLiteral("/")));
        // Lets the fake accept a connection, if one was made, before the check that there is none.
        QCoreApplication::processEvents();
        QVERIFY(discord.peers.isEmpty());
        // The activity is remembered even though it cannot be sent.
        QCOMPARE(service().lastActivity()->details, QStringLiteral("Главная"));
    }

    void longTextsAreCut_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        const QString x125(125, QLatin1Char('x'));
        QTest::newRow("spaces trimmed") << "  Наруто \n" << "Наруто";
        QTest::newRow("128 kept") << QString(128, QLatin1Char('x')) << QString(128, QLatin1Char('x'));
        // The limit is 128 code units including the dots: 129 is cut to 125 plus three. A text of
        // exactly 128 stays as it is.
        QTest::newRow("129 cut") << QString(129, QLatin1Char('x')) << x125 + "...";
        // 130 units in all. The first 125 are 120 letters and 5 spaces; the spaces are trimmed
        // before the dots are added, which leaves 123.
        QTest::newRow("space before the cut") << QString(120, QLatin1Char('x')) + QString(9, QLatin1Char(' ')) + "y"
                                               << QString(120, QLatin1Char('x')) + "...";
        const QString pair = QString::fromUtf8("\xF0\x9F\x98\x80"); // one character, two code units
        // The cut after 125 units would fall between the two halves of the pair at positions 124
        // and 125. The whole character is dropped, leaving 124 letters and the dots.
        QTest::newRow("pair kept whole") << QString(124, QLatin1Char('x')) + pair + QString(10, QLatin1Char('x'))
                                         << QString(124, QLatin1Char('x')) + "...";
    }
    void longTextsAreCut()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(DiscordActivityService::trimDiscordText(text), expected);
    }

    void titlePageTexts_data()
    {
        QTest::addColumn<std::optional<QString>>("dub");
        QTest::addColumn<std::optional<int>>("episode");
        QTest::addColumn<bool>("trailer");
        QTest::addColumn<QString>("state");
        QTest::newRow("page") << std::optional<QString>() << std::optional<int>() << false << "Страница аниме";
        // An empty dub name counts as none: no dash is added after the episode.
        QTest::newRow("episode") << std::optional<QString>("") << std::optional<int>(5) << false << "Серия 5";
        QTest::newRow("episode and dub") << std::optional<QString>("AniDub") << std::optional<int>(12) << false
                                         << "Серия 12 - AniDub";
        // Episode numbers below zero are shown as 0.
        QTest::newRow("negative episode") << std::optional<QString>() << std::optional<int>(-3) << false << "Серия 0";
        // The trailer text replaces the episode, here number 2, while the dub name is still added.
        QTest::newRow("trailer wins") << std::optional<QString>("AniDub") << std::optional<int>(2) << true
                                      << "Смотрит трейлер - AniDub";
    }
    void titlePageTexts()
    {
        QFETCH(std::optional<QString>, dub);
        QFETCH(std::optional<int>, episode);
        QFETCH(bool, trailer);
        QFETCH(QString, state);
        // Without a client id nothing is sent, so the texts can be read from lastActivity() with
        // no fake Discord running.
        BuildSettings::instance().discordClientId.clear();
        QCoro::waitFor(service().showAnime(QStringLiteral(" Title "), dub, episode, trailer));
        QVERIFY(service().lastActivity() == (DiscordActivity{QStringLiteral("Title"), state}));
        // The profile name is trimmed like the title, and its state text is the same for every
        // row.
        QCoro::waitFor(service().showProfile(QStringLiteral("  Friend ")));
        QVERIFY(service().lastActivity() == (DiscordActivity{QStringLiteral("Friend"), QStringLiteral("Профиль")}));
    }
};

QTEST_MAIN(TestDiscordPresence)
#include "tst_discord_presence.moc"
