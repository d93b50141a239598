#pragma once
// The system's certificate store as a test may change it: run-test's "+certs" mode gives the test
// a private copy of the system's certificate folder (in a mount namespace of its own), named by
// VELMORA_TEST_SYSTEM_CERTS. A root added here is trusted "the ordinary way", as an administrator
// installs one: a <subject hash>.0 file in the folder and the certificate appended to the bundle.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>

namespace testsupport {

// The private certificate folder, or empty when the test runs without one (not root).
inline QString privateSystemCertsFolder()
{
    return qEnvironmentVariable("VELMORA_TEST_SYSTEM_CERTS");
}

// Adds the CA certificate `pem` to the private folder. False (with `error`) when there is none or
// the certificate cannot be added.
inline bool addToSystemStore(const QByteArray& pem, QString* error)
{
    const QString folder = privateSystemCertsFolder();
    if (folder.isEmpty()) {
        *error = QStringLiteral("no private system certificate folder (run-test +certs, as root)");
        return false;
    }
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"), {QStringLiteral("x509"), QStringLiteral("-noout"), QStringLiteral("-subject_hash")});
    openssl.write(pem);
    openssl.closeWriteChannel();
    if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0) {
        *error = QStringLiteral("openssl x509 -subject_hash failed: ") + QString::fromLocal8Bit(openssl.readAllStandardError());
        return false;
    }
    const QString hash = QString::fromLatin1(openssl.readAllStandardOutput()).trimmed();
    QString name;
    for (int n = 0; n < 10 && name.isEmpty(); ++n) {
        const QString candidate = QDir(folder).filePath(QStringLiteral("%1.%2").arg(hash).arg(n));
        if (!QFile::exists(candidate))
            name = candidate;
    }
    QFile hashed(name);
    if (name.isEmpty() || !hashed.open(QIODevice::WriteOnly) || hashed.write(pem) != pem.size()) {
        *error = QStringLiteral("cannot write ") + name;
        return false;
    }
    hashed.close();
    QFile bundle(QDir(folder).filePath(QStringLiteral("ca-certificates.crt")));
    if (!bundle.open(QIODevice::Append) || bundle.write(pem) != pem.size()) {
        *error = QStringLiteral("cannot append to ") + bundle.fileName();
        return false;
    }
    return true;
}

} // namespace testsupport
