#pragma once
// The common start of the screen tests that talk to the backend: the fake backend (HTTPS, test CA)
// as the API host, a preference store in a temp folder over an in-memory secure store, and a
// stored user "User <id>" with the tokens "token-<id>" and "refresh-<id>" (no user for id 0).
// Fixtures built on it add their answers and then reset the holder container.
#include <QDateTime>
#include <memory>

#include "support/fake_backend.h"
#include "support/fake_secure_store.h"
#include "support/task_runner.h"
#include "support/test_ca.h"
#include "support/test_env.h"
#include "utils/account/user.h"
#include "utils/api_host_resolver.h"
#include "utils/secure_storage.h"
#include "utils/shared_prefs.h"

namespace testsupport {

class BackendSession {
public:
    explicit BackendSession(qint64 userId, bool storedAdmin = false)
    {
        trustTestCa();
        backend = std::make_unique<FakeBackend>();
        pointApiAt(*backend);
        ApiHostResolver::instance().resetForTests();
        SecureStorage::setInstance(secure.storage());
        SharedPrefs::setInstance(std::make_unique<SharedPrefs>(SecureStorage::instance(), dir.path()));
        run(SharedPrefs::instance().init());
        if (userId)
            storeUser(userId, storedAdmin);
    }

    // Stores user `userId` as signed in, with the administrator flag as given.
    static void storeUser(qint64 userId, bool storedAdmin = false)
    {
        User user;
        user.userId = userId;
        user.name = QStringLiteral("User %1").arg(userId);
        user.token = QStringLiteral("token-%1").arg(userId);
        user.refreshToken = QStringLiteral("refresh-%1").arg(userId);
        user.tokenCreated = QDateTime::currentDateTimeUtc();
        user.isAdmin = storedAdmin;
        run(SharedPrefs::instance().setAuthUser(user));
    }

    TempDir dir;
    FakeSecureStore secure;
    std::unique_ptr<FakeBackend> backend;
};

} // namespace testsupport
