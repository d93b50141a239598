#pragma once
// Fixture of the REST client tests: a fresh preference store (in a temp folder, over an in-memory
// secure store) installed as the store of the run, with a signed-in session.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <memory>

#include "utils/account/user.h"
#include "net_test_util.h"
#include "support/fake_backend.h"
#include "support/fake_secure_store.h"
#include "support/test_env.h"
#include "utils/shared_prefs.h"

namespace nettest {

class PrefsFixture {
public:
    // Creates the store and, when `token` is not null, signs in a user with these tokens.
    // `stored` holds key-value entries an earlier run left in the store file.
    explicit PrefsFixture(const QString& token = QStringLiteral("t1"), const QString& refresh = QStringLiteral("r1"),
                          const QJsonObject& stored = {})
    {
        if (!stored.isEmpty()) {
            QFile f(QDir(dir_.path()).filePath(QLatin1String(SharedPrefs::kStoreFileName)));
            if (f.open(QIODevice::WriteOnly))
                f.write(QJsonDocument(stored).toJson());
        }
        secure_ = store_.storage();
        auto prefs = std::make_unique<SharedPrefs>(*secure_, dir_.path());
        prefs_ = prefs.get();
        SharedPrefs::setInstance(std::move(prefs));
        run(prefs_->init());
        if (!token.isNull()) {
            const QJsonObject json = QJsonDocument::fromJson(testsupport::FakeBackend::refreshTokenJson(token, refresh)).object();
            const std::optional<User> user = User::fromJson(json);
            Q_ASSERT(user);
            run(prefs_->setAuthUser(*user));
        }
    }
    ~PrefsFixture() { SharedPrefs::setInstance(nullptr); }

    SharedPrefs& prefs() { return *prefs_; }
    QString folder() const { return dir_.path(); }

private:
    testsupport::TempDir dir_;
    testsupport::FakeSecureStore store_;
    std::unique_ptr<SecureStorage> secure_;
    SharedPrefs* prefs_ = nullptr;
};

} // namespace nettest
