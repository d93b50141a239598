#pragma once
// The review-mode flag of the backend: while a store reviews a build, some features are hidden (the
// phone bottom bar's fourth button, the settings screen's adult-content and web-player rows, …).
// Off at creation, so features appear until a status check turns it on.
#include <QCoroTask>
#include <memory>

#include "utils/async.h"
#include "utils/change_notifier.h"

class AdministrationService;

class AppOnReviewStatusProvider : public ChangeNotifier {
    Q_OBJECT
public:
    explicit AppOnReviewStatusProvider(QObject* parent = nullptr);
    ~AppOnReviewStatusProvider() override;

    bool isOnReview() const { return onReview_; }
    // Asks AdministrationService::isOnCheck (GET "IsOnCheck") and stores the answer; no answer
    // (a failed request, JSON null, anything not a boolean) reads as false, so an unreachable
    // backend never hides features. Notifies every time, also when the value stays.
    QCoro::Task<void> checkStatus();

private:
    std::unique_ptr<AdministrationService> service_;
    bool onReview_ = false;
    AliveFlag alive_;
};
