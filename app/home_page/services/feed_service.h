#pragma once
// The news feed's REST client. Each instance owns its own ApiService over the shared preference
// store, HTTP client and host resolver; nothing here throws.
#include <QCoroTask>
#include <QList>
#include <optional>

#include "home_page/models/user_feed.h"
#include "utils/api_service.h"

class FeedService {
public:
    static constexpr int kFeedCount = 20;

    FeedService() = default;
    explicit FeedService(ApiService api) : api_(std::move(api)) {}

    // GET "GetFavoriteLog" with "userId", "count" 20, "skip" 0, "isEnglish" "false": the comment
    // items followed by the log items. Nothing on a status other than 200, a failed request, or an
    // answer that is not an object with both lists of readable items.
    QCoro::Task<std::optional<QList<UserFeed>>> getUserFeed(qint64 userId);

private:
    ApiService api_;
};
