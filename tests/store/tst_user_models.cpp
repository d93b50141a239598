// User, UserRank, RefreshTokenResponse and LoginResponse: strict readers, ordered writers.
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include "home_page/models/login_response.h"
#include "utils/account/refresh_token_response.h"
#include "utils/account/user.h"
#include "utils/account/user_rank.h"

namespace {

// Smallest rank the reader takes: secondColor is present but null, and userId is left out because
// it is optional. Each call builds a new object, so a test can change its copy without touching
// another test.
QJsonObject rankJson()
{
    return QJsonObject{{"rankId", 3}, {"nameEng", "Scout"}, {"nameRus", "Разведчик"}, {"requiredMMR", 150},
                       {"firstColor", "#FF8800"}, {"secondColor", QJsonValue::Null}, {"commentLength", 300}};
}

// Covers both kinds of absent e-mail: googleEmail is null while vkEmail is an empty string, and
// the reader must keep them apart. The milliseconds in tokenCreated are there to show that they
// survive a round trip.
QJsonObject userJson()
{
    return QJsonObject{{"userId", 42}, {"name", "Мира"}, {"email", "m@example.org"}, {"token", "tok"},
                       {"error", false}, {"isAdmin", true}, {"image", "https://img/a.png"},
                       {"tokenCreated", "2026-03-01T10:20:30.456Z"}, {"googleEmail", QJsonValue::Null},
                       {"vkEmail", ""}, {"refreshToken", "ref"}, {"rank", rankJson()}};
}

// Holds just the four keys a refresh reply cannot do without. Tests add optional keys to it to see
// how sent and missing fields differ.
QJsonObject refreshJson()
{
    return QJsonObject{{"token", "t2"}, {"refreshToken", "r2"}, {"tokenCreated", "2026-03-02T00:00:00Z"},
                       {"rank", rankJson()}};
}

} // namespace

// Qt Test runs each private slot as a test and feeds it the rows of the slot with the same name
// plus _data, so the two names must change together. The tests share no members; each starts from
// the JSON builders above and changes one thing, which makes a failure point at a single field.
class TestUserModels : public QObject {
    Q_OBJECT

private slots:
    void rankColours_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<quint32>("argb");
        // Six digits carry no alpha, so the reader must give an opaque colour: #FF8800 becomes
        // 0xFFFF8800.
        QTest::newRow("hash six digits") << QJsonValue("#FF8800") << true << quint32(0xFFFF8800);
        QTest::newRow("hash eight digits keeps alpha") << QJsonValue("#80FF8800") << true << quint32(0x80FF8800);
        // The same ARGB value as a plain number: 0xFFFF8800 is 4294936576, too big for a signed
        // 32-bit int, hence the qint64.
        QTest::newRow("integer written by toJson") << QJsonValue(qint64(0xFFFF8800)) << true << quint32(0xFFFF8800);
        QTest::newRow("decimal text") << QJsonValue("4294936576") << true << quint32(0xFFFF8800);
        QTest::newRow("0x text") << QJsonValue("0x7f010203") << true << quint32(0x7f010203);
        QTest::newRow("not a number") << QJsonValue("orange") << false << quint32(0);
        QTest::newRow("fraction") << QJsonValue(1.5) << false << quint32(0);
        QTest::newRow("boolean") << QJsonValue(true) << false << quint32(0);
    }

    void rankColours()
    {
        QFETCH(QJsonValue, value);
        QFETCH(bool, ok);
        QFETCH(quint32, argb);
        QJsonObject json = rankJson();
        json.insert(QStringLiteral("firstColor"), value);
        const auto rank = UserRank::fromJson(json);
        QCOMPARE(rank.has_value(), ok);
        // Rejected rows stop here, because the optional is empty and must not be dereferenced
        // below.
        if (!ok)
            return;
        QVERIFY(rank->firstColor);
        QCOMPARE(rank->firstColor->rgba(), argb);
        QVERIFY(!rank->secondColor);
        // What toJson writes reads back as the same rank.
        const QJsonObject written = rank->toJson();
        // The writer puts the colour out as an ARGB integer, whatever form it was read from.
        // toInteger is needed because toInt would fall back to its default for values above
        // 2147483647.
        QCOMPARE(written.value("firstColor").toInteger(), qint64(argb));
        QVERIFY(written.value("secondColor").isNull());
        QCOMPARE(UserRank::fromJson(written), rank);
    }

    void rankFromBackendColour()
    {
        const auto rank = UserRank::fromJson(rankJson());
        QVERIFY(rank);
        const QColor c = *rank->firstColor;
        QCOMPARE(c.alpha(), 255);
        QCOMPARE(c.red(), 255);
        // 0x88 is 136, so the channels are checked separately from the packed value used in the
        // table test.
        QCOMPARE(c.green(), 136);
        QCOMPARE(c.blue(), 0);
        QVERIFY(!rank->userId);
    }

    // Each row breaks one key of an otherwise valid rank. An undefined value stands for a missing
    // key, while null leaves the key in place with no value; both must be refused for required
    // fields.
    void rankRequiredFields_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("value"); // undefined: removed
        QTest::newRow("rankId missing") << "rankId" << QJsonValue(QJsonValue::Undefined);
        QTest::newRow("nameRus null") << "nameRus" << QJsonValue(QJsonValue::Null);
        QTest::newRow("requiredMMR text") << "requiredMMR" << QJsonValue("150");
        QTest::newRow("commentLength missing") << "commentLength" << QJsonValue(QJsonValue::Undefined);
        // userId may be absent from a rank, but if it is there it must be a number; text is
        // refused rather than converted.
        QTest::newRow("userId text") << "userId" << QJsonValue("7");
    }

    void rankRequiredFields()
    {
        QFETCH(QString, key);
        QFETCH(QJsonValue, value);
        QJsonObject json = rankJson();
        if (value.isUndefined())
            json.remove(key);
        else
            json.insert(key, value);
        QVERIFY(!UserRank::fromJson(json));
    }

    void userRoundTripInFieldOrder()
    {
        const auto user = User::fromJson(userJson());
        QVERIFY(user);
        QCOMPARE(user->userId, 42);
        QCOMPARE(user->name, QStringLiteral("Мира"));
        QVERIFY(user->isAdmin);
        QCOMPARE(user->tokenCreated, QDateTime(QDate(2026, 3, 1), QTime(10, 20, 30, 456), Qt::UTC));
        QVERIFY(user->isVk()); // empty e-mail text still counts as linked
        QVERIFY(!user->isGoogle());

        // Order is checked on the raw text, since QJsonObject sorts its keys and would hide the
        // order in which the writer puts them out.
        const QByteArray text = user->toJsonText();
        const QStringList order = {"userId", "name", "email", "token", "error", "isAdmin", "image",
                                   "tokenCreated", "googleEmail", "vkEmail", "refreshToken", "rank"};
        // Starting at -1 makes a missing key fail too: indexOf then returns -1, which is not
        // greater than last.
        qsizetype last = -1;
        for (const QString& key : order) {
            // The quotes and the colon make the match exact, so "name" does not hit "nameEng". The
            // first hit is taken, which for userId is the user's own and not the one inside rank.
            const qsizetype at = text.indexOf("\"" + key.toUtf8() + "\":");
            QVERIFY2(at > last, qPrintable(key));
            last = at;
        }
        QVERIFY(text.contains("\"tokenCreated\":\"2026-03-01T10:20:30.456Z\""));
        QVERIFY(text.contains("\"googleEmail\":null"));
        const qsizetype rankAt = text.indexOf("\"rank\":");
        // Cutting the text at rank keeps the user's own userId out of the search. The rank writes
        // a userId key even though the input had none; without it indexOf would give -1 and the
        // last check would fail.
        const QByteArray rankText = text.mid(rankAt);
        QVERIFY(rankText.indexOf("\"rankId\"") < rankText.indexOf("\"nameEng\""));
        QVERIFY(rankText.indexOf("\"secondColor\"") < rankText.indexOf("\"commentLength\""));
        QVERIFY(rankText.indexOf("\"commentLength\"") < rankText.indexOf("\"userId\""));

        // Both ways back are checked, from text and from an object, as each has its own writer and
        // reader.
        QCOMPARE(User::fromJsonText(text), user);
        QCOMPARE(User::fromJson(user->toJson()), user);
    }

    void userOptionalFieldsMayBeMissing()
    {
        QJsonObject json = userJson();
        for (const char* key : {"email", "image", "googleEmail", "vkEmail"})
            json.remove(key);
        const auto user = User::fromJson(json);
        QVERIFY(user);
        QVERIFY(!user->email && !user->image && !user->googleEmail && !user->vkEmail);
        // Reading accepts absent keys, but writing still puts them out, as null, so these four
        // keys are present in the output either way.
        const QJsonObject written = user->toJson();
        for (const char* key : {"email", "image", "googleEmail", "vkEmail"}) {
            QVERIFY(written.contains(key));
            QVERIFY(written.value(key).isNull());
        }
    }

    // Optional does not mean loosely typed: email may be missing, yet the number 5 rejects the
    // whole user. A rank that holds only rankId fails in the rank reader, and that failure rejects
    // the user as well.
    void userRejected_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("value");
        QTest::newRow("rank missing") << "rank" << QJsonValue(QJsonValue::Undefined);
        QTest::newRow("userId as text") << "userId" << QJsonValue("42");
        QTest::newRow("token missing") << "token" << QJsonValue(QJsonValue::Undefined);
        QTest::newRow("isAdmin null") << "isAdmin" << QJsonValue(QJsonValue::Null);
        QTest::newRow("tokenCreated not a date") << "tokenCreated" << QJsonValue("yesterday");
        QTest::newRow("email a number") << "email" << QJsonValue(5);
        QTest::newRow("rank not a rank") << "rank" << QJsonValue(QJsonObject{{"rankId", 1}});
    }

    void userRejected()
    {
        QFETCH(QString, key);
        QFETCH(QJsonValue, value);
        QJsonObject json = userJson();
        if (value.isUndefined())
            json.remove(key);
        else
            json.insert(key, value);
        QVERIFY(!User::fromJson(json));
    }

    // Three separate failures: broken syntax, valid JSON whose root is an array and not an object,
    // and empty input.
    void userFromBadText()
    {
        QVERIFY(!User::fromJsonText("{not json"));
        QVERIFY(!User::fromJsonText("[1,2]"));
        QVERIFY(!User::fromJsonText(""));
    }

    void refreshReplyMinimal()
    {
        const QJsonObject json = refreshJson();
        QString error;
        const auto reply = RefreshTokenResponse::fromJson(json, &error);
        QVERIFY2(reply, qPrintable(error));
        QCOMPARE(reply->userId, 0);
        QCOMPARE(reply->name, QString());
        QCOMPARE(reply->image, QString());
        QVERIFY(!reply->error && !reply->isAdmin);
        QVERIFY(!reply->email && !reply->googleEmail && !reply->vkEmail);
        // Counts as zero although four keys were sent: presentFields tracks the optional ones, not
        // the required ones.
        QCOMPARE(reply->presentFields, 0u);

        // With no user held, the defaults make the user.
        const User fresh = reply->toUser(std::nullopt);
        QCOMPARE(fresh.userId, 0);
        QCOMPARE(fresh.token, QStringLiteral("t2"));
        // image comes out as a set but empty string, not as nullopt, because the reply's own image
        // defaults to an empty string.
        QCOMPARE(fresh.image, std::optional<QString>(QString()));
    }

    // A default such as userId 0 looks the same as a sent 0, so toUser must know which fields
    // arrived. Here userId was not sent, so the held 42 wins over the default 0, while the
    // required token always replaces the held one.
    void refreshReplyKeepsHeldValuesForMissingFields()
    {
        const auto held = User::fromJson(userJson());
        QJsonObject json = refreshJson();
        json.insert("name", "Новое имя");
        json.insert("googleEmail", QJsonValue::Null);
        const auto reply = RefreshTokenResponse::fromJson(json);
        QVERIFY(reply);
        const User u = reply->toUser(held);
        QCOMPARE(u.userId, 42);                       // missing: kept
        QVERIFY(u.isAdmin);                           // missing: kept
        QCOMPARE(u.email, held->email);               // missing: kept
        QCOMPARE(u.image, held->image);               // missing: kept
        QCOMPARE(u.vkEmail, held->vkEmail);           // missing: kept
        QCOMPARE(u.name, QStringLiteral("Новое имя")); // sent: replaced
        QVERIFY(!u.googleEmail);                      // sent as null: none
        QCOMPARE(u.token, QStringLiteral("t2"));
        QCOMPARE(u.refreshToken, QStringLiteral("r2"));
        QCOMPARE(u.tokenCreated, QDateTime(QDate(2026, 3, 2), QTime(0, 0), Qt::UTC));
    }

    void refreshReplyRejected_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("value");
        // True for rows that must give the general message: a required key that is missing, null
        // or of the wrong kind. False for rows that must give some other text. tokenCreated
        // appears in both groups: absent is general, "soon" is present but cannot be parsed.
        QTest::addColumn<bool>("invalidMessage");
        QTest::newRow("no refreshToken") << "refreshToken" << QJsonValue(QJsonValue::Undefined) << true;
        QTest::newRow("token null") << "token" << QJsonValue(QJsonValue::Null) << true;
        QTest::newRow("no tokenCreated") << "tokenCreated" << QJsonValue(QJsonValue::Undefined) << true;
        QTest::newRow("rank text") << "rank" << QJsonValue("gold") << true;
        QTest::newRow("userId text") << "userId" << QJsonValue("42") << false;
        QTest::newRow("isAdmin number") << "isAdmin" << QJsonValue(1) << false;
        QTest::newRow("tokenCreated unparsable") << "tokenCreated" << QJsonValue("soon") << false;
    }

    void refreshReplyRejected()
    {
        QFETCH(QString, key);
        QFETCH(QJsonValue, value);
        QFETCH(bool, invalidMessage);
        QJsonObject json = refreshJson();
        if (value.isUndefined())
            json.remove(key);
        else
            json.insert(key, value);
        QString error;
        QVERIFY(!RefreshTokenResponse::fromJson(json, &error));
        QVERIFY(!error.isEmpty());
        // Compares two bools, so a false row fails if the general message turns up where a more
        // specific one is due.
        QCOMPARE(error == QLatin1String("Invalid refresh token response"), invalidMessage);
    }

    // Just the exact known text is replaced. The row with one more letter shows that a prefix
    // match is not enough, and unknown messages pass through unchanged.
    void loginResponseMessage_data()
    {
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("stored");
        QTest::newRow("known message") << "User with this email already exist"
                                       << "Аккаунт с такой почтой уже существует.";
        QTest::newRow("one letter more") << "User with this email already exists"
                                         << "User with this email already exists";
        QTest::newRow("other") << "Bad password" << "Bad password";
    }

    void loginResponseMessage()
    {
        QFETCH(QString, given);
        QFETCH(QString, stored);
        const LoginResponse r(std::nullopt, 400, given);
        QCOMPARE(r.errorMsg, std::optional<QString>(stored));
        QCOMPARE(r.statusCode, 400);
        // With no message given errorMsg stays empty, even for an error status; none is made up
        // from the code.
        QVERIFY(!LoginResponse(std::nullopt, 599).errorMsg);
    }
};

// The guiless main creates a QCoreApplication, which is enough because QColor is a plain value
// type and needs no display. The moc include has to follow, since the Q_OBJECT class is defined in
// a .cpp file.
QTEST_GUILESS_MAIN(TestUserModels)
#include "tst_user_models.moc"
