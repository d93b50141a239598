/*
 * Answers consent questions from flags in SharedPrefs, looking the store up on each call, so
 * constructing the service never touches the process-wide instance.
 */
#include "utils/att_consent_service.h"

#include "utils/shared_prefs.h"

AttConsentService::AttConsentService(SharedPrefs* prefs) : prefs_(prefs) {}

SharedPrefs& AttConsentService::prefs() const
{
    return prefs_ ? *prefs_ : SharedPrefs::instance();
}

QCoro::Task<void> AttConsentService::markReadyToAsk()
{
    SharedPrefs& store = prefs();
    // Repeated calls end here without writing again.
    if (store.adPersonalizationReady())
        co_return;
    co_await store.setAdPersonalizationReady();
}

QCoro::Task<bool> AttConsentService::confirmTracking()
{
    co_return prefs().allowTrackingAds();
}

AttConsentService& attConsentProvider()
{
    static AttConsentService service;
    return service;
}
