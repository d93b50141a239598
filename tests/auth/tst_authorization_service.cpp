// The account service against the fake backend: verb, path, where each value travels, and what
// every status and reply shape becomes; the VK failure record keeps secrets out.
#include <QtTest>

#include "auth_fixture.h"
#include "home_page/services/authorization_service.h"

using authtest::run;
using testsupport::FakeAnswer;
using testsupport::RecordedRequest;

namespace authorization_service_test {
// A reply cut off in the middle (its braces do not balance).
const QByteArray kCutOffReply = "{\"token\":\"SECRET-T\",\"refreshToken\":\"SECRET-R\",\"userId\":";
// How the VK failure record of a cut-off reply begins: its keys and those of the request copy in
// their order (the e-mail left out, the password masked).
const char* const kOrderedRecordStart =
    "auth.vk.backend_failure {\"reason\":\"parse_failed\",\"request\":{\"Password\":\"***\",\"Name\":\"Кира Ли\","
    "\"ImageUrl\":\"https://vk/a.png\",\"isCheck\":\"false\"},\"statusCode\":200,\"response\":";
// Gives the items as "name=value" in the order they were sent, so comparing with a list checks the
// order of the parameters as well as their values.
QStringList queryOf(const RecordedRequest& r)
{
    QStringList out;
    for (const auto& [k, v] : r.queryItems)
        out << k + QLatin1Char('=') + v;
    return out;
}
// The form counterpart of queryOf(): the body is decoded first, so expected values are written as
// plain text, with spaces and plus signs as the caller gave them.
QStringList formOf(const RecordedRequest& r)
{
    QStringList out;
    for (const auto& item : UrlEncoder::parseQuery(QString::fromUtf8(r.body)))
        out << item.first + QLatin1Char('=') + item.second;
    return out;
}
} // namespace authorization_service_test

using namespace authorization_service_test;

class TestAuthorizationService : public QObject {
    Q_OBJECT

private slots:
    // Runs before each test function and each data row, so every one starts with a new backend, an
    // empty request log and no breadcrumbs. Checks such as "exactly 3 requests" or "exactly 1
    // breadcrumb" depend on that.
    void init() { fixture = std::make_unique<authtest::Fixture>(); }
    // Destroying the fixture waits for exchanges still running before it drops the preference
    // store, so a late reply of one test does not land in the next.
    void cleanup() { fixture.reset(); }

    void loginSendsCredentialsInTheQuery()
    {
        fixture->backend->setAnswer("Login", FakeAnswer::json(authtest::userBody(7)));
        AuthorizationService service;
        // The password holds the two characters that break an unescaped query: "&" would end the
        // value and "+" would be read as a space, so the backend would see "p ss" and a stray item
        // "word".
        const auto reply = run(service.login(QStringLiteral("kira@example.org"), QStringLiteral("p+ss&word")));
        QVERIFY(!reply.failed());
        QCOMPARE(reply.value->statusCode, 200);
        QCOMPARE(reply.value->user->userId, 7);

        const RecordedRequest r = fixture->backend->requests("Login").last();
        QCOMPARE(r.verb, QByteArray("POST"));
        QCOMPARE(queryOf(r), (QStringList{"Email=kira@example.org", "Password=p+ss&word", "isCheck=false"}));
        // The body is the JSON text null, sent with a JSON content type; the credentials travel in
        // the query alone.
        QCOMPARE(r.body, QByteArray("null"));
        QVERIFY(r.header("content-type").startsWith("application/json"));
    }

    void loginReplies_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("wantStatus");
        QTest::addColumn<bool>("wantUser");
        QTest::addColumn<bool>("wantError");
        // A complete user record. The flagged and rankless bodies differ from it in one key, so
        // that key alone accounts for a different outcome.
        const QByteArray ok = authtest::userBody(3);
        QJsonObject flagged = authtest::userJson(3);
        flagged.insert("error", true);
        QJsonObject noRank = authtest::userJson(3);
        noRank.remove("rank");
        QTest::newRow("200 user") << 200 << ok << 200 << true << false;
        // An error flag outweighs an otherwise complete user record: the status stays 200 but
        // there is no user.
        QTest::newRow("200 error true") << 200 << QJsonDocument(flagged).toJson() << 200 << false << false;
        QTest::newRow("200 array") << 200 << QByteArray("[1,2]") << 200 << false << false;
        QTest::newRow("200 not json") << 200 << QByteArray("<html>") << 200 << false << false;
        QTest::newRow("200 empty") << 200 << QByteArray() << 200 << false << false;
        // The body would parse as a user; the status alone makes it a refusal.
        QTest::newRow("500 with user") << 500 << ok << 500 << false << false;
        // The one row that ends as a failed call and not as a reply without a user. Its wanted
        // status of 0 is a filler that is not compared.
        QTest::newRow("200 user without rank") << 200 << QJsonDocument(noRank).toJson() << 0 << false << true;
    }
    void loginReplies()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(int, wantStatus);
        QFETCH(bool, wantUser);
        QFETCH(bool, wantError);
        fixture->backend->setAnswer("Login", FakeAnswer::json(body, status));
        AuthorizationService service;
        const auto reply = run(service.login(QStringLiteral("a@b.c"), QStringLiteral("pw")));
        QCOMPARE(reply.failed(), wantError);
        // A failed call has no reply to look into, so the status and user checks are skipped.
        if (wantError)
            return;
        QCOMPARE(reply.value->statusCode, wantStatus);
        QCOMPARE(reply.value->user.has_value(), wantUser);
    }

    void loginAnswered401RunsTheSharedRefreshFirst()
    {
        fixture->backend->setAnswer("Login", FakeAnswer::withStatus(401));
        // The refresh is refused too, so no new token can rescue the sign-in, and the caller gets
        // the 401 as an ordinary reply without a user.
        fixture->backend->setAnswer("RefreshToken", FakeAnswer::withStatus(401));
        AuthorizationService service;
        const auto reply = run(service.login(QStringLiteral("a@b.c"), QStringLiteral("pw")));
        QCOMPARE(reply.value->statusCode, 401);
        QVERIFY(!reply.value->user);
    }

    void transportFailureIs599()
    {
        fixture->backend->setAnswer("Login", FakeAnswer::resetBeforeRequest());
        AuthorizationService service;
        const auto reply = run(service.login(QStringLiteral("a@b.c"), QStringLiteral("pw")));
        // The connection breaks before there is an HTTP status, so the service reports 599 in its
        // place. Callers see a reply with that status and no user.
        QCOMPARE(reply.value->statusCode, 599);
        QVERIFY(!reply.value->user);
    }

    void registrationSendsAForm()
    {
        fixture->backend->setAnswer("Register", FakeAnswer::json(authtest::userBody(9)));
        AuthorizationService service;
        // The password has both a space and a plus sign. Form encoding may write a space as "+",
        // so a literal plus must be escaped or "a b+c" would arrive as "a b c".
        const auto reply = run(service.registrationWithPassword(QStringLiteral("Кира"), QStringLiteral("k@x.io"),
                                                                QStringLiteral("a b+c")));
        QCOMPARE(reply.value->user->userId, 9);
        const RecordedRequest r = fixture->backend->requests("Register").last();
        // The password and the other values must stay out of the URL; they travel in the body.
        QVERIFY(r.queryItems.isEmpty());
        // The caller passes name, e-mail and password; Google, GenderId and AvatarId are fixed
        // values the service adds itself.
        QCOMPARE(formOf(r), (QStringList{"Name=Кира", "Email=k@x.io", "Password=a b+c", "Google=false", "GenderId=1",
                                         "AvatarId=1"}));
        QVERIFY(!r.header("content-type").contains("json"));
    }

    void registrationMessages_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        // This one backend text is recognised and replaced by a Russian message, whereas the text
        // in the next row is passed on as it came.
        QTest::newRow("e-mail taken") << 200
                                      << QByteArray(R"({"error":true,"error_msg":"User with this email already exist"})")
                                      << QStringLiteral("Аккаунт с такой почтой уже существует.");
        QTest::newRow("other message") << 400 << QByteArray(R"({"error_msg":"Name is taken"})")
                                       << QStringLiteral("Name is taken");
        // With no usable text in the reply, either because the body is empty or because error_msg
        // is a number as in the next row, the general message is used.
        QTest::newRow("500 empty") << 500 << QByteArray() << QStringLiteral("Ошибка регистрации");
        QTest::newRow("message not text") << 200 << QByteArray(R"({"error":true,"error_msg":5})")
                                          << QStringLiteral("Ошибка регистрации");
    }
    void registrationMessages()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        fixture->backend->setAnswer("Register", FakeAnswer::json(body, status));
        AuthorizationService service;
        const auto reply = run(service.registrationWithPassword("Name", "k@x.io", "pass"));
        QVERIFY(!reply.value->user);
        // Compared as an optional, so a reply without any message fails the check as well.
        QCOMPARE(reply.value->errorMsg, std::optional<QString>(message));
    }

    void googleLoginQueryAndReplies()
    {
        AuthorizationService service;
        fixture->backend->setAnswer("GoogleLogin", FakeAnswer::json(authtest::userBody(4)));
        // The second argument, the account's subject, arrives as Password. The missing picture is
        // sent as an empty ImageUrl and not left out.
        const auto ok = run(service.googleLogin("g@x.io", "sub-1", "Кира", std::nullopt, "header.payload.sig"));
        QCOMPARE(ok.value->userId, 4);
        QCOMPARE(queryOf(fixture->backend->requests("GoogleLogin").last()),
                 (QStringList{"Name=Кира", "Password=sub-1", "Email=g@x.io", "ImageUrl=", "isCheck=false",
                              "JWT=header.payload.sig"}));

        fixture->backend->setAnswer("GoogleLogin", FakeAnswer::json(authtest::userBody(4), 403));
        const auto refused = run(service.googleLogin("g@x.io", "s", "n", QStringLiteral("https://p/x.png"), "t"));
        // A refusal is not a failed call: it ends normally with no user, even though the 403
        // carries a valid user body.
        QVERIFY(!refused.failed() && !refused.value);

        // An unreadable body under status 200 is a failed call here, unlike login(), which gives a
        // reply without a user for the same case.
        fixture->backend->setAnswer("GoogleLogin", FakeAnswer::text("not json"));
        QVERIFY(run(service.googleLogin("g@x.io", "s", "n", std::nullopt, "t")).failed());
    }

    void appleBodiesKeepTheirKeyOrder()
    {
        AuthorizationService service;
        fixture->backend->setAnswer("AppleLoginToken", FakeAnswer::json(authtest::userBody(5)));
        // The 404 makes appleLogin() end without a user; its request is recorded all the same and
        // checked below.
        fixture->backend->setAnswer("AppleLogin", FakeAnswer::withStatus(404));
        QCOMPARE(run(service.appleLoginToken("id.token.x", QStringLiteral("kira"))).value->userId, 5);
        QVERIFY(!run(service.appleLogin("000123.abc", std::nullopt)).value);
        // Compared byte by byte because parsing would lose the order. QJsonObject sorts its keys,
        // so a body built with it would begin with deviceId and not with token. Absent values are
        // sent as null.
        QCOMPARE(fixture->backend->requests("AppleLoginToken").last().body,
                 QByteArray(R"({"token":"id.token.x","name":"kira","isCheck":false,"deviceId":null})"));
        QCOMPARE(fixture->backend->requests("AppleLogin").last().body,
                 QByteArray(R"({"token":"000123.abc","name":null,"isCheck":false,"deviceId":null})"));
    }

    void resetPasswordIsAcceptedOnlyOn200()
    {
        AuthorizationService service;
        fixture->backend->setAnswer("ResetPassword", FakeAnswer::withStatus(200));
        QVERIFY(run(service.resetPassword("k@x.io")));
        const RecordedRequest r = fixture->backend->requests("ResetPassword").last();
        QCOMPARE(queryOf(r), QStringList{"email=k@x.io"});
        // The body is a JSON string whose content is {}, so the quotes are part of it: four bytes,
        // not an empty object.
        QCOMPARE(r.body, QByteArray(R"("{}")"));
        // 204 also means success in HTTP, but the service takes nothing except 200 as acceptance.
        fixture->backend->setAnswer("ResetPassword", FakeAnswer::withStatus(204));
        QVERIFY(!run(service.resetPassword("k@x.io")));
    }

    void refreshTokenReplies()
    {
        // The refresh token comes from the stored session, so a user has to be stored first; its
        // "r1" is what the request body must hold.
        run(SharedPrefs::instance().setAuthUser(authtest::user(1, "t1", "r1")));
        AuthorizationService service;
        // A refresh reply is not a whole user: it brings the two tokens, their creation time and
        // the rank.
        QJsonObject reply{{"token", "t2"}, {"refreshToken", "r2"}, {"tokenCreated", "2026-12-02T00:00:00Z"},
                          {"rank", authtest::userJson(1).value("rank")}};
        fixture->backend->setAnswer("RefreshToken", FakeAnswer::json(reply));
        const auto ok = run(service.refreshToken());
        // The result has three outcomes: failed, true and false. The fallback is the unwanted
        // value, false here and true for the refusal below, so a missing result fails the check in
        // both places.
        QVERIFY(!ok.failed() && ok.value.value_or(false));
        QCOMPARE(SharedPrefs::instance().token(), QStringLiteral("t2"));
        // The token is sent as a bare JSON string, quotes included, and not inside an object.
        QCOMPARE(fixture->backend->requests("RefreshToken").last().body, QByteArray(R"("r1")"));

        // Without a new refresh token the reply is rejected as a whole: the call fails, and the
        // stored session keeps the "t2" of the earlier success.
        reply.remove("refreshToken");
        fixture->backend->setAnswer("RefreshToken", FakeAnswer::json(reply));
        const auto broken = run(service.refreshToken());
        QVERIFY(broken.failed());
        QVERIFY(broken.error.contains("Invalid refresh token response"));
        QCOMPARE(SharedPrefs::instance().token(), QStringLiteral("t2"));

        fixture->backend->setAnswer("RefreshToken", FakeAnswer::withStatus(500));
        const auto refused = run(service.refreshToken());
        // A 500 is an ordinary "not refreshed", told apart from the malformed reply above, which
        // is a failure.
        QVERIFY(!refused.failed() && !refused.value.value_or(true));
        // Three calls made three requests, so neither the malformed reply nor the 500 was tried
        // again.
        QCOMPARE(fixture->backend->count("RefreshToken"), 3);
    }

    void vkLoginFailureRecordMasksSecrets()
    {
        AuthorizationService service;
        // The status is 200 but the JSON is cut off, so this reaches the parse failure and not the
        // status check. The tokens in it must be masked in text that no JSON parser accepts.
        fixture->backend->setAnswer("VKLogin",
                                    FakeAnswer::text(kCutOffReply));
        QVERIFY(!run(service.vkLogin("123456", "vk@example.org", "Кира Ли", "https://vk/a.png")));
        QCOMPARE(formOf(fixture->backend->requests("VKLogin").last()),
                 (QStringList{"Password=123456", "Email=vk@example.org", "Name=Кира Ли", "ImageUrl=https://vk/a.png",
                              "isCheck=false"}));
        const QStringList crumbs = authtest::breadcrumbs();
        // One failure leaves exactly one breadcrumb, and the successful transport adds none of its
        // own.
        QCOMPARE(crumbs.size(), 1);
        const QString record = crumbs.first();
        // The record and its request copy keep their order: reason, request, status, reply, error.
        QVERIFY2(record.startsWith(QString::fromUtf8(kOrderedRecordStart)), qPrintable(record));
        // Takes everything after the first space, which ends the event name. Later spaces, such as
        // the one in "Кира Ли", stay part of the JSON.
        const QJsonObject json = QJsonDocument::fromJson(record.section(' ', 1).toUtf8()).object();
        QCOMPARE(json.value("reason").toString(), QStringLiteral("parse_failed"));
        QCOMPARE(json.value("statusCode").toInt(), 200);
        QCOMPARE(json.value("request").toObject().value("Password").toString(), QStringLiteral("***"));
        QVERIFY(!json.value("request").toObject().contains("Email"));
        // Searches the raw record and not single keys, so a secret is also found in the copied
        // reply or the error text.
        for (const QString secret : {"SECRET-T", "SECRET-R", "123456", "vk@example.org"})
            QVERIFY2(!record.contains(secret), qPrintable(secret));
    }

    void vkLoginNon200AndLongReplies()
    {
        AuthorizationService service;
        // Longer than the record keeps: of the 3000 characters the first 2000 remain, followed by
        // a marker that shows the cut.
        fixture->backend->setAnswer("VKLogin", FakeAnswer::text(QByteArray(3000, 'x'), 502));
        QVERIFY(!run(service.vkLogin("1", "e@x.io", "N", "")));
        const QJsonObject json =
            QJsonDocument::fromJson(authtest::breadcrumbs().last().section(' ', 1).toUtf8()).object();
        QCOMPARE(json.value("reason").toString(), QStringLiteral("non_200"));
        QCOMPARE(json.value("statusCode").toInt(), 502);
        QCOMPARE(json.value("response").toString(), QString(2000, 'x') + "...<trimmed>");
        // Parsing is not what failed here, so the record has no error entry.
        QVERIFY(!json.contains("error"));

        // The same service then signs in normally, so an earlier failure leaves nothing behind
        // that blocks the next attempt.
        fixture->backend->setAnswer("VKLogin", FakeAnswer::json(authtest::userBody(11)));
        QCOMPARE(run(service.vkLogin("1", "e@x.io", "N", ""))->userId, 11);
    }

    void maskReplyText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("masked");
        // The second value contains an escaped quote, which must not end it: stopping there would
        // leave the rest of the token readable. The space before the colon is kept, so the text
        // around the values is unchanged.
        QTest::newRow("object") << QStringLiteral("{\"a\":1,\"token\":\"abc\",\"refreshToken\" : \"d\\\"e\"}")
                                << R"({"a":1,"token":"***","refreshToken" : "***"})";
        // A value that breaks off before its closing quote is masked up to the end of the text and
        // given a closing quote; the missing brace is not added.
        QTest::newRow("cut off") << QStringLiteral("{\"token\":\"abcdef") << QStringLiteral("{\"token\":\"***\"");
        // A value without quotes is masked too and becomes a quoted string; the mask stops at the
        // comma, so "x" survives.
        QTest::newRow("bare value") << R"({"token":123,"x":2})" << R"({"token":"***","x":2})";
        // The key has to match as a whole: both of these contain "token" but are different keys.
        QTest::newRow("other keys kept") << R"({"tokens":"keep","mytoken":"keep"})"
                                         << R"({"tokens":"keep","mytoken":"keep"})";
    }
    // Masking works on plain text and not on parsed JSON, because the replies it has to handle
    // include ones that cannot be parsed.
    void maskReplyText()
    {
        QFETCH(QString, text);
        QFETCH(QString, masked);
        QCOMPARE(AuthorizationService::maskReplyText(text), masked);
    }

private:
    std::unique_ptr<authtest::Fixture> fixture;
};

QTEST_MAIN(TestAuthorizationService)
#include "tst_authorization_service.moc"
