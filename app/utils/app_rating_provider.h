#pragma once
// The rating prompt's scheduler (app-lifetime): decides which of the home screen's prompts is due
// — the store rating, the chat invitation, the personalised-ads prompt — in that priority, at most
// one shown per run. Each step either raises its banner or hands over to the next.
//
// On this desktop build the store review service is not available and the ads step raises
// nothing, so the banner users see is the chat invitation, once the rating step is over for them.
// The displayed flag is set when a banner is mounted, not when it is raised: a raised banner that
// never reached the screen does not count. With no chat or channel link in the build the chat step
// is skipped. Nothing here throws.
#include <QCoroTask>
#include <QRandomGenerator>
#include <functional>

#include "utils/api_service.h"
#include "utils/change_notifier.h"

class SharedPrefs;

// The platform's store review prompt; none exists on the desktop.
class StoreReview {
public:
    virtual ~StoreReview() = default;
    virtual QCoro::Task<bool> isAvailable();
    virtual void requestReview() {}
};

class AppRatingProvider : public ChangeNotifier {
    Q_OBJECT
public:
    static constexpr int kAskMinDays = 3;
    static constexpr int kAskMaxDays = 9;

    explicit AppRatingProvider(QObject* parent = nullptr);
    AppRatingProvider(SharedPrefs& prefs, StoreReview* review, QObject* parent = nullptr);
    ~AppRatingProvider() override;

    bool ratingBannerRaised() const { return rating_; }
    bool telegramBannerRaised() const { return telegram_; }
    bool relevantAdsBannerRaised() const { return ads_; }
    bool bannerDisplayed() const { return displayed_; }

    // The rating step, then the chat step, then the ads step; started without waiting.
    void tryShowRatingBanner();
    QCoro::Task<void> ratingStep();
    void tryShowTelegramBanner();
    void tryShowRelevantAdsBanner();
    void markBannerDisplayed() { displayed_ = true; }
    void markRelevantAdsBannerDisplayed();
    // POST "SetAskedToRate"; stores its outcome as the asked flag and a new ask date 3 to 9 whole
    // days ahead; lowers the rating banner.
    QCoro::Task<void> removeRatingBanner();
    void removeTelegramBanner();
    void removeRelevantAdsBanner(bool snooze);
    void openReviewDialog();

    // True when the build names a chat or a channel link.
    static bool hasTelegramLinks();
    // Draws the whole number of days from `bound` (tests).
    void setRandomSource(std::function<int(int lo, int hi)> random) { random_ = std::move(random); }

private:
    SharedPrefs& prefs_;
    StoreReview* review_;
    StoreReview ownReview_;
    ApiService api_;
    std::function<int(int lo, int hi)> random_;
    bool rating_ = false;
    bool telegram_ = false;
    bool ads_ = false;
    bool ratingStageFinished_ = false;
    bool displayed_ = false;
};
