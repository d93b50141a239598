#pragma once
// The backend client of the administration console and of the review-mode probe. Each instance
// owns its own ApiService (bearer token of the signed-in user, one shared refresh and one retry on
// 401, the common time-out). The backend authorises every console method from the token: a
// non-administrator gets 403, which reads here like any other failed request.
//
// Nothing here throws: a failed list request gives nothing, a failed action false. An answer that
// does not match the records (wrong types, missing keys, not a list) counts as a failed request
// and leaves a breadcrumb with the method and status only.
#include <QCoroTask>
#include <QList>
#include <optional>

#include "admin_page/models/admin_user.h"
#include "admin_page/models/flat_comment.h"
#include "utils/api_service.h"

class AdministrationService {
public:
    static constexpr int kPageSize = 100;
    static constexpr int kDefaultBanDays = 7;

    AdministrationService() = default;
    // For tests: an ApiService over other instances of the shared parts.
    explicit AdministrationService(ApiService api) : api_(std::move(api)) {}

    // GET "IsOnCheck" (no parameters): the answer's JSON boolean. Nothing for a failed request, a
    // status other than 200, JSON null or any value that is not a boolean.
    QCoro::Task<std::optional<bool>> isOnCheck();

    // GET "getCommentsFlat", query "count" = "100", "skip": the feed page in the backend's order
    // (newest first). Nothing on failure or an unreadable answer.
    QCoro::Task<std::optional<QList<FlatComment>>> getCommentsFlat(int skip);

    // PUT "ToggleTrash", query "commentId", no body, JSON content type: flips the trash state.
    // True for status 200.
    QCoro::Task<bool> putCommentTrash(qint64 commentId);

    // POST "Ban", query "userId", "days", body {}: bans for `days` days. True for status 200.
    QCoro::Task<bool> banUser(qint64 userId, int days = kDefaultBanDays);
    // DELETE "Ban", query "userId": lifts the ban. True for status 200.
    QCoro::Task<bool> unbanUser(qint64 userId);

    // GET "GetUsers", query "count" = "100", "skip", "order" = "newest": newest users first.
    // Nothing on failure or an unreadable answer.
    QCoro::Task<std::optional<QList<AdminUser>>> getUsers(int skip);

    // Readers of the two list answers: nothing unless the body is an array whose every element
    // reads as the record.
    static std::optional<QList<FlatComment>> commentsFromJson(const QJsonValue& body);
    static std::optional<QList<AdminUser>> usersFromJson(const QJsonValue& body);

private:
    ApiService api_;
};
