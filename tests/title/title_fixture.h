#pragma once
// Shared set-up of the title page tests: a fake backend over HTTPS on loopback, a preference store
// in a temp folder with a signed-in user (id 77), and a recording stand-in for what the title
// holders ask of the rest of the application (snack bars, push topics, analytics, clipboard).
#include <QCoroTask>
#include <QJsonDocument>
#include <QtTest>
#include <memory>

#include "anime_description_page/services/title_page_services.h"
#include "utils/account/user.h"
#include "support/fake_backend.h"
#include "support/fake_secure_store.h"
#include "support/test_ca.h"
#include "support/test_env.h"
#include "utils/secure_storage.h"
#include "utils/shared_prefs.h"

namespace title_test {

class RecordingServices : public TitlePageServices {
public:
    QList<SnackBar> snackBars;
    QStringList topics;  // "+anime5" / "-anime5" / "+anime5" "12" for dubs: "+anime512"
    QList<qint64> openedTitles;
    QStringList shares;  // "anime|id|name"
    QStringList clipboard;
    int advertCounts = 0;

    void showSnackBar(SnackBar kind) override { snackBars.append(kind); }
    void subscribeToAnime(qint64 id) override { topics << QStringLiteral("+anime%1").arg(id); }
    void unsubscribeFromAnime(qint64 id) override { topics << QStringLiteral("-anime%1").arg(id); }
    void subscribeToDub(qint64 id, qint64 dub) override { topics << QStringLiteral("+anime%1%2").arg(id).arg(dub); }
    void unsubscribeFromDub(qint64 id, qint64 dub) override { topics << QStringLiteral("-anime%1%2").arg(id).arg(dub); }
    void analyticsSetAnime(qint64 id) override { openedTitles << id; }
    void analyticsShare(const QString& type, qint64 id, const QString& name) override
    {
        shares << type + QLatin1Char('|') + QString::number(id) + QLatin1Char('|') + name;
    }
    void incrementDescriptionAdvertisementCount() override { ++advertCounts; }
    void copyToClipboard(const QString& text) override { clipboard << text; }

    void clear()
    {
        snackBars.clear();
        topics.clear();
        openedTitles.clear();
        shares.clear();
        clipboard.clear();
        advertCounts = 0;
    }
};

// Backend, store, signed-in user and recording services; one per test function (made in init()).
class Fixture {
public:
    Fixture()
    {
        testsupport::trustTestCa();
        backend = std::make_unique<testsupport::FakeBackend>();
        testsupport::pointApiAt(*backend);
        SecureStorage::setInstance(secure_.storage());
        SharedPrefs::setInstance(std::make_unique<SharedPrefs>(SecureStorage::instance(), dir_.path()));
        QCoro::waitFor(SharedPrefs::instance().init());
        User u;
        u.userId = 77;
        u.name = QStringLiteral("Тест");
        u.token = QStringLiteral("access");
        u.refreshToken = QStringLiteral("refresh");
        u.tokenCreated = QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC);
        QCoro::waitFor(SharedPrefs::instance().setAuthUser(u));
        TitlePageServices::setInstance(&services);
    }
    ~Fixture() { TitlePageServices::setInstance(nullptr); }

    // Sends a JSON value as the answer of `method` from now on.
    void answer(const QString& method, const QByteArray& json, int status = 200)
    {
        backend->setAnswer(method, testsupport::FakeAnswer::json(json, status));
    }

    std::unique_ptr<testsupport::FakeBackend> backend;
    RecordingServices services;

private:
    testsupport::TempDir dir_;
    testsupport::FakeSecureStore secure_;
};

// Query items of a recorded request as "k=v" texts, in order.
inline QStringList queryOf(const testsupport::RecordedRequest& r)
{
    QStringList out;
    for (const auto& [k, v] : r.queryItems)
        out << k + QLatin1Char('=') + v;
    return out;
}

// Runs a task to its end in the event loop.
template <typename T>
auto run(QCoro::Task<T>&& task)
{
    return QCoro::waitFor(std::move(task));
}

// A short-form title object.
inline QByteArray shortTitleJson(qint64 id, const QString& name = QStringLiteral("Тайтл"))
{
    return QStringLiteral(R"({"animeId":%1,"name":"Title %1","russianName":"%2","image":"/i/%1.jpg",
        "status":"released","date":"2020-04-01T00:00:00","studioId":3,"kind":1,"rating":7.5,"episodes":12,
        "currentEpisodes":12,"memberCount":100,"userRating":0,"userState":null,"fullImageLink":"/f/%1.jpg",
        "imageWorldArt":"none"})")
        .arg(id)
        .arg(name)
        .toUtf8();
}

} // namespace title_test
