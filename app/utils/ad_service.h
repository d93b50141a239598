#pragma once
// The advert service through which the rest of the application asks for adverts. This build has
// no advert network: every request completes at once without showing anything, and a
// continuation passed in is called straight away. What it does keep is the persistent count of
// title-page opens ("description_advertisement_key", -5 at first) and its threshold
// ("description_counter_key", 5), so the threshold is first reached at the tenth counted open.
//
// One app-lifetime instance from the service locator; everything runs on the UI thread. Nothing
// here reports an error to the user. Debug lines go to the category "velmora.ads".
#include <QCoroTask>
#include <QLoggingCategory>
#include <QString>
#include <functional>

#include "utils/async.h"

class SharedPrefs;

Q_DECLARE_LOGGING_CATEGORY(lcAds)

class AdService {
public:
    // Shows a success snack bar with the text; the composition root hands in the navigator's.
    using SuccessNotice = std::function<void(const QString& text)>;

    explicit AdService(SuccessNotice showSuccess = {});
    virtual ~AdService() = default;

    // Starts the one initialisation on the first call (it binds the run's SharedPrefs); every
    // later call awaits that same one.
    QCoro::Task<void> init();
    bool isInitialized() const { return initialized_; }

    // Writes the debug line "loadAd"; completes with true.
    QCoro::Task<bool> loadAd();
    // Waits for init, then calls `callback` once when one is given.
    QCoro::Task<void> showLoaded(std::function<void()> callback = {});
    // showLoaded with the success snack bar "Ad request finished".
    QCoro::Task<void> showAd();

    // One more counted title-page open; from the open that brings the count to one below the
    // threshold on, it also calls loadAd (not awaited). Does nothing before init.
    void incrementDescriptionAdvertisementCount();
    // The count has reached the threshold (false before init).
    bool isRequiredDescriptionCountReached() const;

protected:
    // The initialisation itself (run once).
    virtual QCoro::Task<void> initOnce();

private:
    SuccessNotice showSuccess_;
    SingleFlight<void> initFlight_;
    SharedPrefs* prefs_ = nullptr; // not set until init
    bool initialized_ = false;
};
