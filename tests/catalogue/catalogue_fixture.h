#pragma once
// Shared set-up of the catalogue tests: the fake backend (HTTPS with the test CA) as the API host,
// a preference store in a temp folder over an in-memory secure store, a signed-in or guest session,
// recorded snack bars, and JSON builders for titles.
#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

#include "anime_description_page/services/title_page_services.h"
#include "support/animation_rows.h"
#include "support/fake_backend.h"
#include "support/fake_secure_store.h"
#include "support/test_env.h"
#include "utils/clock.h"

namespace catalogue_test {

// Records snack bars instead of showing them.
class RecordingServices : public TitlePageServices {
public:
    void showSnackBar(SnackBar kind) override { snackBars.append(snackBarText(kind)); }
    void subscribeToAnime(qint64) override {}
    void unsubscribeFromAnime(qint64) override {}
    void subscribeToDub(qint64, qint64) override {}
    void unsubscribeFromDub(qint64, qint64) override {}
    void analyticsSetAnime(qint64) override {}
    void analyticsShare(const QString&, qint64, const QString&) override {}
    void incrementDescriptionAdvertisementCount() override {}
    QStringList snackBars;
};

class Fixture {
public:
    Fixture();
    ~Fixture();

    testsupport::FakeBackend& backend() { return *backend_; }
    RecordingServices& services() { return services_; }
    QString prefsFolder() const { return dir_.path(); }

    // Makes `userId` the signed-in user (0: signs out).
    void signIn(qint64 userId);
    void signOut() { signIn(0); }
    // Forgets requests, answers and snack bars.
    void reset();

private:
    testsupport::TempDir dir_;
    testsupport::FakeSecureStore secure_;
    std::unique_ptr<testsupport::FakeBackend> backend_;
    RecordingServices services_;
};

// A title in the short form.
QJsonObject title(qint64 id, const QString& name = QString());
// `count` titles with ids first, first + 1, ….
QJsonArray titles(int count, qint64 first = 1);
QByteArray json(const QJsonArray& array);
// The decoded query keys of a request, in order.
QStringList queryKeys(const testsupport::RecordedRequest& request);

// The animation table check lives with the shared fixtures.
using testsupport::AnimatedProbe;
using testsupport::AnimationRow;
using testsupport::checkAnimationRows;

} // namespace catalogue_test
