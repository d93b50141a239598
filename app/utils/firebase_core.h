#pragma once
// Core platform services (app initialisation from the build's options, push messaging). This
// desktop build has no such platform: initialisation completes at once and reports the services
// as absent, which is what the push-topic layer expects on the desktop.
#include <QCoroTask>

class FirebaseCore {
public:
    static QCoro::Task<void> initializeApp();
    // False on this build: no push platform to reach.
    static bool isAvailable() { return false; }
    static bool isInitialized();
};
