#pragma once
// The profile REST client: reading a profile, its statistics, activity, last comments, the rank
// ladder and the avatars; changing the signed-in user's name, avatar, password and adult-content
// setting; blocking, unblocking and reporting users; uploading a custom avatar picture.
//
// Each holder or dialog that needs it makes its own instance over the shared preference store,
// HTTP client and host resolver; it keeps no other state. "The signed-in id" is the preference
// store's userId ("0" for a guest). Reads give the value, or nothing on a status other than 200, a
// failed request, a body that is not JSON or a body that does not have the record's shape (one
// unreadable element makes a whole list unreadable; a breadcrumb names the call and the status).
// Changes give true exactly on status 200. Every call but the upload gets the REST client's one
// token refresh and retry on 401. Nothing here throws.
#include <QCoroTask>
#include <QList>
#include <optional>

#include "user_profile_page/models/profile.h"
#include "user_profile_page/models/profile_stats.h"
#include "utils/account/user_rank.h"
#include "utils/api_service.h"

class SharedPrefs;

class ProfileService {
public:
    static constexpr int kLastCommentsCount = 5;
    static constexpr qint64 kUploadTimeoutMs = 60000;

    ProfileService() = default;
    // For tests: an ApiService over other instances of the three shared parts, and the store the
    // signed-in id and token are read from (none: SharedPrefs::instance() at each call).
    explicit ProfileService(ApiService api, SharedPrefs* prefs = nullptr) : api_(std::move(api)), prefs_(prefs) {}

    // GET "User" with "id".
    QCoro::Task<std::optional<Profile>> getProfile(qint64 userId);
    // GET "GetPentagram" with "userId".
    QCoro::Task<std::optional<QList<GenrePenta>>> getGenrePentagram(qint64 userId);
    // GET "ScoreStats" with "userId".
    QCoro::Task<std::optional<QList<ScoreStat>>> userScoreStats(qint64 userId);
    // GET "Ranks" (no parameters): the rank ladder in the order the backend sends it.
    QCoro::Task<std::optional<QList<UserRank>>> getRanks();
    // GET "UserAvatars" with "userId" = the signed-in id.
    QCoro::Task<std::optional<QList<Avatar>>> userAvatars();
    // GET "GetPostedComments" with "userId", "count" and "currentUserId" = the signed-in id.
    QCoro::Task<std::optional<QList<LastUserComment>>> getLastUserComments(qint64 userId,
                                                                          int count = kLastCommentsCount);
    // GET "GetActivityHistory" with "userId" and "monthBack".
    QCoro::Task<std::optional<QList<UserActivity>>> getUserActivity(qint64 userId, int monthBack);

    // POST "SetAskedToRate", body {}.
    QCoro::Task<bool> setAskedToRate();
    // POST "BlockUser" with "otherUserId", body {}.
    QCoro::Task<bool> blockUser(qint64 otherUserId);
    // DELETE "ReportUser" with "otherUserId".
    QCoro::Task<bool> reportUser(qint64 otherUserId);
    // DELETE "UnBLockUser" (the backend's spelling) with "otherUserId".
    QCoro::Task<bool> unBlockUser(qint64 otherUserId);
    // PUT "ChangeUserInformation" with "userId" = the signed-in id; form field "name".
    QCoro::Task<bool> changeProfileName(QString name);
    // PUT "ChangeUserInformation" with "userId" = the signed-in id; form field "avatarId".
    QCoro::Task<bool> changeProfileAvatar(qint64 avatarId);
    // PUT "ChangePassword"; form fields "userId" = the signed-in id, "oldPassword", "newPassword".
    QCoro::Task<bool> changePassword(QString oldPassword, QString newPassword);
    // PUT "ChangeHentai" with "userid" (lower case, as the backend has it) = the signed-in id and
    // "hentai" = "true" or "false"; an empty form.
    QCoro::Task<bool> changeHentai(bool hentai);

    // POST multipart/form-data to "/api/AnimeAvatar" on the active host: the text field "UserId" =
    // the signed-in id and the file part "Image" (file name "image", type "image/" + `subtype`)
    // holding the bytes of `filePath`, with the bearer token, bounded by 60 s, through the host
    // fail-over as a request that is not repeated after a time-out, gateway or client failure; no
    // token refresh on 401. Status 200 with {"id", "image"} gives the Avatar; nothing for any other
    // status, an unreadable answer, a transfer failure, a file that cannot be read or a subtype
    // that is not a plain media-type token. A file longer than kMaxUploadBytes when read is
    // refused (nothing is sent).
    static constexpr qint64 kMaxUploadBytes = 2000000;
    QCoro::Task<std::optional<Avatar>> uploadAvatar(QString filePath, QString subtype);

    // The readers of the answers (testable without a server).
    static std::optional<QList<UserRank>> ranksFromJson(const QJsonValue& body);
    static std::optional<Profile> profileFromJson(const QJsonValue& body);
    static std::optional<Avatar> uploadedAvatarFromJson(const QByteArray& body);

    // The multipart body of an upload and its boundary (exposed for the request test).
    static QByteArray multipartBody(const QByteArray& boundary, const QString& userId, const QString& subtype,
                                    const QByteArray& bytes);
    // A subtype that may stand in a part header ("png", "jpeg", "svg+xml").
    static bool isPlainSubtype(const QString& subtype);

private:
    SharedPrefs& prefs() const;
    QString signedInId() const;

    ApiService api_;
    SharedPrefs* prefs_ = nullptr;
};
