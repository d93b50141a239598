#pragma once
// Tracking consent of the advert paths. This platform has no consent prompt: the service works on
// two preference flags only. It records that the application may now ask about personalised
// adverts (`markReadyToAsk`, idempotent) and answers whether tracking for adverts is allowed
// (`confirmTracking`: the stored flag, false on this platform). Neither operation fails.
#include <QCoroTask>

class SharedPrefs;

class AttConsentService {
public:
    // Over the process-wide SharedPrefs unless a store is given.
    explicit AttConsentService(SharedPrefs* prefs = nullptr);

    // Sets "ad personalisation ready" when it is not set yet.
    QCoro::Task<void> markReadyToAsk();
    // Whether tracking for adverts is allowed.
    QCoro::Task<bool> confirmTracking();

private:
    SharedPrefs& prefs() const;
    SharedPrefs* prefs_;
};

// The app-lifetime instance, created on first read and kept for the run.
AttConsentService& attConsentProvider();
