/*
 * Serves two endpoints from one local backend: a links endpoint that checks a token and an HMAC
 * signature, and a public IP lookup. Calling install() points the global build settings at both,
 * with the matching token and key, so requests signed from those settings pass the check. Links
 * answers come from a queue first and then from a standing default.
 */
#include "support/fake_kodik_api.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>

#include "utils/build_settings.h"

namespace testsupport {

// Held by shared pointer so that the request handler owns a share and needs no pointer to the
// FakeKodikApi object.
struct FakeKodikApi::State {
    QList<FakeAnswer> queued;
    FakeAnswer answer = FakeAnswer::json(FakeKodikApi::defaultLinksJson());
};

FakeKodikApi::FakeKodikApi() : server_(std::make_unique<FakeBackend>()), state_(std::make_shared<State>())
{
    std::shared_ptr<State> state = state_;
    server_->setPathHandler(QString::fromLatin1(kLinksPath), [state](const RecordedRequest& r) {
        const QString link = r.query(QStringLiteral("link"));
        const QString ip = r.query(QStringLiteral("ip"));
        const QString d = r.query(QStringLiteral("d"));
        // Checked before the queue, so a badly signed request gets 403 without using up a scripted
        // answer.
        if (r.query(QStringLiteral("p")) != QLatin1String(kToken)
            || r.query(QStringLiteral("s")) != expectedSignature(link, ip, d))
            return FakeAnswer::json(QByteArray(R"({"error":"Wrong signature"})"), 403);
        if (!state->queued.isEmpty())
            return state->queued.takeFirst();
        return state->answer;
    });
    setPublicIp(kDefaultPublicIp);
}

FakeKodikApi::~FakeKodikApi() = default;

QString FakeKodikApi::ipLookupUrl() const
{
    return server_->url(QString::fromLatin1(kIpLookupPath)).toString();
}

// Writes to the process-wide settings, and nothing here restores the old values. It must run
// before the code under test reads them.
void FakeKodikApi::install() const
{
    BuildSettings& s = BuildSettings::instance();
    s.kodikHost = host();
    s.kodikToken = QString::fromLatin1(kToken);
    s.kodikSigningKey = QString::fromLatin1(kSigningKey);
    s.publicIpLookupUrl = ipLookupUrl();
}

void FakeKodikApi::setLinksAnswer(const FakeAnswer& answer)
{
    state_->answer = answer;
}

void FakeKodikApi::enqueueLinksAnswer(const FakeAnswer& answer)
{
    state_->queued.append(answer);
}

void FakeKodikApi::setPublicIp(const QByteArray& text)
{
    setIpLookupAnswer(FakeAnswer::text(text));
}

void FakeKodikApi::setIpLookupAnswer(const FakeAnswer& answer)
{
    server_->setPathAnswer(QString::fromLatin1(kIpLookupPath), answer);
}

// Keys and URLs are inserted without JSON escaping, so they must not contain quotes or
// backslashes. The pair "720", "//a" gives {"links":{"720":{"Src":"//a"}}}. List order is kept,
// and an empty segmentsJson leaves the "segments" key out.
QByteArray FakeKodikApi::linksJson(const QList<QPair<QString, QString>>& links, const QByteArray& segmentsJson)
{
    QByteArray out = "{\"links\":{";
    for (qsizetype i = 0; i < links.size(); ++i) {
        if (i > 0)
            out += ',';
        out += '"' + links[i].first.toUtf8() + "\":{\"Src\":\"" + links[i].second.toUtf8() + "\"}";
    }
    out += '}';
    if (!segmentsJson.isEmpty())
        out += ",\"segments\":" + segmentsJson;
    out += '}';
    return out;
}

QByteArray FakeKodikApi::defaultLinksJson()
{
    return linksJson({{QStringLiteral("720"), QStringLiteral("//cdn.kodik.example/s/720.mp4:hls:manifest.m3u8")},
                      {QStringLiteral("480"), QStringLiteral("//cdn.kodik.example/s/480.mp4:hls:manifest.m3u8")},
                      {QStringLiteral("360"), QStringLiteral("//cdn.kodik.example/s/360.mp4:hls:manifest.m3u8")}},
                     QByteArray(R"({"ad":[],"skip":[{"start":"0","end":"90"}]})"));
}

QString FakeKodikApi::expectedSignature(const QString& link, const QString& ip, const QString& d, const QString& key)
{
    const QByteArray message = (link + QLatin1Char(':') + ip + QLatin1Char(':') + d).toUtf8();
    return QString::fromLatin1(
        QMessageAuthenticationCode::hash(message, key.toUtf8(), QCryptographicHash::Sha256).toHex());
}

} // namespace testsupport
