/*
 * Builds one request per comment action, sends it through api_ and narrows the reply to what the
 * caller needs. The id of the acting user is read from prefs() while the request is being built,
 * before the coroutine first suspends, so signing in or out during the transfer does not alter a
 * request under way. Where the fields go differs by action: in the query, in a form or in a JSON
 * body, so the calls can't be folded into one helper by endpoint name alone. The small text
 * helpers below give the same wire form to values in all three places.
 */
#include "anime_description_page/services/comment_service.h"

#include <QJsonObject>

#include "utils/crash_reporter.h"
#include "utils/json_read.h"
#include "utils/shared_prefs.h"

namespace comment_service_detail {
// Goes out with listing, posting, replying and editing; deletes, reports and marks identify the
// comment by id and do without it.
const QString kTranslation = QStringLiteral("ru");

// Booleans become text because query items and form fields are text. editComment uses it too, so
// its JSON body holds the string "true" and not a JSON boolean.
QString flag(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// Takes qint64 so that ids and the int paging values share one conversion; take = 20 becomes "20".
QString number(qint64 value)
{
    return QString::number(value);
}
} // namespace comment_service_detail

using namespace comment_service_detail;

// The singleton is looked up only when no store was injected, so a service built with its own
// store never touches the process-wide one.
SharedPrefs& CommentService::prefs() const
{
    return prefs_ ? *prefs_ : SharedPrefs::instance();
}

std::optional<QList<Comment>> CommentService::pageFromJson(const QJsonValue& body)
{
    return Comment::listFromJson(body);
}

// The query is built in the order the fields are appended, with "userId" second when present. For
// animeId 5, skip 20 and take 10 with nobody signed in it holds id=5, translation=ru, skip=20,
// take=10 and then orderBy.
QCoro::Task<std::optional<QList<Comment>>> CommentService::getComments(qint64 animeId, OrderCommentsBy order,
                                                                       int take, int skip)
{
    QueryItems query{{QStringLiteral("id"), number(animeId)}};
    // userId() would give "0" for a signed-out user, so user() is tested first and the item is
    // left out altogether.
    if (prefs().user())
        query.append({QStringLiteral("userId"), prefs().userId()});
    query.append({QStringLiteral("translation"), kTranslation});
    query.append({QStringLiteral("skip"), number(skip)});
    query.append({QStringLiteral("take"), number(take)});
    query.append({QStringLiteral("orderBy"), orderByWire(order)});
    auto result = co_await api_.httpGet(QStringLiteral("AnimeCommentsForList"), std::move(query),
                                        [](const QJsonValue& v) { return pageFromJson(v); });
    // An unreadable reply leaves a breadcrumb with its status and then takes the same exit as
    // other failures. The caller sees nothing in both cases and can't tell them apart.
    if (result.failedToRead())
        CrashReporter::log(QStringLiteral("CommentService.getComments: unreadable reply, status=%1")
                               .arg(result.statusCode));
    if (!result)
        co_return std::nullopt;
    // The result belongs to this coroutine and is not used again, so the list is moved out instead
    // of copied.
    co_return std::move(*result);
}

QCoro::Task<bool> CommentService::postComment(qint64 animeId, QString text, bool containsSpoilers)
{
    // These fields travel in the query and the form stays empty, the reverse of addReply, although
    // both post to the same method.
    const QueryItems query{
        {QStringLiteral("animeId"), number(animeId)},
        {QStringLiteral("userId"), prefs().userId()},
        {QStringLiteral("text"), text},
        {QStringLiteral("translation"), kTranslation},
        {QStringLiteral("containsSpoilers"), flag(containsSpoilers)},
    };
    const HttpResponse r = co_await api_.httpPostNoJsonHeader(QStringLiteral("Comments"), query, {});
    co_return r.statusCode == kOk;
}

QCoro::Task<HttpResponse> CommentService::addReply(qint64 parentId, qint64 animeId, QString text,
                                                   bool containsSpoilers)
{
    const QueryItems fields{
        {QStringLiteral("animeId"), number(animeId)},
        {QStringLiteral("userId"), prefs().userId()},
        {QStringLiteral("text"), text},
        {QStringLiteral("translation"), kTranslation},
        {QStringLiteral("containsSpoilers"), flag(containsSpoilers)},
        {QStringLiteral("parentId"), number(parentId)},
    };
    // The status is not checked here, so the caller has to compare it with kOk before treating the
    // reply as posted.
    co_return co_await api_.httpPostNoJsonHeader(QStringLiteral("Comments"), {}, fields);
}

QCoro::Task<bool> CommentService::editComment(qint64 id, qint64 animeId, QString text, bool containsSpoilers,
                                              std::optional<qint64> parentId, std::optional<qint64> userId)
{
    QString author;
    // An explicit id wins over the signed-in user: with userId = 42 and user 7 signed in, the body
    // says "42". Signed out and without an id it says the text "null", not the "0" that
    // prefs().userId() would give.
    if (userId)
        author = number(*userId);
    else if (const auto user = prefs().user())
        author = number(user->userId);
    else
        author = QStringLiteral("null");
    // An ordered writer is used because QJsonObject sorts its keys and would lose the order of the
    // add() calls.
    OrderedJsonWriter body;
    // The id is sent twice, here and in the query of the PUT. A missing parentId becomes 0 and so
    // the text "0".
    body.add(QStringLiteral("id"), number(id))
        .add(QStringLiteral("animeId"), number(animeId))
        .add(QStringLiteral("userId"), author)
        .add(QStringLiteral("text"), text)
        .add(QStringLiteral("translation"), kTranslation)
        .add(QStringLiteral("containsSpoilers"), flag(containsSpoilers))
        .add(QStringLiteral("parentId"), number(parentId.value_or(0)));
    const HttpResponse r = co_await api_.httpPutNoJsonHeader(QStringLiteral("Comments"),
                                                             {{QStringLiteral("id"), number(id)}}, ApiJsonBody(body));
    co_return r.statusCode == kOk;
}

QCoro::Task<bool> CommentService::deleteComment(qint64 id)
{
    const HttpResponse r = co_await api_.httpDelete(QStringLiteral("Comments"), {{QStringLiteral("id"), number(id)}});
    co_return r.statusCode == kOk;
}

QCoro::Task<bool> CommentService::sendReport(qint64 id)
{
    const QueryItems fields{
        {QStringLiteral("commentId"), number(id)},
        {QStringLiteral("userId"), prefs().userId()},
        {QStringLiteral("report"), QStringLiteral("report")},
    };
    const HttpResponse r = co_await api_.httpPostNoJsonHeader(QStringLiteral("AddReport"), {}, fields);
    co_return r.statusCode == kOk;
}

QCoro::Task<bool> CommentService::rate(qint64 id, bool like)
{
    // The mark is described entirely by the query; the empty JSON object is there only to give the
    // request a body.
    const QueryItems query{
        {QStringLiteral("commentId"), number(id)},
        {QStringLiteral("userId"), prefs().userId()},
        {QStringLiteral("like"), flag(like)},
    };
    const HttpResponse r = co_await api_.httpPost(QStringLiteral("AddLike"), query, ApiJsonBody(QJsonObject{}));
    co_return r.statusCode == kOk;
}

QCoro::Task<bool> CommentService::changeMark(qint64 id, bool like)
{
    const QueryItems query{
        {QStringLiteral("commentId"), number(id)},
        {QStringLiteral("userId"), prefs().userId()},
        {QStringLiteral("like"), flag(like)},
    };
    const HttpResponse r =
        co_await api_.httpPutNoJsonHeader(QStringLiteral("CommentLike"), query, ApiJsonBody(QJsonObject{}));
    co_return r.statusCode == kOk;
}

QCoro::Task<bool> CommentService::deleteMark(qint64 id)
{
    const auto user = prefs().user();
    // False therefore means either that nobody is signed in or that the server refused; the caller
    // can't distinguish the two. Unlike rate and changeMark, this never sends "0" as the user.
    if (!user)
        co_return false;
    const QueryItems query{
        {QStringLiteral("commentId"), number(id)},
        {QStringLiteral("userId"), number(user->userId)},
    };
    const HttpResponse r = co_await api_.httpDelete(QStringLiteral("DeleteLike"), query);
    co_return r.statusCode == kOk;
}
