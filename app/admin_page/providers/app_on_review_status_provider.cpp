/*
 * Asks the backend for one flag and keeps the latest answer for its listeners, dropping an answer
 * that lands after the provider is gone.
 */
#include "admin_page/providers/app_on_review_status_provider.h"

#include "admin_page/services/administration_service.h"

AppOnReviewStatusProvider::AppOnReviewStatusProvider(QObject* parent)
    : ChangeNotifier(parent), service_(std::make_unique<AdministrationService>())
{
}

// Defined here because the header just forward-declares AdministrationService, and unique_ptr
// needs the full type to delete it.
AppOnReviewStatusProvider::~AppOnReviewStatusProvider() = default;

QCoro::Task<void> AppOnReviewStatusProvider::checkStatus()
{
    const AliveWatcher alive = alive_.watch();
    const std::optional<bool> answer = co_await service_->isOnCheck();
    if (!alive)
        co_return;
    onReview_ = answer.value_or(false);
    notifyListeners();
}
