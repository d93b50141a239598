#include "utils/ad_service.h"

#include "utils/shared_prefs.h"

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
    initialized_ = true;
    co_return;
}
