/*
 * Makes throwaway TLS identities by running the openssl command, then holds them in memory as Qt
 * certificates and keys. The first call to shared() does all the work in order: CA, server
 * request, signing, self-signed pair, then loading the files. Later calls return the same object,
 * and serverConfiguration() turns one of its two identities into a TLS setup. Helpers report no
 * errors to their callers: whatever goes wrong ends the process through fail().
 */
#include "fake_backend/server_ca.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace fakeserver {

namespace server_ca_detail {

// qFatal ends the process, so code after a call to this can rely on the checked condition.
[[noreturn]] void fail(const QString& what)
{
    qFatal("ServerCa: %s", qPrintable(what));
}

// Blocks until the command ends, for at most one minute. File names in args are relative, so the
// working directory decides where keys and certificates land. Merged channels put openssl's error
// output into the failure message.
void runOpenssl(const QString& folder, const QStringList& args)
{
    const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
    if (openssl.isEmpty())
        fail(QStringLiteral("the openssl command is not installed"));
    QProcess p;
    p.setWorkingDirectory(folder);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(openssl, args);
    // waitForFinished is also false when the process could not start. The exit code means
    // something only after a normal exit, so it is tested last.
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        fail(QStringLiteral("openssl %1 failed: %2").arg(args.join(' '), QString::fromLocal8Bit(p.readAll())));
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        fail(QStringLiteral("cannot read ") + path);
    return f.readAll();
}

void writeFile(const QString& path, const QByteArray& data)
{
    // The file closes when f goes out of scope, so an openssl run started after this call reads
    // the complete content.
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(data) != data.size())
        fail(QStringLiteral("cannot write ") + path);
}

// Arguments for a new P-256 key, shared by the three commands that create one. With -nodes the key
// is stored without a passphrase, so openssl does not prompt and loadKey needs none.
QStringList ecKey()
{
    return {QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
            QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};
}

QSslCertificate loadCert(const QString& path)
{
    const auto certs = QSslCertificate::fromData(readFile(path), QSsl::Pem);
    if (certs.isEmpty() || certs.first().isNull())
        fail(QStringLiteral("no certificate in ") + path);
    return certs.first();
}

QSslKey loadKey(const QString& path)
{
    // The algorithm named here has to match the one ecKey() requests; changing only one of them
    // makes this key null.
    QSslKey key(readFile(path), QSsl::Ec, QSsl::Pem);
    if (key.isNull())
        fail(QStringLiteral("no key in ") + path);
    return key;
}

} // namespace server_ca_detail

const ServerCa& ServerCa::shared()
{
    // A function-local static: the lambda runs once, and threads arriving meanwhile wait for it to
    // finish.
    static const ServerCa ca = [] {
        using namespace server_ca_detail;
        ServerCa c;
        // The test's private sandbox (run-test), else the system temp folder; removed at exit.
        static QTemporaryDir dir(QDir(qEnvironmentVariable("VELMORA_TEST_TMP", QDir::tempPath()))
                                     .filePath(QStringLiteral("test-ca-XXXXXX")));
        if (!dir.isValid())
            fail(QStringLiteral("cannot create a temp folder"));
        // The static dir outlives this lambda, so the path stays usable until the process exits.
        c.folder_ = dir.path();
        const QString f = c.folder_;

        // With -x509 the command writes a self-signed certificate directly instead of a request.
        // The CA lasts three days and the certificate it signs two, so the signed one does not
        // outlive its issuer.
        runOpenssl(f, QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + ecKey()
                       + QStringList{QStringLiteral("-keyout"), QStringLiteral("ca.key"), QStringLiteral("-out"),
                                     QStringLiteral("ca.pem"), QStringLiteral("-days"), QStringLiteral("3"),
                                     QStringLiteral("-subj"), QStringLiteral("/CN=Velmora Loopback CA"),
                                     QStringLiteral("-addext"), QStringLiteral("basicConstraints=critical,CA:TRUE"),
                                     QStringLiteral("-addext"), QStringLiteral("keyUsage=critical,keyCertSign,cRLSign")});

        // The signing step takes its extensions from this file. Clients match the host against
        // subjectAltName, so both the IP address and the DNS name have to be listed for either
        // form of the URL to work.
        writeFile(QDir(f).filePath(QStringLiteral("server.ext")),
                  "basicConstraints=CA:FALSE\n"
                  "keyUsage=critical,digitalSignature\n"
                  "extendedKeyUsage=serverAuth\n"
                  "subjectAltName=IP:127.0.0.1,DNS:localhost\n");
        runOpenssl(f, QStringList{QStringLiteral("req")} + ecKey()
                       + QStringList{QStringLiteral("-keyout"), QStringLiteral("server.key"), QStringLiteral("-out"),
                                     QStringLiteral("server.csr"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1")});
        // Needs ca.pem, ca.key, server.csr and server.ext, so it has to come after the steps that
        // write them.
        runOpenssl(f, {QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), QStringLiteral("server.csr"),
                       QStringLiteral("-CA"), QStringLiteral("ca.pem"), QStringLiteral("-CAkey"), QStringLiteral("ca.key"),
                       QStringLiteral("-set_serial"), QStringLiteral("2"), QStringLiteral("-days"), QStringLiteral("2"),
                       QStringLiteral("-extfile"), QStringLiteral("server.ext"), QStringLiteral("-out"),
                       QStringLiteral("server.pem")});

        // Same names, but self-signed: chains to nothing the client trusts.
        runOpenssl(f, QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + ecKey()
                       + QStringList{QStringLiteral("-keyout"), QStringLiteral("untrusted.key"), QStringLiteral("-out"),
                                     QStringLiteral("untrusted.pem"), QStringLiteral("-days"), QStringLiteral("2"),
                                     QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
                                     QStringLiteral("subjectAltName=IP:127.0.0.1,DNS:localhost")});

        c.caPem_ = readFile(QDir(f).filePath(QStringLiteral("ca.pem")));
        c.caCert_ = loadCert(QDir(f).filePath(QStringLiteral("ca.pem")));
        c.serverCert_ = loadCert(QDir(f).filePath(QStringLiteral("server.pem")));
        c.serverKey_ = loadKey(QDir(f).filePath(QStringLiteral("server.key")));
        c.untrustedCert_ = loadCert(QDir(f).filePath(QStringLiteral("untrusted.pem")));
        c.untrustedKey_ = loadKey(QDir(f).filePath(QStringLiteral("untrusted.key")));
        return c;
    }();
    return ca;
}

// Works on a copy of the default configuration, so other connections in the process keep their
// settings.
QSslConfiguration ServerCa::serverConfiguration(bool trusted) const
{
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setProtocol(QSsl::TlsV1_2OrLater);
    config.setPeerVerifyMode(QSslSocket::VerifyNone); // the server asks no client certificate
    // Nor checks any chain: without this every connection would load the system's trusted roots
    // into a fresh store, tens of milliseconds per handshake that no real server spends.
    config.setCaCertificates({});
    if (trusted) {
        // The server's own certificate comes first and its issuer after it, the order TLS expects;
        // the private key belongs to the first.
        config.setLocalCertificateChain({serverCert_, caCert_});
        config.setPrivateKey(serverKey_);
    } else {
        config.setLocalCertificate(untrustedCert_);
        config.setPrivateKey(untrustedKey_);
    }
    return config;
}

} // namespace fakeserver
