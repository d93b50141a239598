#pragma once
// The comments REST client: every comment action of the title page (and of the administration
// console, which passes an explicit author id to editComment) reaches the backend through here.
//
// Each call goes to "https://" + active host + "/api/" + method through its own ApiService (bearer
// token, one refresh on 401, 599 for a failed request). "userId" is the signed-in user's id as
// decimal text, "0" when nobody is signed in; flags travel as "true"/"false", numbers as decimal
// text, "translation" is always "ru". Fields are sent in the order listed at each call.
//
// Any status but 200 is a failure: nothing from getComments, false from the boolean calls;
// addReply hands back the response itself. Nothing here throws.
#include <QCoroTask>
#include <QList>
#include <optional>

#include "anime_description_page/models/comment.h"
#include "utils/api_service.h"

class SharedPrefs;

class CommentService {
public:
    static constexpr int kOk = 200;

    // Over the process-wide preference store, HTTP client and host resolver.
    CommentService() = default;
    // For tests: another ApiService and preference store (not owned; must outlive the calls).
    CommentService(ApiService api, SharedPrefs* prefs) : api_(std::move(api)), prefs_(prefs) {}

    // GET "AnimeCommentsForList": "id", "userId" (only when signed in), "translation", "skip",
    // "take", "orderBy". The page in server order; nothing on a status other than 200, a body that
    // is not JSON, or a page with any comment that does not read (a breadcrumb names the status).
    QCoro::Task<std::optional<QList<Comment>>> getComments(qint64 animeId, OrderCommentsBy order, int take, int skip);

    // POST "Comments" with the fields in the query ("animeId", "userId", "text", "translation",
    // "containsSpoilers") and an empty form body. True on 200.
    QCoro::Task<bool> postComment(qint64 animeId, QString text, bool containsSpoilers);

    // POST "Comments" with nothing in the query and the form "animeId", "userId", "text",
    // "translation", "containsSpoilers", "parentId". The response itself.
    QCoro::Task<HttpResponse> addReply(qint64 parentId, qint64 animeId, QString text, bool containsSpoilers);

    // PUT "Comments?id=<id>" with the JSON body "id", "animeId", "userId", "text", "translation",
    // "containsSpoilers", "parentId" in this order, every value as text; "parentId" is "0" for a
    // top-level comment; "userId" is `userId` when given, else the signed-in user's, else "null".
    QCoro::Task<bool> editComment(qint64 id, qint64 animeId, QString text, bool containsSpoilers,
                                  std::optional<qint64> parentId, std::optional<qint64> userId = std::nullopt);

    // DELETE "Comments?id=<id>". True on 200.
    QCoro::Task<bool> deleteComment(qint64 id);

    // POST "AddReport" with the form "commentId", "userId", "report" = "report". True on 200.
    QCoro::Task<bool> sendReport(qint64 id);

    // POST "AddLike?commentId&userId&like" with an empty JSON object: a new mark. True on 200.
    QCoro::Task<bool> rate(qint64 id, bool like);

    // PUT "CommentLike?commentId&userId&like" with an empty JSON object: switches an existing mark.
    QCoro::Task<bool> changeMark(qint64 id, bool like);

    // DELETE "DeleteLike?commentId&userId". Needs a signed-in user: with nobody signed in nothing is
    // sent and the result is false.
    QCoro::Task<bool> deleteMark(qint64 id);

    // Reads an "AnimeCommentsForList" body (see Comment::listFromJson).
    static std::optional<QList<Comment>> pageFromJson(const QJsonValue& body);

private:
    SharedPrefs& prefs() const;

    ApiService api_;
    SharedPrefs* prefs_ = nullptr; // none: SharedPrefs::instance() at each call
};
