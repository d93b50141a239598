// velmora-test: certs
// Trust as a user's machine gives it: a server whose CA an administrator installed in the system's
// certificate store is trusted by the shared HTTP client and by the video engine's bundle after
// start-up has added the application's own roots, and a server under an added root is trusted
// beside it. The test runs with a private copy of the system's certificate folder (run-test's
// "+certs" mode): the test CA goes there and nowhere else; it is never added to the application.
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
        QString error;
        QVERIFY2(testsupport::addToSystemStore(testsupport::TestCa::shared().caCertificatePem(), &error), qPrintable(error));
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
    }

    // The video engine verifies with the bundle it is handed: the installed CA and the added
    // roots are in it.
    void videoEngineBundleHoldsTheInstalledAndTheAddedRoots()
    {
        const QList<QSslCertificate> bundle = QSslCertificate::fromData(MyClient::trustedRootsPem(), QSsl::Pem);
        QCOMPARE(bundle.count(testsupport::TestCa::shared().caCertificate()), 1);
        QCOMPARE(bundle.count(testsupport::TestCa::shared().untrustedCertificate()), 1);
    }
};

QTEST_GUILESS_MAIN(TestSystemTrust)
#include "tst_system_trust.moc"
