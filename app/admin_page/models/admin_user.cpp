/*
 * Builds one user from a JSON object. The fields are read in turn and the verdict is taken once,
 * from finish, so a failed read gives nullopt rather than a half-filled user.
 */
#include "admin_page/models/admin_user.h"

#include "utils/model_json_reader.h"

std::optional<AdminUser> AdminUser::fromJson(const QJsonObject& json, QString* error)
{
    ModelJsonReader r(json, "AdminUser");
    AdminUser u;
    u.userId = r.reqInt(QStringLiteral("userId"));
    u.name = r.reqString(QStringLiteral("name"));
    u.banned = r.reqBool(QStringLiteral("banned"));
    u.imageUrl = r.reqString(QStringLiteral("imageUrl"));
    u.lastOnline = r.reqDateTime(QStringLiteral("lastOnline"));
    r.optInt(QStringLiteral("avatarId")); // read for its type only
    if (!r.finish(error))
        return std::nullopt;
    return u;
}
