#pragma once
// The Kodik video-link API and a public-address lookup, on one loopback HTTPS FakeBackend.
//
//   testsupport::trustTestCa();
//   testsupport::FakeKodikApi kodik;                  // answers three links (720, 480, 360)
//   kodik.install();                                  // BuildSettings: host, dummy token and key, lookup URL
//   KodikApiService service;
//   ... service.getEpisodeData(link, std::nullopt) ...
//   QCOMPARE(kodik.linkRequestCount(), 1);
//
// "/api/video-links" checks the request like the real API does: the token must be kToken and "s"
// the signature of link, ip and d under kSigningKey, else 403. Otherwise it gives the links answer
// (or the next queued one). "/ip" answers the public address as plain text.
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <memory>

#include "support/fake_backend.h"

namespace testsupport {

class FakeKodikApi {
public:
    static constexpr const char* kLinksPath = "/api/video-links";
    static constexpr const char* kIpLookupPath = "/ip";
    // Dummies of the build settings (never real values).
    static constexpr const char* kToken = "00112233445566778899aabbccddeeff";
    static constexpr const char* kSigningKey = "0123456789abcdef0123456789abcdef";
    static constexpr const char* kDefaultPublicIp = "198.51.100.23";

    FakeKodikApi();
    ~FakeKodikApi();

    FakeBackend& server() { return *server_; }
    // "127.0.0.1:<port>".
    QString host() const { return server_->host(); }
    QString ipLookupUrl() const;
    // Points BuildSettings::instance() at this fake: Kodik host, kToken, kSigningKey, lookup URL.
    void install() const;

    // The answer of valid link requests from now on / for the next valid request only.
    void setLinksAnswer(const FakeAnswer& answer);
    void enqueueLinksAnswer(const FakeAnswer& answer);
    // What "/ip" answers (200, plain text) / any other answer (a hang, a status).
    void setPublicIp(const QByteArray& text);
    void setIpLookupAnswer(const FakeAnswer& answer);

    QList<RecordedRequest> linkRequests() const { return server_->requestsForPath(QString::fromLatin1(kLinksPath)); }
    int linkRequestCount() const { return server_->countPath(QString::fromLatin1(kLinksPath)); }
    int ipLookupCount() const { return server_->countPath(QString::fromLatin1(kIpLookupPath)); }

    // An answer body: {"links":{"<key>":{"Src":"<url>"},…},"segments":<segments>} (segments left
    // out when empty).
    static QByteArray linksJson(const QList<QPair<QString, QString>>& links, const QByteArray& segmentsJson = {});
    // Three links ("720", "480", "360") on "//cdn.kodik.example/…" and one skip segment.
    static QByteArray defaultLinksJson();
    // The signature the API expects (HMAC-SHA256 of link:ip:d under `key`, lowercase hex).
    static QString expectedSignature(const QString& link, const QString& ip, const QString& d,
                                     const QString& key = QString::fromLatin1(kSigningKey));

private:
    struct State;
    std::unique_ptr<FakeBackend> server_;
    std::shared_ptr<State> state_;
};

} // namespace testsupport
