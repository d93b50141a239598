// velmora-test: certs
// Trust as a user's machine gives it: a server whose CA an administrator installed in the system's
// certificate store is trusted by the shared HTTP client and by the video engine's bundle after
// start-up has added the application's own roots, and a server under an added root is trusted
// beside it. The test runs with a private copy of the system's certificate folder (run-test's
// "+certs" mode) and empties it first: the store holds only the test CA, listed twice in the bundle
// (as the system's update tool leaves a local root added again), and the root the application
// ships itself (as most systems hold it too); each is trusted once. The test CA goes there and
// nowhere else; it is never added to the application.
#include <QFile>
#include <QIODevice>
#include <QList>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTest>

#include "net_test_util.h"
#include "support/fake_backend.h"
#include "support/system_store.h"
#include "support/test_ca.h"
#include "utils/my_client.h"

using testsupport::FakeBackend;

namespace tst_system_trust_detail {

HttpOutcome get(const QUrl& url)
{
    HttpRequest r;
    r.url = url;
    r.verb = "GET";
    return *nettest::run(MyClient::instance().send(r, 10000));
}

} // namespace tst_system_trust_detail

using namespace tst_system_trust_detail;

class TestSystemTrust : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (testsupport::privateSystemCertsFolder().isEmpty())
            QSKIP("needs a private system certificate folder (run through CTest as root)");
        // Installed before anything in the process reads the system's store.
        QFile shipped(QStringLiteral(":/certs/isrg_root_x1.pem"));
        QVERIFY(shipped.open(QIODevice::ReadOnly));
        const QByteArray shippedPem = shipped.readAll();
        const QByteArray caPem = testsupport::TestCa::shared().caCertificatePem();
        QString error;
        QVERIFY2(testsupport::clearSystemStore(&error), qPrintable(error));
        QVERIFY2(testsupport::addToSystemStore(caPem, &error), qPrintable(error));
        QVERIFY2(testsupport::addToSystemStore(shippedPem, &error), qPrintable(error));
        QVERIFY2(testsupport::appendToSystemBundle(caPem, &error), qPrintable(error));
        expectedRoots_ = {testsupport::TestCa::shared().caCertificate(),
                          QSslCertificate::fromData(shippedPem, QSsl::Pem).value(0),
                          testsupport::TestCa::shared().untrustedCertificate()};
        QVERIFY(!expectedRoots_[1].isNull());
    }

    // What start-up does: the bundled root and a further root (here the run's self-signed
    // identity) are added off the UI thread; then both kinds of server verify.
    void systemRootsStayTrustedBesideTheAddedOnes()
    {
        const QSslCertificate extra = testsupport::TestCa::shared().untrustedCertificate();
        MyClient::addBundledRootCertificatesInBackground({extra.toPem()});
        QVERIFY(nettest::run(MyClient::instance().whenTrustedRootsReady()));

        FakeBackend systemTrusted; // serves an identity of the CA installed in the system store
        const HttpOutcome viaSystem = get(systemTrusted.url(QStringLiteral("/api/IsOnCheck")));
        QVERIFY2(viaSystem.answered(), viaSystem.failure ? qPrintable(viaSystem.failure->message) : "");
        QCOMPARE(viaSystem.response->statusCode, 200);

        FakeBackend addedTrusted(FakeBackend::Mode::HttpsUntrusted); // the root added at start-up
        const HttpOutcome viaAdded = get(addedTrusted.url(QStringLiteral("/api/IsOnCheck")));
        QVERIFY2(viaAdded.answered(), viaAdded.failure ? qPrintable(viaAdded.failure->message) : "");
        QCOMPARE(viaAdded.response->statusCode, 200);

        // The system's roots first, then the added ones; each once.
        QCOMPARE(QSslConfiguration::defaultConfiguration().caCertificates(), expectedRoots_);
    }

    // The video engine verifies with the bundle it is handed: the installed CA and the added
    // roots, each once.
    void videoEngineBundleHoldsTheInstalledAndTheAddedRoots()
    {
        QCOMPARE(QSslCertificate::fromData(MyClient::trustedRootsPem(), QSsl::Pem), expectedRoots_);
    }

private:
    QList<QSslCertificate> expectedRoots_;
};

QTEST_GUILESS_MAIN(TestSystemTrust)
#include "tst_system_trust.moc"
