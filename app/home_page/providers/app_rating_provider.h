#pragma once
// The rating-prompt holder. The prompt rules arrive with the home and feed subsystem; until then
// the prompt is never due.
#include "utils/change_notifier.h"

class AppRatingProvider : public ChangeNotifier {
    Q_OBJECT
public:
    explicit AppRatingProvider(QObject* parent = nullptr) : ChangeNotifier(parent) {}

    bool shouldAsk() const { return false; }
    // Shows the store-rating banner when it is due (never yet); returns without waiting.
    void tryShowRatingBanner() { ++bannerChecks_; }
    int bannerChecks() const { return bannerChecks_; }

private:
    int bannerChecks_ = 0;
};
