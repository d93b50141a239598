/*
 * Asks the backend for the review flag and stores it; a failed request or an answer that is not a
 * boolean stores false.
 */
#include "settings_page/providers/app_on_review_status_provider.h"

#include "utils/api_service.h"

QCoro::Task<void> AppOnReviewStatusProvider::checkStatus()
{
    const AliveWatcher alive = alive_.watch();
    ApiService api;
    const QString method = QStringLiteral("IsOnCheck");
    const auto answer = co_await api.httpGetJson(method, {});
    if (!alive)
        co_return;
    onReview_ = answer && answer->isBool() && answer->toBool();
    notifyListeners();
}
