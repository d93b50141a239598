/*
 * Answers advert requests without any network: showAd wraps the notice in a callback for
 * showLoaded, which awaits the shared initialisation and then runs it. initOnce binds the
 * preference store that the two counting methods read, so before init nothing is counted and the
 * threshold reads as not reached.
 */
#include "utils/ad_service.h"

#include "utils/shared_prefs.h"

Q_LOGGING_CATEGORY(lcAds, "velmora.ads")

AdService::AdService(SuccessNotice showSuccess) : showSuccess_(std::move(showSuccess)) {}

QCoro::Task<void> AdService::init()
{
    if (initialized_)
        co_return;
    // A named factory: g++ 12 mishandles capturing lambdas inside a co_await expression.
    SingleFlight<void>::Factory factory = [this] { return initOnce(); };
    co_await initFlight_.run(std::move(factory));
}

QCoro::Task<void> AdService::initOnce()
{
    prefs_ = &SharedPrefs::instance();
    // Set after prefs_, so with this initOnce a true flag means the store pointer is bound.
    initialized_ = true;
    co_return;
}

QCoro::Task<bool> AdService::loadAd()
{
    qCDebug(lcAds) << "loadAd";
    co_return true;
}

QCoro::Task<void> AdService::showLoaded(std::function<void()> callback)
{
    co_await init();
    qCDebug(lcAds) << "showLoaded";
    if (callback)
        callback();
}

QCoro::Task<void> AdService::showAd()
{
    std::function<void()> notice = [this] {
        if (showSuccess_)
            showSuccess_(QStringLiteral("Ad request finished"));
    };
    co_await showLoaded(std::move(notice));
}

void AdService::incrementDescriptionAdvertisementCount()
{
    if (!prefs_) {
        qCDebug(lcAds) << "incrementDescriptionAdvertisementCount before init: not counted";
        return;
    }
    const int count = prefs_->descriptionAdvertisement() + 1;
    spawn(prefs_->setDescriptionAdvertisement(count)); // the write is not awaited
    qCDebug(lcAds).noquote() << QStringLiteral("incrementDescriptionAdvertisementCount %1").arg(count);
    const int threshold = prefs_->descriptionCounter();
    // With a threshold of 5, a count of 4 passes by the second test and 5 or more by the first, so
    // loading starts one open early.
    if (count >= threshold || threshold == count + 1)
        spawn(loadAd());
}

bool AdService::isRequiredDescriptionCountReached() const
{
    return prefs_ && prefs_->descriptionAdvertisement() >= prefs_->descriptionCounter();
}
