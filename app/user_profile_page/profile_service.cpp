/*
 * Carries the profile's requests to the backend and turns the answers into records or a plain yes
 * or no. Reads go through api_ with a decoder; an answer that cannot be decoded leaves a
 * breadcrumb and the caller gets an empty optional. Changes report true for status 200 alone and
 * update no local record, so the caller does that after a true. The avatar upload is the
 * exception: it builds its own multipart request and sends it through the host resolver. Requests
 * about the signed-in user take the id from the preferences at the moment of the call.
 */
#include "user_profile_page/profile_service.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QRegularExpression>

#include "user_profile_page/models/profile_json.h"
#include "utils/api_host_resolver.h"
#include "utils/crash_reporter.h"
#include "utils/my_client.h"
#include "utils/shared_prefs.h"

namespace profile_service_detail {

// Reads a list answer of T records.
template <typename T>
std::optional<QList<T>> readList(const QJsonValue& body)
{
    // No error pointer is passed on, so the index and key of a bad element are lost here; the
    // breadcrumb names just the call and the status.
    return ProfileJson::readList<T>(body, [](const QJsonObject& o, QString* e) { return T::fromJson(o, e); });
}

// Leaves the breadcrumb of an answer that came with 200 but could not be read.
template <typename T>
void noteUnreadable(const char* call, const ApiResult<T>& result)
{
    // Other failures, such as a refused request, leave no breadcrumb here. Callers run this before
    // they move the value out, while the result is still whole.
    if (result.failedToRead())
        CrashReporter::log(QStringLiteral("ProfileService.%1: unreadable reply, status=%2")
                               .arg(QLatin1String(call))
                               .arg(result.statusCode));
}

QString idText(qint64 id)
{
    // QString::number ignores the locale, so 1234567 becomes "1234567" without group separators.
    return QString::number(id);
}

} // namespace profile_service_detail

using namespace profile_service_detail;

// A store given to the service wins over the shared one. The choice is made on each call, so
// nothing is cached between requests.
SharedPrefs& ProfileService::prefs() const
{
    return prefs_ ? *prefs_ : SharedPrefs::instance();
}

QString ProfileService::signedInId() const
{
    return prefs().userId();
}

// All or nothing: one element that is no object or no valid rank discards the whole list. An empty
// array is a valid answer and gives an empty list, which callers can tell from the empty optional
// of a failure.
std::optional<QList<UserRank>> ProfileService::ranksFromJson(const QJsonValue& body)
{
    if (!body.isArray())
        return std::nullopt;
    const QJsonArray array = body.toArray();
    QList<UserRank> ranks;
    ranks.reserve(array.size());
    for (const QJsonValue& item : array) {
        if (!item.isObject())
            return std::nullopt;
        auto rank = UserRank::fromJson(item.toObject());
        if (!rank)
            return std::nullopt;
        ranks.append(std::move(*rank));
    }
    return ranks;
}

std::optional<Profile> ProfileService::profileFromJson(const QJsonValue& body)
{
    if (!body.isObject())
        return std::nullopt;
    return Profile::fromJson(body.toObject());
}

QCoro::Task<std::optional<Profile>> ProfileService::getProfile(qint64 userId)
{
    QueryItems query{{QStringLiteral("id"), idText(userId)}};
    auto result = co_await api_.httpGet(QStringLiteral("User"), std::move(query),
                                        [](const QJsonValue& v) { return profileFromJson(v); });
    noteUnreadable("getProfile", result);
    // The move is spelled out because result.value is a member, not a local variable, and would
    // otherwise be copied into the return value.
    co_return std::move(result.value);
}

// The list keeps the order of the reply, which fixes the order of the chart's axes; sorting it
// here would turn the chart.
QCoro::Task<std::optional<QList<GenrePenta>>> ProfileService::getGenrePentagram(qint64 userId)
{
    QueryItems query{{QStringLiteral("userId"), idText(userId)}};
    auto result = co_await api_.httpGet(QStringLiteral("GetPentagram"), std::move(query),
                                        [](const QJsonValue& v) { return readList<GenrePenta>(v); });
    noteUnreadable("getGenrePentagram", result);
    co_return std::move(result.value);
}

// Rows stay in reply order, because the chart labels them by position: row 0 is drawn as 10 and
// row 3 as 7, whatever their own score field says.
QCoro::Task<std::optional<QList<ScoreStat>>> ProfileService::userScoreStats(qint64 userId)
{
    QueryItems query{{QStringLiteral("userId"), idText(userId)}};
    auto result = co_await api_.httpGet(QStringLiteral("ScoreStats"), std::move(query),
                                        [](const QJsonValue& v) { return readList<ScoreStat>(v); });
    noteUnreadable("userScoreStats", result);
    co_return std::move(result.value);
}

QCoro::Task<std::optional<QList<UserRank>>> ProfileService::getRanks()
{
    auto result = co_await api_.httpGet(QStringLiteral("Ranks"), {},
                                        [](const QJsonValue& v) { return ranksFromJson(v); });
    noteUnreadable("getRanks", result);
    co_return std::move(result.value);
}

// Takes no user id: the choice of avatars is asked for the signed-in user, not for the profile on
// screen.
QCoro::Task<std::optional<QList<Avatar>>> ProfileService::userAvatars()
{
    QueryItems query{{QStringLiteral("userId"), signedInId()}};
    auto result = co_await api_.httpGet(QStringLiteral("UserAvatars"), std::move(query),
                                        [](const QJsonValue& v) { return readList<Avatar>(v); });
    noteUnreadable("userAvatars", result);
    co_return std::move(result.value);
}

// Two ids travel here: userId is whose comments are wanted, currentUserId is who is looking. They
// are equal when users open their own profile.
QCoro::Task<std::optional<QList<LastUserComment>>> ProfileService::getLastUserComments(qint64 userId, int count)
{
    QueryItems query{{QStringLiteral("userId"), idText(userId)},
                     {QStringLiteral("count"), QString::number(count)},
                     {QStringLiteral("currentUserId"), signedInId()}};
    auto result = co_await api_.httpGet(QStringLiteral("GetPostedComments"), std::move(query),
                                        [](const QJsonValue& v) { return readList<LastUserComment>(v); });
    noteUnreadable("getLastUserComments", result);
    co_return std::move(result.value);
}

// monthBack is sent as given, without a range check. One unreadable day fails its month, and
// through it the whole history.
QCoro::Task<std::optional<QList<UserActivity>>> ProfileService::getUserActivity(qint64 userId, int monthBack)
{
    QueryItems query{{QStringLiteral("userId"), idText(userId)}, {QStringLiteral("monthBack"), QString::number(monthBack)}};
    auto result = co_await api_.httpGet(QStringLiteral("GetActivityHistory"), std::move(query),
                                        [](const QJsonValue& v) { return readList<UserActivity>(v); });
    noteUnreadable("getUserActivity", result);
    co_return std::move(result.value);
}

// The request names no user itself; its JSON body is an empty object.
QCoro::Task<bool> ProfileService::setAskedToRate()
{
    const HttpResponse r = co_await api_.httpPost(QStringLiteral("SetAskedToRate"), {}, QJsonObject{});
    co_return r.statusCode == 200;
}

// False covers every outcome but status 200, so another success code such as 204 would count as
// failure too. The other changes in this class judge their answers the same way.
QCoro::Task<bool> ProfileService::blockUser(qint64 otherUserId)
{
    QueryItems query{{QStringLiteral("otherUserId"), idText(otherUserId)}};
    const HttpResponse r = co_await api_.httpPost(QStringLiteral("BlockUser"), std::move(query), QJsonObject{});
    co_return r.statusCode == 200;
}

QCoro::Task<bool> ProfileService::reportUser(qint64 otherUserId)
{
    QueryItems query{{QStringLiteral("otherUserId"), idText(otherUserId)}};
    const HttpResponse r = co_await api_.httpDelete(QStringLiteral("ReportUser"), std::move(query));
    co_return r.statusCode == 200;
}

QCoro::Task<bool> ProfileService::unBlockUser(qint64 otherUserId)
{
    QueryItems query{{QStringLiteral("otherUserId"), idText(otherUserId)}};
    const HttpResponse r = co_await api_.httpDelete(QStringLiteral("UnBLockUser"), std::move(query));
    co_return r.statusCode == 200;
}

// Shares its endpoint with changeProfileAvatar. The form field present tells the two apart, and
// each sends only the field it changes, so a new name does not carry an avatar id along.
QCoro::Task<bool> ProfileService::changeProfileName(QString name)
{
    QueryItems query{{QStringLiteral("userId"), signedInId()}};
    ApiPutBody body = ApiPutBody::form({{QStringLiteral("name"), name}});
    ApiRequestOptions options;
    options.ignoreContentType = true;
    const HttpResponse r =
        co_await api_.httpPut(QStringLiteral("ChangeUserInformation"), std::move(query), std::move(body), options);
    co_return r.statusCode == 200;
}

QCoro::Task<bool> ProfileService::changeProfileAvatar(qint64 avatarId)
{
    QueryItems query{{QStringLiteral("userId"), signedInId()}};
    ApiPutBody body = ApiPutBody::form({{QStringLiteral("avatarId"), idText(avatarId)}});
    ApiRequestOptions options;
    options.ignoreContentType = true;
    const HttpResponse r =
        co_await api_.httpPut(QStringLiteral("ChangeUserInformation"), std::move(query), std::move(body), options);
    co_return r.statusCode == 200;
}

// The user id travels in the form beside both passwords and the query stays empty, which keeps the
// passwords out of the URL. The old password is not checked here; a refusal shows only as false.
QCoro::Task<bool> ProfileService::changePassword(QString oldPassword, QString newPassword)
{
    ApiPutBody body = ApiPutBody::form({{QStringLiteral("userId"), signedInId()},
                                        {QStringLiteral("oldPassword"), oldPassword},
                                        {QStringLiteral("newPassword"), newPassword}});
    ApiRequestOptions options;
    options.ignoreContentType = true;
    const HttpResponse r = co_await api_.httpPut(QStringLiteral("ChangePassword"), {}, std::move(body), options);
    co_return r.statusCode == 200;
}

QCoro::Task<bool> ProfileService::changeHentai(bool hentai)
{
    // The flag goes into the query as the word "true" or "false", and the form is empty.
    QueryItems query{{QStringLiteral("userid"), signedInId()},
                     {QStringLiteral("hentai"), hentai ? QStringLiteral("true") : QStringLiteral("false")}};
    ApiPutBody body = ApiPutBody::form({});
    ApiRequestOptions options;
    options.ignoreContentType = true;
    const HttpResponse r = co_await api_.httpPut(QStringLiteral("ChangeHentai"), std::move(query), std::move(body), options);
    co_return r.statusCode == 200;
}

// ---- avatar upload ------------------------------------------------------------------------------

bool ProfileService::isPlainSubtype(const QString& subtype)
{
    // The first character must be a letter or digit, so an empty text fails. "png" and "svg+xml"
    // match; "image/png" does not, because of the slash. Only the part after "image/" belongs
    // here, since multipartBody adds that prefix itself.
    static const QRegularExpression token(QStringLiteral("^[A-Za-z0-9][A-Za-z0-9.+-]{0,63}$"));
    return token.match(subtype).hasMatch();
}

// Writes two parts, UserId and then Image, in multipart framing: "--" and the boundary open a
// part, an empty line ends its headers, and a trailing "--" after the last boundary closes the
// body. The line breaks must be CRLF. The subtype is copied into a header as it stands, so the
// caller has to check it first, and the boundary must equal the one in the request's content-type
// header.
QByteArray ProfileService::multipartBody(const QByteArray& boundary, const QString& userId, const QString& subtype,
                                         const QByteArray& bytes)
{
    QByteArray body;
    // The extra 512 bytes leave room for the framing, so that appending a large picture need not
    // reallocate the buffer.
    body.reserve(bytes.size() + 512);
    body += "--" + boundary + "\r\n";
    body += "Content-Disposition: form-data; name=\"UserId\"\r\n\r\n";
    body += userId.toUtf8() + "\r\n";
    body += "--" + boundary + "\r\n";
    body += "Content-Type: image/" + subtype.toLatin1() + "\r\n";
    body += "Content-Disposition: form-data; name=\"Image\"; filename=\"image\"\r\n\r\n";
    body += bytes + "\r\n";
    body += "--" + boundary + "--\r\n";
    return body;
}

// Stricter than Avatar::fromJson: the image is required here, as an uploaded picture without its
// address could not be shown.
std::optional<Avatar> ProfileService::uploadedAvatarFromJson(const QByteArray& body)
{
    const auto object = Json::parseObject(body);
    if (!object)
        return std::nullopt;
    ProfileJson r(*object, "Avatar");
    Avatar a;
    a.id = r.reqInt(QStringLiteral("id"));
    a.image = r.reqString(QStringLiteral("image"));
    if (!r.ok())
        return std::nullopt;
    return a;
}

// Checks run from cheap to costly: subtype, opening the file, size, and only then the network.
// Each refusal returns an empty optional, so the caller cannot tell the reasons apart; they are
// found in the breadcrumbs, which hold neither the path nor the subtype.
QCoro::Task<std::optional<Avatar>> ProfileService::uploadAvatar(QString filePath, QString subtype)
{
    if (!isPlainSubtype(subtype)) {
        CrashReporter::log(QStringLiteral("ProfileService.uploadAvatar: refused picture type"));
        co_return std::nullopt;
    }
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly)) {
        CrashReporter::log(QStringLiteral("ProfileService.uploadAvatar: file not readable"));
        co_return std::nullopt;
    }
    // At most the cap and one byte more: a file that grew past the cap after its size was checked
    // is refused here, where its bytes are read, not uploaded whole.
    const QByteArray bytes = file.read(kMaxUploadBytes + 1);
    file.close();
    // A file of exactly the cap reads in full and passes. Any larger one yields cap + 1 bytes,
    // which is enough to refuse it without loading the rest.
    if (bytes.size() > kMaxUploadBytes) {
        CrashReporter::log(QStringLiteral("ProfileService.uploadAvatar: picture over the size limit"));
        co_return std::nullopt;
    }

    // Everything the attempts need is fixed before the first suspension.
    const QByteArray boundary =
        "velmora-" + QByteArray::number(QRandomGenerator::system()->generate64(), 16);
    // The boundary is an 8-character prefix and at most 16 hex digits, 24 in all, within the 70
    // that multipart allows. The picture is not searched for it; 64 random bits make a clash
    // practically impossible.
    const QByteArray body = multipartBody(boundary, signedInId(), subtype, bytes);
    const QByteArray token = prefs().token().toUtf8();
    // The host is a parameter so that one action can serve several hosts, with the same body,
    // boundary and token each time. The captures are copies, so a sign-out during the upload does
    // not alter a later attempt. The lambda is no coroutine itself: it reads its captures before
    // returning the task.
    ApiHostResolver::Action attempt = [body, boundary, token](QString host) -> QCoro::Task<HttpOutcome> {
        HttpRequest request;
        request.url = QUrl(QStringLiteral("https://") + host + QStringLiteral("/api/AnimeAvatar"));
        request.verb = "POST";
        request.headers = {{"authorization", "Bearer " + token},
                           {"content-type", "multipart/form-data; boundary=" + boundary}};
        request.body = body;
        return MyClient::instance().send(std::move(request), kUploadTimeoutMs);
    };
    const HttpOutcome outcome = co_await ApiHostResolver::instance().run(std::move(attempt), false);
    // No response means that no HTTP status exists at all, so the failure's type is logged, or
    // "unknown" when none was given. An answer with a status other than 200 ends below without a
    // breadcrumb.
    if (!outcome.response) {
        CrashReporter::log(QStringLiteral("ProfileService.uploadAvatar: request failed: %1")
                               .arg(outcome.failure ? outcome.failure->typeName : QStringLiteral("unknown")));
        co_return std::nullopt;
    }
    if (outcome.response->statusCode != 200)
        co_return std::nullopt;
    auto avatar = uploadedAvatarFromJson(outcome.response->body);
    if (!avatar)
        CrashReporter::log(QStringLiteral("ProfileService.uploadAvatar: unreadable reply, status=200"));
    co_return avatar;
}
