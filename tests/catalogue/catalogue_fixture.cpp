/*
 * Puts the process-wide singletons under a test's control: building a fixture points the API at a
 * fake HTTPS backend and replaces the secure store, the preferences and the title page services.
 * signIn then writes a made-up user, or a guest session, through those same preferences, so code
 * under test reads it as a real session. reset clears requests, answers and snack bars between
 * phases but leaves session and preferences alone. The free functions build title JSON and read
 * recorded requests.
 */
#include "catalogue_fixture.h"

#include <QCoroTask>
#include <QJsonDocument>
#include <QtTest>

#include "utils/account/user.h"
#include "support/test_ca.h"
#include "utils/api_host_resolver.h"
#include "utils/secure_storage.h"
#include "support/title_fixtures.h"
#include "utils/shared_prefs.h"

namespace catalogue_test {

Fixture::Fixture()
{
    testsupport::trustTestCa();
    backend_ = std::make_unique<testsupport::FakeBackend>(testsupport::FakeBackend::Mode::Https);
    testsupport::pointApiAt(*backend_);
    ApiHostResolver::instance().resetForTests();
    SecureStorage::setInstance(secure_.storage());
    // SharedPrefs is built on SecureStorage::instance(), so the fake store has to be installed
    // first; init() is then awaited before anyone reads preferences.
    SharedPrefs::setInstance(std::make_unique<SharedPrefs>(SecureStorage::instance(), dir_.path()));
    QCoro::waitFor(SharedPrefs::instance().init());
    TitlePageServices::setInstance(&services_);
}

Fixture::~Fixture()
{
    TitlePageServices::setInstance(nullptr);
}

void Fixture::signIn(qint64 userId)
{
    if (userId == 0) {
        QCoro::waitFor(SharedPrefs::instance().resetUser());
        return;
    }
    User user;
    user.userId = userId;
    user.name = QStringLiteral("User %1").arg(userId);
    user.token = QStringLiteral("token-%1").arg(userId);
    user.refreshToken = QStringLiteral("refresh-%1").arg(userId);
    user.tokenCreated = QDateTime::currentDateTimeUtc();
    QCoro::waitFor(SharedPrefs::instance().setAuthUser(user));
}

void Fixture::reset()
{
    backend_->reset();
    services_.snackBars.clear();
}

QJsonObject title(qint64 id, const QString& name)
{
    return testsupport::titleJson(id, name);
}

QJsonArray titles(int count, qint64 first)
{
    QJsonArray out;
    for (int i = 0; i < count; ++i)
        out.append(title(first + i));
    return out;
}

QByteArray json(const QJsonArray& array)
{
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

QStringList queryKeys(const testsupport::RecordedRequest& request)
{
    QStringList keys;
    for (const auto& item : request.queryItems)
        keys.append(item.first);
    return keys;
}

} // namespace catalogue_test
