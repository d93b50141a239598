#pragma once
// The review-mode flag of the backend: while it is on, some features are hidden (the phone bottom
// bar's fourth button, …). Off until a status check turns it on.
#include <QCoroTask>

#include "utils/async.h"
#include "utils/change_notifier.h"

class AppOnReviewStatusProvider : public ChangeNotifier {
    Q_OBJECT
public:
    explicit AppOnReviewStatusProvider(QObject* parent = nullptr) : ChangeNotifier(parent) {}

    bool isOnReview() const { return onReview_; }
    // Asks the backend ("IsOnCheck") and sets the flag to the answer (false without one), then
    // notifies.
    QCoro::Task<void> checkStatus();

private:
    bool onReview_ = false;
    AliveFlag alive_;
};
