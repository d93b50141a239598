#pragma once
// The system's certificate store as a test may change it: run-test's "+certs" mode gives the test
// a private copy of the system's certificate folder (in a mount namespace of its own), named by
// VELMORA_TEST_SYSTEM_CERTS. A root added here is trusted "the ordinary way", as an administrator
// installs one: a <subject hash>.0 file in the folder and the certificate appended to the bundle.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QIODevice>
#include <QProcess>
#include <QString>

namespace testsupport {

// The private certificate folder, or empty when the test runs without one (not root).
inline QString privateSystemCertsFolder()
{
    return qEnvironmentVariable("VELMORA_TEST_SYSTEM_CERTS");
}

// The private folder's bundle file.
inline QString privateSystemBundle()
{
    return QDir(privateSystemCertsFolder()).filePath(QStringLiteral("ca-certificates.crt"));
}

// Empties the private folder and leaves an empty bundle in it: the test then trusts the ordinary
// way only what it adds itself, whatever the machine's store holds. False (with `error`) when there
// is no private folder or it cannot be emptied.
inline bool clearSystemStore(QString* error)
{
    const QString folder = privateSystemCertsFolder();
    if (folder.isEmpty()) {
        *error = QStringLiteral("no private system certificate folder (run-test +certs, as root)");
        return false;
    }
    QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::Files | QDir::System | QDir::Hidden)) {
        if (!dir.remove(name)) {
            *error = QStringLiteral("cannot remove ") + dir.filePath(name);
            return false;
        }
    }
    QFile bundle(privateSystemBundle());
    if (!bundle.open(QIODevice::WriteOnly)) {
        *error = QStringLiteral("cannot write ") + bundle.fileName();
        return false;
    }
    return true;
}

// Appends `pem` to the private bundle only, as the system's update tool leaves a local root that
// is already in the bundle when it is added again: the bundle then lists it twice.
inline bool appendToSystemBundle(const QByteArray& pem, QString* error)
{
    if (privateSystemCertsFolder().isEmpty()) {
        *error = QStringLiteral("no private system certificate folder (run-test +certs, as root)");
        return false;
    }
    QFile bundle(privateSystemBundle());
    if (!bundle.open(QIODevice::Append) || bundle.write(pem) != pem.size()) {
        *error = QStringLiteral("cannot append to ") + bundle.fileName();
        return false;
    }
    return true;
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
    return appendToSystemBundle(pem, error);
}

} // namespace testsupport
