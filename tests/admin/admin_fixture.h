#pragma once
// Shared set-up of the console tests: the backend session of the screen tests (fake backend, a
// preference store, the stored user) with the backend's administrator checks (administrator token
// "token-1", other users "token-<id>"), a fresh holder container, and JSON builders of the
// console's records.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <memory>

#include "fake_backend/moderation_feed.h"
#include "provider_container.h"
#include "support/backend_session.h"
#include "support/fake_admin_backend.h"
#include "support/fake_backend.h"
#include "support/task_runner.h"
#include "utils/build_settings.h"

namespace admintest {

constexpr qint64 kAdminId = 1;

inline QString tokenOf(qint64 userId)
{
    return QStringLiteral("token-%1").arg(userId);
}

inline QJsonObject comment(qint64 id, qint64 parentId = 0, const QString& text = QStringLiteral("Комментарий"))
{
    return QJsonObject{{"id", id},
                       {"animeId", 500 + id},
                       {"userId", 7},
                       {"userName", "Кира"},
                       {"text", text},
                       {"parentId", parentId},
                       {"date", "2026-01-05T10:00:00Z"},
                       {"likes", 3},
                       {"disLikes", 1},
                       {"imageUrl", "4"},
                       {"containsSpoilers", false},
                       {"isTrash", false},
                       {"isReply", parentId != 0},
                       {"userRank", QJsonValue()},
                       {"userLike", QJsonValue()},
                       {"replies", QJsonValue()}};
}

inline QJsonObject adminUser(qint64 id, bool banned = false, const QString& image = QStringLiteral("3"))
{
    return QJsonObject{{"userId", id},      {"name", QStringLiteral("User %1").arg(id)}, {"banned", banned},
                       {"imageUrl", image}, {"lastOnline", "2026-01-05T10:00:00Z"},      {"avatarId", 3}};
}

inline QByteArray usersPage(int count, qint64 first, bool banned = false)
{
    QJsonArray a;
    for (int i = 0; i < count; ++i)
        a.append(adminUser(first + i, banned));
    return QJsonDocument(a).toJson(QJsonDocument::Compact);
}

inline QJsonObject transaction(const QString& createdAt, const QJsonValue& sum, const QString& status = QStringLiteral("success"),
                               const QJsonValue& vars = QJsonObject{{"payment_system", "card"}})
{
    return QJsonObject{{"id", 1},          {"what", "Поддержка"}, {"currency", "RUB"}, {"sum", sum},
                       {"status", status}, {"vars", vars},        {"created_at", createdAt},
                       {"commission", "0.5"}, {"type", "donation"}, {"comment", "спасибо"}};
}

inline QByteArray transactionsBody(const QJsonArray& data)
{
    return QJsonDocument(QJsonObject{{"data", data}}).toJson(QJsonDocument::Compact);
}

class Fixture : public testsupport::BackendSession {
public:
    // Signed in as `userId` (0: a guest), with the administrator flag as stored.
    explicit Fixture(qint64 userId = kAdminId, bool storedAdmin = true) : BackendSession(userId, storedAdmin)
    {
        admin = std::make_unique<testsupport::FakeAdminBackend>(*backend, QSet<QString>{tokenOf(kAdminId)});
        resetProvidersForTests();
    }
    ~Fixture()
    {
        // Nothing may still read the store or the server when they go.
        testsupport::waitForExchangesToEnd();
        resetProvidersForTests();
        BuildSettings::instance().donatePayEndpoint.clear();
        BuildSettings::instance().donatePayToken.clear();
    }

    void signIn(qint64 userId, bool storedAdmin) { storeUser(userId, storedAdmin); }

    std::unique_ptr<testsupport::FakeAdminBackend> admin;
};

// The backend's moderation feed: comments 1000 down to 1, newest first, pages of 100 from "skip".
// A test that deletes a comment removes it from the feed, as the backend does.
inline std::shared_ptr<fakeserver::ModerationFeed> serveFeedOfThousand(Fixture& f)
{
    QList<qint64> ids;
    for (qint64 id = 1000; id > 0; --id)
        ids.append(id);
    auto feed = std::make_shared<fakeserver::ModerationFeed>(ids, [](qint64 id) { return comment(id, 0); });
    f.backend->setHandler(QStringLiteral("getCommentsFlat"),
                          [feed](const testsupport::RecordedRequest& r) { return feed->answer(r); });
    return feed;
}

} // namespace admintest
