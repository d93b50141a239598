/*
 * Sends the console's requests through the one api_ member and reduces each reply to an optional
 * or a bool. The two list calls hand httpGet a reader built on listFromJson, so a page arrives
 * whole or not at all, and then sort the outcome into unreadable, failed or filled. The three
 * actions look at the status alone and read no reply body. Paging is left to the caller: each list
 * call takes its own skip and keeps no position between calls.
 */
#include "admin_page/services/administration_service.h"

#include <QJsonArray>

#include "utils/crash_reporter.h"

namespace administration_service_detail {

// T needs a static fromJson that takes a QJsonObject and returns an optional-like value. One bad
// element drops the whole list, so a caller never shows a page with silent gaps: 99 good records
// and one unreadable one give nothing.
template <typename T>
std::optional<QList<T>> listFromJson(const QJsonValue& body)
{
    // Tested first because toArray() turns any other value into an empty array, which would pass
    // for an empty page. A real [] gives a set optional with an empty list.
    if (!body.isArray())
        return std::nullopt;
    const QJsonArray array = body.toArray();
    QList<T> out;
    out.reserve(array.size());
    for (const QJsonValue& item : array) {
        if (!item.isObject())
            return std::nullopt;
        auto record = T::fromJson(item.toObject());
        if (!record)
            return std::nullopt;
        out.append(std::move(*record));
    }
    return out;
}

// `operation` is read as Latin-1, so pass plain ASCII method names. The reply's content stays out
// of the message.
void logUnreadable(const char* operation, int status)
{
    CrashReporter::log(QStringLiteral("AdministrationService.%1: unreadable reply, status=%2")
                           .arg(QLatin1String(operation))
                           .arg(status));
}

} // namespace administration_service_detail

std::optional<QList<FlatComment>> AdministrationService::commentsFromJson(const QJsonValue& body)
{
    return administration_service_detail::listFromJson<FlatComment>(body);
}

std::optional<QList<AdminUser>> AdministrationService::usersFromJson(const QJsonValue& body)
{
    return administration_service_detail::listFromJson<AdminUser>(body);
}

QCoro::Task<std::optional<bool>> AdministrationService::isOnCheck()
{
    // A set optional holding false is a real answer, so callers must test the optional before its
    // value.
    auto answer = co_await api_.httpGetJson(QStringLiteral("IsOnCheck"), {});
    if (!answer || !answer->isBool())
        co_return std::nullopt;
    co_return answer->toBool();
}

QCoro::Task<std::optional<QList<FlatComment>>> AdministrationService::getCommentsFlat(int skip)
{
    const QueryItems query{{QStringLiteral("count"), QString::number(kPageSize)},
                           {QStringLiteral("skip"), QString::number(skip)}};
    auto result = co_await api_.httpGet(QStringLiteral("getCommentsFlat"), query,
                                        [](const QJsonValue& v) { return commentsFromJson(v); });
    // Only an unreadable reply leaves a breadcrumb here; other failures fall through to the next
    // check and return nothing without one.
    if (result.failedToRead())
        administration_service_detail::logUnreadable("getCommentsFlat", result.statusCode);
    if (!result)
        co_return std::nullopt;
    co_return std::move(*result);
}

QCoro::Task<bool> AdministrationService::putCommentTrash(qint64 commentId)
{
    const QueryItems query{{QStringLiteral("commentId"), QString::number(commentId)}};
    const HttpResponse r = co_await api_.httpPut(QStringLiteral("ToggleTrash"), query, ApiPutBody::none());
    // True says that the request was accepted, not which state the comment is now in. Any other
    // status counts as failure, even another 2xx such as 204.
    co_return r.statusCode == 200;
}

QCoro::Task<bool> AdministrationService::banUser(qint64 userId, int days)
{
    const QueryItems query{{QStringLiteral("userId"), QString::number(userId)},
                           {QStringLiteral("days"), QString::number(days)}};
    // The parameters travel in the query; the body is just an empty JSON object.
    const HttpResponse r = co_await api_.httpPost(QStringLiteral("Ban"), query, ApiJsonBody(QJsonObject()));
    co_return r.statusCode == 200;
}

QCoro::Task<bool> AdministrationService::unbanUser(qint64 userId)
{
    const QueryItems query{{QStringLiteral("userId"), QString::number(userId)}};
    const HttpResponse r = co_await api_.httpDelete(QStringLiteral("Ban"), query);
    co_return r.statusCode == 200;
}

QCoro::Task<std::optional<QList<AdminUser>>> AdministrationService::getUsers(int skip)
{
    const QueryItems query{{QStringLiteral("count"), QString::number(kPageSize)},
                           {QStringLiteral("skip"), QString::number(skip)},
                           {QStringLiteral("order"), QStringLiteral("newest")}};
    auto result = co_await api_.httpGet(QStringLiteral("GetUsers"), query,
                                        [](const QJsonValue& v) { return usersFromJson(v); });
    if (result.failedToRead())
        administration_service_detail::logUnreadable("getUsers", result.statusCode);
    if (!result)
        co_return std::nullopt;
    co_return std::move(*result);
}
