#pragma once
// The profile REST client. Each instance owns its own ApiService over the shared preference store,
// HTTP client and host resolver; nothing here throws.
#include <QCoroTask>
#include <QList>
#include <optional>

#include "utils/account/user_rank.h"
#include "utils/api_service.h"

class ProfileService {
public:
    ProfileService() = default;
    // For tests: an ApiService over other instances of the three shared parts.
    explicit ProfileService(ApiService api) : api_(std::move(api)) {}

    // GET "Ranks" (no parameters): the rank ladder in the order the backend sends it. Nothing on a
    // status other than 200, a failed request, a body that is not JSON, or a body that is not a
    // list of ranks (one malformed entry makes the whole answer unreadable).
    QCoro::Task<std::optional<QList<UserRank>>> getRanks();

    // Reads a "Ranks" body; nothing unless it is an array whose every element is a rank.
    static std::optional<QList<UserRank>> ranksFromJson(const QJsonValue& body);

private:
    ApiService api_;
};
