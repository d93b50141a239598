#pragma once
// Shared set-up of the friends tests: the fake backend (HTTPS, test CA) as the API host, a
// preference store in a temp folder over an in-memory secure store, a signed-in user or a guest,
// and a fresh holder container.
#include <QCoroTask>
#include <QDateTime>
#include <memory>

#include "provider_container.h"
#include "support/fake_backend.h"
#include "support/fake_secure_store.h"
#include "support/friend_fixtures.h"
#include "support/test_ca.h"
#include "support/test_env.h"
#include "utils/account/user.h"
#include "utils/api_host_resolver.h"
#include "utils/secure_storage.h"
#include "utils/shared_prefs.h"

namespace friendstest {

class Fixture {
public:
    explicit Fixture(qint64 userId = 7)
    {
        testsupport::trustTestCa();
        backend = std::make_unique<testsupport::FakeBackend>();
        testsupport::pointApiAt(*backend);
        ApiHostResolver::instance().resetForTests();
        SecureStorage::setInstance(secure.storage());
        SharedPrefs::setInstance(std::make_unique<SharedPrefs>(SecureStorage::instance(), dir.path()));
        QCoro::waitFor(SharedPrefs::instance().init());
        signIn(userId);
        resetProvidersForTests();
    }
    ~Fixture() { resetProvidersForTests(); }

    // Makes `userId` the stored user (0: nobody).
    void signIn(qint64 userId)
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

    testsupport::TempDir dir;
    testsupport::FakeSecureStore secure;
    std::unique_ptr<testsupport::FakeBackend> backend;
};

} // namespace friendstest
