/*
 * Supplies the type-blind required read, for keys whose value may be any JSON type but null.
 */
#include "user_profile_page/models/profile_json.h"

QJsonValue ProfileJson::reqAny(const QString& key)
{
    if (!ok())
        return {};
    if (!has(key)) {
        fail(key, QStringLiteral("is missing"));
        return {};
    }
    return json().value(key);
}
