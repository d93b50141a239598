#pragma once
// A throwaway certificate authority made for this process (a test run or a demo backend run).
//
// On first use the `openssl` command generates, in a private temp folder (below $VELMORA_TEST_TMP
// when set, else the system temp folder), a CA and two server identities for 127.0.0.1 / localhost:
//   - the trusted one, signed by the CA (what loopback fakes serve by default);
//   - an untrusted one, self-signed, for TLS-failure tests.
// No private key is ever committed; every run makes fresh ones, valid for a few days.
//
// A client trusts the CA only through the application's "add trusted root" path (tests:
// testsupport::trustTestCa(); the app: the development override file). Certificate verification
// stays on.
#include <QByteArray>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QString>

namespace fakeserver {

class ServerCa {
public:
    // The run's CA, generated on first call (fails the process with a clear message when the
    // `openssl` command is missing or fails).
    static const ServerCa& shared();

    QByteArray caCertificatePem() const { return caPem_; }
    QSslCertificate caCertificate() const { return caCert_; }

    // Server identity for 127.0.0.1 and localhost, signed by the CA.
    QSslCertificate serverCertificate() const { return serverCert_; }
    QSslKey serverKey() const { return serverKey_; }
    // Self-signed server identity for 127.0.0.1 that no client trusts.
    QSslCertificate untrustedCertificate() const { return untrustedCert_; }
    QSslKey untrustedKey() const { return untrustedKey_; }

    // A server-side TLS configuration (TLS 1.2+, no client certificate) with either identity.
    QSslConfiguration serverConfiguration(bool trusted = true) const;

    // Folder holding the generated files.
    QString folder() const { return folder_; }

private:
    ServerCa() = default;
    QString folder_;
    QByteArray caPem_;
    QSslCertificate caCert_;
    QSslCertificate serverCert_;
    QSslKey serverKey_;
    QSslCertificate untrustedCert_;
    QSslKey untrustedKey_;
};

} // namespace fakeserver
