#pragma once
// A fake VK ID server on loopback (HTTPS, test CA) for the sign-in flow tests, set as the build's
// VK ID host, with the VK application id and the product's web host the flow uses.
#include <QCryptographicHash>
#include <QJsonObject>

#include "support/fake_backend.h"
#include "utils/build_settings.h"
#include "utils/url_encoder.h"

namespace login_flows_test {

using testsupport::FakeAnswer;
using testsupport::RecordedRequest;

// The fake VK ID server's side of PKCE: the token request must carry the verifier whose challenge
// the authorisation link announced.
struct VkServer {
    testsupport::FakeBackend server;
    QString challenge;
    bool verifierMatched = false;

    VkServer()
    {
        server.setPathHandler(QStringLiteral("/oauth2/auth"), [this](const RecordedRequest& r) {
            const QString verifier = UrlEncoder::value(UrlEncoder::parseQuery(QString::fromUtf8(r.body)),
                                                       u"code_verifier").value_or(QString());
            const QByteArray digest = QCryptographicHash::hash(verifier.toUtf8(), QCryptographicHash::Sha256);
            verifierMatched = QString::fromLatin1(digest.toBase64(QByteArray::Base64UrlEncoding
                                                                  | QByteArray::OmitTrailingEquals)) == challenge;
            const QJsonObject tokens{{"user_id", 777001},         {"access_token", "VK-ACCESS"},
                                     {"refresh_token", "VK-REFRESH"}, {"token_type", "Bearer"},
                                     {"expires_in", 3600},        {"state", QString(32, 'S')}};
            return FakeAnswer::json(QJsonValue(tokens));
        });
        const QJsonObject user{{"user_id", 777001}, {"first_name", "Иван"}, {"last_name", "Петров"},
                               {"avatar", "https://cdn.example/a.png"}, {"email", "ivan@example.com"}};
        server.setPathAnswer(QStringLiteral("/oauth2/user_info"), FakeAnswer::json(QJsonValue(QJsonObject{{"user", user}})));
        server.setPathAnswer(QStringLiteral("/oauth2/logout"), FakeAnswer::json(QByteArray(R"({"response":1})")));
        BuildSettings::instance().vkIdHost = server.host();
        BuildSettings::instance().vkIdClientId = QStringLiteral("51234");
        BuildSettings::instance().webHost = QStringLiteral("velmora.test");
    }
};

} // namespace login_flows_test
