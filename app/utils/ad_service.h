#pragma once
// The advert counter service. Its counting rules arrive with the player screen; until then its one
// initialisation only binds the preference store, and the service shows nothing.
#include <QCoroTask>

#include "utils/async.h"

class SharedPrefs;

class AdService {
public:
    AdService() = default;
    virtual ~AdService() = default;

    // Starts the one initialisation on the first call; every later call awaits that same one.
    QCoro::Task<void> init();
    bool isInitialized() const { return initialized_; }

protected:
    // The initialisation itself (run once).
    virtual QCoro::Task<void> initOnce();

private:
    SingleFlight<void> initFlight_;
    SharedPrefs* prefs_ = nullptr; // not set until init
    bool initialized_ = false;
};
