/*
 * Puts recording replacements behind the global instances that comment code talks to, and gives
 * tests the means to feed and inspect them. Constructing Fixture points the API at its backend,
 * installs the storage and preferences, and registers its hooks, so it has to exist before the
 * code under test runs. The JSON builders nest from reply to comment to page, and json() turns a
 * page into an answer body. Afterwards tests compare the hooks' string lists and the "k=v" texts
 * taken from recorded requests. The instances are shared by the whole process, so only one Fixture
 * should be alive at a time.
 */
#pragma once
// Shared set-up of the comment thread tests: a fake backend over HTTPS on loopback, a preference
// store in a temp folder with a signed-in user (id 77, or nobody), recording stand-ins for the snack
// bars, push topics and navigation, and builders for comment pages as the backend sends them.
#include <QCoroTask>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>
#include <memory>
#include <optional>

#include "anime_description_page/services/comments_hooks.h"
#include "support/fake_backend.h"
#include "support/fake_secure_store.h"
#include "support/test_ca.h"
#include "support/test_env.h"
#include "utils/account/user.h"
#include "utils/push_messaging.h"
#include "utils/secure_storage.h"
#include "utils/shared_prefs.h"
#include "utils/url_encoder.h"

namespace comments_test {

// The builders default to user 9, so comments belong to somebody else unless a test passes this
// id.
constexpr qint64 kUserId = 77;
// Matches the "/anime/5" route that RecordingHooks reports by default; change both together.
constexpr qint64 kAnimeId = 5;

class RecordingHooks : public CommentsHooks {
public:
    QStringList snackBars;    // "error" or "error:<text>" or "push:<title>"
    QStringList topics;       // "+comment12" / "-comment12"
    QStringList routes;       // pushed route names
    // Also updated by the subscribe and unsubscribe calls, so later queries see their effect. A
    // test may fill it beforehand.
    QSet<qint64> subscribed;  // what isSubscribedToComment answers
    // Set to nullopt to act as if no named route were open.
    std::optional<QString> route = QStringLiteral("/anime/5");
    // Stored and not run; a test calls it to play the user's tap. A later notification replaces
    // it.
    std::function<void()> lastAction;
    bool failUnsubscribe = false;

    void showError(const std::optional<QString>& text) override
    {
        // No text gives "error", while an empty text gives "error:", so the two cases stay
        // distinguishable.
        snackBars << (text ? QStringLiteral("error:") + *text : QStringLiteral("error"));
    }
    void showAppNotification(const PushMessage& message, std::function<void()> action) override
    {
        snackBars << QStringLiteral("push:") + message.notificationTitle.value_or(QStringLiteral("Новый ответ под комментарием"));
        lastAction = std::move(action);
    }
    QCoro::Task<void> subscribeOnComment(qint64 id) override
    {
        topics << QStringLiteral("+comment%1").arg(id);
        subscribed.insert(id);
        co_return;
    }
    QCoro::Task<void> unsubscribeFromComment(qint64 id) override
    {
        topics << QStringLiteral("-comment%1").arg(id);
        subscribed.remove(id);
        // The topic is recorded and the id removed before the throw, so after a failure the hooks
        // already report the comment as unsubscribed. The exception reaches whoever awaits the
        // task.
        if (failUnsubscribe)
            throw PushMessagingError("unsubscribe failed");
        co_return;
    }
    bool isSubscribedToComment(qint64 id) const override { return subscribed.contains(id); }
    std::optional<QString> currentRouteName() const override { return route; }
    void pushNamed(const QString& r) override { routes << r; }
};

inline User testUser(qint64 id = kUserId, bool admin = false)
{
    User u;
    u.userId = id;
    u.name = QStringLiteral("Тест");
    u.token = QStringLiteral("access");
    u.refreshToken = QStringLiteral("refresh");
    u.isAdmin = admin;
    // A fixed UTC time keeps the stored user the same whatever the machine's clock or time zone.
    u.tokenCreated = QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC);
    return u;
}

// Backend, store, user and recording hooks; one per test function (made in init()).
class Fixture {
public:
    explicit Fixture(bool signedIn = true, bool admin = false)
    {
        testsupport::trustTestCa();
        backend = std::make_unique<testsupport::FakeBackend>();
        testsupport::pointApiAt(*backend);
        SecureStorage::setInstance(secure_.storage());
        // Takes the SecureStorage instance set on the line before, so these two cannot be swapped.
        // init() then has to finish before the user is saved.
        SharedPrefs::setInstance(std::make_unique<SharedPrefs>(SecureStorage::instance(), dir_.path()));
        QCoro::waitFor(SharedPrefs::instance().init());
        if (signedIn)
            QCoro::waitFor(SharedPrefs::instance().setAuthUser(testUser(kUserId, admin)));
        CommentsHooks::setInstance(&hooks);
    }
    // The hooks object is a member and dies with the fixture, so the global pointer to it is
    // cleared first.
    ~Fixture() { CommentsHooks::setInstance(nullptr); }

    void signOut() { QCoro::waitFor(SharedPrefs::instance().resetUser()); }

    std::unique_ptr<testsupport::FakeBackend> backend;
    RecordingHooks hooks;

private:
    testsupport::TempDir dir_;
    testsupport::FakeSecureStore secure_;
};

inline QJsonObject rankJson()
{
    return QJsonObject{{"rankId", 1}, {"nameEng", "Novice"}, {"nameRus", "Новичок"}, {"requiredMMR", 0},
                       {"commentLength", 500}};
}

inline QJsonObject replyJson(qint64 id, qint64 parentId, qint64 userId = 9, const QString& text = QStringLiteral("ответ"))
{
    // QJsonValue() writes an explicit null, so userLike and crown are present in the object but
    // have no value.
    return QJsonObject{{"id", id},          {"animeId", kAnimeId}, {"userId", userId},
                       {"userName", QStringLiteral("User %1").arg(userId)},
                       {"userRank", rankJson()},
                       {"text", text},      {"date", "2026-01-01T10:00:00"},
                       {"likes", 1},        {"disLikes", 0},       {"userLike", QJsonValue()},
                       {"imageUrl", ""},    {"containsSpoilers", false}, {"isTrash", false},
                       {"crown", QJsonValue()}, {"isToxic", false}, {"parentId", parentId}};
}

inline QJsonObject commentJson(qint64 id, qint64 userId = 9, QJsonArray replies = {},
                               const QString& text = QStringLiteral("комментарий"))
{
    // A comment is a reply without parentId and with a replies array; the 0 passed as parent is a
    // filler that the next line removes.
    QJsonObject o = replyJson(id, 0, userId, text);
    o.remove("parentId");
    o["replies"] = replies;
    return o;
}

// Comments with ids from `first` down by one, `count` of them.
inline QJsonArray descendingPage(qint64 first, int count, qint64 userId = 9)
{
    QJsonArray a;
    // descendingPage(20, 3) gives ids 20, 19, 18. Keep first at least as large as count, or the
    // ids reach 0 and below.
    for (int i = 0; i < count; ++i)
        a.append(commentJson(first - i, userId));
    return a;
}

inline QByteArray json(const QJsonArray& a)
{
    return QJsonDocument(a).toJson(QJsonDocument::Compact);
}

// Query items of a recorded request as "k=v" texts, in order.
inline QStringList queryOf(const testsupport::RecordedRequest& r)
{
    QStringList out;
    for (const auto& [k, v] : r.queryItems)
        out << k + QLatin1Char('=') + v;
    return out;
}

// The counterpart of queryOf for values sent in the request body, with the same "k=v" form.
inline QStringList formOf(const testsupport::RecordedRequest& r)
{
    QStringList out;
    for (const auto& item : UrlEncoder::parseQuery(QString::fromUtf8(r.body)))
        out << item.first + QLatin1Char('=') + item.second;
    return out;
}

// Blocks the test in a local event loop until the task finishes and returns its result. The task
// is consumed, so pass a temporary or move it in.
template <typename T>
auto run(QCoro::Task<T>&& task)
{
    return QCoro::waitFor(std::move(task));
}

// A push-message source the test sends through (the platform's is absent on the desktop).
class FakeMessaging : public PushMessaging {
public:
    QCoro::Task<void> setForegroundNotificationPresentationOptions(bool, bool, bool) override { co_return; }
    QCoro::Task<void> subscribeToTopic(QString) override { co_return; }
    QCoro::Task<void> unsubscribeFromTopic(QString) override { co_return; }
    QCoro::Task<std::optional<PushMessage>> getInitialMessage() override { co_return std::nullopt; }
    // Stands for a push arriving while the app runs. getInitialMessage() answers nullopt, so no
    // message is reported as having started the app.
    void send(const PushMessage& m) { emit messageReceived(m); }
};

} // namespace comments_test
