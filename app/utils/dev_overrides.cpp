/*
 * Reads an optional JSON file named by an environment variable and lays its values over the build
 * settings and the client's certificate roots. read() checks the file and then the keys it knows;
 * one bad value refuses the whole file, while an absent key leaves its field empty. load() does
 * this once per process, so applyHosts() and addTrustedRoot() work from the same values and later
 * edits of the file have no effect.
 */
#include "utils/dev_overrides.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QtGlobal>

#include <unistd.h>

#include "utils/build_settings.h"
#include "utils/my_client.h"

namespace dev_overrides_detail {

constexpr qint64 kMaxFileBytes = 64 * 1024;

bool isHost(const QString& text)
{
    // A name or IPv4 address, optionally a port; nothing else (no scheme, path or credentials).
    static const QRegularExpression host(QStringLiteral("^[A-Za-z0-9.-]{1,253}(:[0-9]{1,5})?$"));
    return host.match(text).hasMatch();
}

bool isKeyText(const QString& text)
{
    static const QRegularExpression key(QStringLiteral("^[A-Za-z0-9]{8,128}$"));
    return key.match(text).hasMatch();
}

// One PEM certificate block whose body is a DER sequence of exactly its decoded length. Checked
// without the TLS library: loading it here would hold up the first frame. The roots' loader
// parses the certificate in full on its worker thread.
bool isPemCertificate(const QByteArray& pem)
{
    static const QByteArray begin = "-----BEGIN CERTIFICATE-----";
    static const QByteArray end = "-----END CERTIFICATE-----";
    const qsizetype from = pem.indexOf(begin);
    const qsizetype to = from < 0 ? -1 : pem.indexOf(end, from + begin.size());
    if (to < 0)
        return false;
    // The end marker was searched for behind the begin marker, so this length cannot be negative;
    // it is 0 when the two touch.
    QByteArray body = pem.mid(from + begin.size(), to - from - begin.size());
    // The strict decoding below fails on line breaks, and PEM bodies are wrapped, so they are
    // taken out first. Other foreign characters, spaces included, still make it fail.
    body.replace('\n', QByteArray()).replace('\r', QByteArray());
    const auto decoded = QByteArray::fromBase64Encoding(body, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return false;
    const QByteArray der = *decoded;
    // An element needs at least a tag byte and a length byte; 0x30 is the tag of a sequence.
    if (der.size() < 2 || uchar(der[0]) != 0x30)
        return false;
    const uchar first = uchar(der[1]);
    qsizetype header = 2;
    qsizetype length = first;
    // With the top bit set, the low seven bits tell how many length bytes follow. For 30 82 03 10,
    // count is 2, length becomes 0x0310 = 784 and header 4, so the certificate must have 788
    // bytes. Without that bit, the byte is the length itself.
    if (first & 0x80) {
        const int count = first & 0x7f;
        // A count of 0 is the indefinite form, which DER does not allow. The limit of four keeps
        // the length below 2^32, and the size test keeps the loop inside the array.
        if (count == 0 || count > 4 || der.size() < 2 + count)
            return false;
        length = 0;
        for (int i = 0; i < count; ++i)
            length = (length << 8) | uchar(der[2 + i]);
        header += count;
    }
    // Equality refuses a body that was cut short as well as one with bytes after the sequence.
    return header + length == der.size();
}

} // namespace dev_overrides_detail

std::optional<DevOverrides::Values> DevOverrides::read(const QString& path, QString* error)
{
    using namespace dev_overrides_detail;
    // Lets each check below end in a single return; error may be null when the caller does not
    // want the reason.
    const auto refuse = [error, &path](const QString& why) -> std::optional<Values> {
        if (error)
            *error = path + QStringLiteral(": ") + why;
        return std::nullopt;
    };
    const QFileInfo info(path);
    // isFile() follows links, so a link to a regular file has to be refused separately.
    if (!info.exists() || !info.isFile() || info.isSymLink())
        return refuse(QStringLiteral("not a regular file"));
    if (info.ownerId() != uint(::getuid()))
        return refuse(QStringLiteral("owned by another user"));
    // Mode 0644 passes; 0664 is refused for its group bit.
    if (info.permissions() & (QFileDevice::WriteGroup | QFileDevice::WriteOther))
        return refuse(QStringLiteral("others may write to it"));
    if (info.size() > kMaxFileBytes)
        return refuse(QStringLiteral("too large"));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return refuse(QStringLiteral("cannot be read"));
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &parseError);
    // A top-level array parses without an error, so the kind of document is tested too.
    if (parseError.error != QJsonParseError::NoError || !doc.isObject())
        return refuse(QStringLiteral("not a JSON object"));
    const QJsonObject o = doc.object();

    Values v;
    // Each key is paired with the field it fills. Values stored before a bad one are dropped with
    // v, so a refusal never hands out half a file.
    for (const auto& [key, target] : {std::pair{QStringLiteral("apiPrimaryHost"), &v.apiPrimaryHost},
                                      std::pair{QStringLiteral("apiFallbackHost"), &v.apiFallbackHost},
                                      std::pair{QStringLiteral("kodikHost"), &v.kodikHost}}) {
        if (!o.contains(key))
            continue;
        const QJsonValue value = o.value(key);
        if (!value.isString() || !isHost(value.toString()))
            return refuse(QStringLiteral("\"%1\" is not host[:port]").arg(key));
        *target = value.toString();
    }
    for (const auto& [key, target] : {std::pair{QStringLiteral("kodikToken"), &v.kodikToken},
                                      std::pair{QStringLiteral("kodikSigningKey"), &v.kodikSigningKey}}) {
        if (!o.contains(key))
            continue;
        const QJsonValue value = o.value(key);
        if (!value.isString() || !isKeyText(value.toString()))
            return refuse(QStringLiteral("\"%1\" is not 8 to 128 letters and digits").arg(key));
        *target = value.toString();
    }
    if (o.contains(QStringLiteral("trustedRootPem"))) {
        const QJsonValue pem = o.value(QStringLiteral("trustedRootPem"));
        // A value that is no string converts to an empty text here and is refused just below.
        const QByteArray bytes = pem.toString().toLatin1();
        if (!pem.isString() || !isPemCertificate(bytes))
            return refuse(QStringLiteral("\"trustedRootPem\" is not a PEM certificate"));
        v.trustedRootPem = bytes;
    }
    return v;
}

const std::optional<DevOverrides::Values>& DevOverrides::load()
{
    // Runs on the first call; other threads calling meanwhile wait for it. An unset variable gives
    // nothing silently, while a refused file leaves a warning.
    static const std::optional<Values> values = [] () -> std::optional<Values> {
        const QString path = qEnvironmentVariable(kEnvironmentVariable);
        if (path.isEmpty())
            return std::nullopt;
        QString error;
        auto v = read(path, &error);
        if (!v)
            qWarning("development overrides ignored: %s", qPrintable(error));
        return v;
    }();
    return values;
}

void DevOverrides::applyHosts()
{
    const auto& v = load();
    if (!v)
        return;
    BuildSettings& s = BuildSettings::instance();
    // An empty field keeps the host already in the settings, and each of the two API hosts can be
    // replaced without the other.
    if (!v->apiPrimaryHost.isEmpty())
        s.apiPrimaryHost = v->apiPrimaryHost;
    if (!v->apiFallbackHost.isEmpty())
        s.apiFallbackHost = v->apiFallbackHost;
    // The Kodik link API is replaced only as a whole: host, token and key belong together.
    if (!v->kodikHost.isEmpty() && !v->kodikToken.isEmpty() && !v->kodikSigningKey.isEmpty()) {
        // With a host and a token but no signing key, none of the three is replaced.
        s.kodikHost = v->kodikHost;
        s.kodikToken = v->kodikToken;
        s.kodikSigningKey = v->kodikSigningKey;
    }
}

bool DevOverrides::addTrustedRoot()
{
    const auto& v = load();
    // Having nothing to add counts as success, so false means that MyClient did not take the
    // certificate it was given.
    if (!v || v->trustedRootPem.isEmpty())
        return true;
    return MyClient::addTrustedRoot(v->trustedRootPem);
}
