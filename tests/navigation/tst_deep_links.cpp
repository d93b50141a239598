// Deep links: the accepted forms and the rejected ones, links opening their routes through the
// listener (including a link that came before anyone listened), and the single-instance hand-off
// between two real processes: this test executable runs itself as the second start.
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QTest>

#include "nav_fixture.h"
#include "navigation/link_handler_service.h"
#include "navigation/single_instance.h"
#include "utils/build_settings.h"

namespace {

// Its presence turns this executable into the second start; its value is the server name to
// contact.
constexpr const char* kHelperVariable = "VELMORA_NAV_SECOND_START";

// The second start: hands its arguments to the instance named by the environment.
int runSecondStart(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString name = qEnvironmentVariable(kHelperVariable);
    // mid(1) drops the program path. Each result gets its own exit code, which is all the parent
    // test sees of it: 0 forwarded, 3 became the instance, 4 failed.
    switch (SingleInstance::start(app.arguments().mid(1), name)) {
    case SingleInstance::StartResult::Forwarded: return 0;
    case SingleInstance::StartResult::Primary: return 3;
    case SingleInstance::StartResult::Failed: return 4;
    }
    return 5;
}

} // namespace

class TestDeepLinks : public QObject {
    Q_OBJECT

    std::unique_ptr<navtest::Session> session_;
    // Routes is built on the session's preferences and the navigator uses its factory, so these
    // are created in the order session, routes, navigator and released in reverse.
    std::unique_ptr<Routes> routes_;
    std::unique_ptr<AppNavigator> nav_;

    // Parent and child must agree on this path. It is also a plain file path, which
    // firstStartBecomesTheInstance() uses to put a stale file in the way.
    QString serverName() const
    {
        return QDir(qEnvironmentVariable("XDG_RUNTIME_DIR", QDir::tempPath())).filePath(QStringLiteral("nav-test-instance"));
    }

    // Runs this executable again as a second start and returns its exit code, or -1 if it crashed.
    int secondStart(const QStringList& arguments)
    {
        QProcess process;
        // The child gets a full copy of the environment plus the variable. The variable is never
        // set in this process, whose own start has to stay a test run.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kHelperVariable), serverName());
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        process.start(QCoreApplication::applicationFilePath(), arguments);
        // Spin our event loop while the other process talks to our server.
        testsupport::waitUntil([&] { return process.state() == QProcess::NotRunning; }, 20000);
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }

private slots:
    void initTestCase()
    {
        AppNavigator::setTransitionDuration(0);
        // The rows of forms_data() are written for this scheme and host. They are set once for the
        // whole run, so a test that changes them has to put them back.
        BuildSettings::instance().urlScheme = QStringLiteral("velmora");
        BuildSettings::instance().webHost = QStringLiteral("velmora.example");
    }

    // Each test starts from cleared navigation state and a single "/" route, so depth counts begin
    // at 1.
    void init()
    {
        navtest::resetNavigationState();
        session_ = std::make_unique<navtest::Session>();
        routes_ = std::make_unique<Routes>(session_->prefs());
        nav_ = std::make_unique<AppNavigator>();
        nav_->setRouteFactory(routes_->factory());
        nav_->pushNamed(QStringLiteral("/"));
        GlobalNavigator::instance().setNavigator(nav_.get());
    }

    // The link listener and the instance server stop first, so no link can arrive while the
    // navigator is being taken down.
    void cleanup()
    {
        LinkHandlerService::dispose();
        SingleInstance::stopForTests();
        nav_.reset();
        routes_.reset();
        session_.reset();
    }

    void forms_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("route"); // empty: ignored
        QTest::newRow("scheme title") << "velmora://anime?id=12" << "/anime/12";
        QTest::newRow("scheme profile") << "velmora://profile?id=7" << "/profile/7";
        // With a valid id, an unknown page still opens "/"; a bad or missing id makes the link
        // ignored altogether.
        QTest::newRow("scheme other page") << "velmora://settings?id=3" << "/";
        QTest::newRow("scheme without id") << "velmora://anime" << "";
        QTest::newRow("scheme text id") << "velmora://anime?id=x" << "";
        QTest::newRow("scheme zero id") << "velmora://anime?id=0" << "";
        QTest::newRow("scheme negative id") << "velmora://anime?id=-5" << "";
        // The whole value has to be a number: "12abc" is not read as 12.
        QTest::newRow("scheme id with junk") << "velmora://anime?id=12abc" << "";
        QTest::newRow("site title") << "https://velmora.example/anime/12" << "/anime/12";
        QTest::newRow("site subdomain profile") << "https://www.velmora.example/profile/9" << "/profile/9";
        QTest::newRow("site other page") << "https://velmora.example/news/5" << "/";
        QTest::newRow("site page only") << "https://velmora.example/anime" << "";
        QTest::newRow("site empty path") << "https://velmora.example" << "";
        QTest::newRow("site trailing slash") << "https://velmora.example/anime/" << "";
        QTest::newRow("foreign host") << "https://other.example/anime/12" << "";
        QTest::newRow("apple sign-in") << "signinwithapple://callback?id=1" << "";
    }
    void forms()
    {
        QFETCH(QString, link);
        QFETCH(QString, route);
        const auto url = DeepLinkListener::parseLink(link);
        // Rejected rows must parse as well: parseLink() only decides whether the text is a link,
        // and routeForLink() decides whether it leads anywhere.
        QVERIFY(url);
        QCOMPARE(LinkHandlerService::routeForLink(*url).value_or(QString()), route);
    }

    void noSiteNoWebLinks()
    {
        // An empty host must match no site, rather than act as a suffix that every host name ends
        // with.
        BuildSettings::instance().webHost.clear();
        QVERIFY(!LinkHandlerService::routeForLink(QUrl(QStringLiteral("https://anything.example/anime/12"))));
        BuildSettings::instance().webHost = QStringLiteral("velmora.example");
    }

    void argumentsThatAreLinks()
    {
        QVERIFY(DeepLinkListener::parseLink(QStringLiteral("velmora://anime?id=1")));
        QVERIFY(!DeepLinkListener::parseLink(QStringLiteral("--verbose")));
        // A drive letter followed by a colon looks like a one-letter URL scheme, so Windows paths
        // need their own case.
        QVERIFY(!DeepLinkListener::parseLink(QStringLiteral("C:\\Users\\x")));
        QVERIFY(!DeepLinkListener::parseLink(QStringLiteral("/anime/12")));
    }

    void linksOpenTheirRoutes()
    {
        // A link delivered before anyone listens (this start's own argument) waits for the listener.
        DeepLinkListener::instance().deliverArguments({QStringLiteral("--flag"), QStringLiteral("velmora://anime?id=12")});
        QCOMPARE(navtest::routeNames(*nav_), QStringList({"/"}));
        QVERIFY(navtest::runTask(LinkHandlerService::init()));
        QTRY_COMPARE(navtest::routeNames(*nav_), QStringList({"/", "/anime/12"}));

        // The bad link goes first: if it opened anything, an extra route would stand before
        // "/profile/9" in the list below.
        DeepLinkListener::instance().deliver(QUrl(QStringLiteral("velmora://anime?id=x")));
        DeepLinkListener::instance().deliver(QUrl(QStringLiteral("https://velmora.example/profile/9")));
        QTRY_COMPARE(navtest::routeNames(*nav_), QStringList({"/", "/anime/12", "/profile/9"}));
        // A failure of the stream is reported and the listener goes on.
        DeepLinkListener::instance().reportError(QStringLiteral("broken"));
        // "settings" maps to "/", which is pushed on top of the three routes already there, giving
        // depth 4. The check does not wait, so the route has to be open when deliver() returns.
        DeepLinkListener::instance().deliver(QUrl(QStringLiteral("velmora://settings?id=1")));
        QCOMPARE(nav_->depth(), 4);

        LinkHandlerService::dispose();
        DeepLinkListener::instance().deliver(QUrl(QStringLiteral("velmora://anime?id=5")));
        QCOMPARE(nav_->depth(), 4);
        // With the listener gone the link is held instead of opened. The DeepLinkListener is
        // shared by the whole process and init() does not reset it, so the link is cleared here
        // before it can reach a later test.
        QCOMPARE(DeepLinkListener::instance().pendingCount(), 1);
        DeepLinkListener::instance().replayPending(); // nobody listens: dropped
    }

    // A main screen that replaced another starts listening before the old one stops.
    void listeningOutlivesAReplacedScreen()
    {
        // Two init() calls need two dispose() calls: the first leaves the listener running, the
        // second ends it. The single "/profile/3" below shows that listening twice does not open a
        // link twice.
        QVERIFY(navtest::runTask(LinkHandlerService::init()));
        QVERIFY(navtest::runTask(LinkHandlerService::init()));
        LinkHandlerService::dispose();
        QVERIFY(LinkHandlerService::isListening());
        DeepLinkListener::instance().deliver(QUrl(QStringLiteral("velmora://profile?id=3")));
        QTRY_COMPARE(navtest::routeNames(*nav_), QStringList({"/", "/profile/3"}));
        LinkHandlerService::dispose();
        QVERIFY(!LinkHandlerService::isListening());
    }

    void secondStartHandsItsLinkOver()
    {
        QVERIFY(navtest::runTask(LinkHandlerService::init()));
        // This process has to own the name before the child starts, or the child would become the
        // instance and exit with 3. current() is also read only after this start.
        QCOMPARE(SingleInstance::start({}, serverName()), SingleInstance::StartResult::Primary);
        QSignalSpy activations(SingleInstance::current(), &SingleInstance::activationRequested);

        QCOMPARE(secondStart({QStringLiteral("velmora://anime?id=77")}), 0);
        QTRY_COMPARE(navtest::routeNames(*nav_), QStringList({"/", "/anime/77"}));
        QCOMPARE(activations.size(), 1);

        // A start without a link only asks for the window.
        QCOMPARE(secondStart({}), 0);
        // The child may exit before its message has been handled here, so the second activation is
        // waited for.
        QTRY_COMPARE(activations.size(), 2);
        QCOMPARE(nav_->depth(), 2);

        // Anything else on the socket is dropped without effect.
        QLocalSocket stranger;
        stranger.connectToServer(serverName());
        QVERIFY(stranger.waitForConnected(2000));
        // A valid link sits on a line of its own after the HTTP text. The message must be refused
        // as a whole, not searched for a usable line.
        stranger.write("GET / HTTP/1.1\r\n\r\nvelmora://anime?id=1\n\n");
        stranger.flush();
        // The test never closes this socket itself, so reaching the unconnected state means the
        // server hung up.
        QTRY_COMPARE(stranger.state(), QLocalSocket::UnconnectedState);
        QCOMPARE(nav_->depth(), 2);
    }

    void firstStartBecomesTheInstance()
    {
        // Nobody listens; a file left by a crashed run does not count: the helper takes the name.
        QFile stale(serverName());
        QVERIFY(stale.open(QIODevice::WriteOnly));
        stale.close();
        // 3 is the Primary code: the helper claimed the name although a file already lay at that
        // path. Its link is not forwarded, as there is no other instance to take it.
        QCOMPARE(secondStart({QStringLiteral("velmora://anime?id=1")}), 3);
    }
};

int main(int argc, char** argv)
{
    // This check comes before QApplication is created, because the helper builds its own
    // QCoreApplication and a process can hold only one application object.
    if (qEnvironmentVariableIsSet(kHelperVariable))
        return runSecondStart(argc, argv);
    QApplication app(argc, argv);
    TestDeepLinks test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_deep_links.moc"
