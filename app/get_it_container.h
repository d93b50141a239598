#pragma once
// The application's registrations in the service locator (utils/get_it.h): part of the
// composition root, beside the provider container.
#include <QCoroTask>

struct GetItContainer {
    // Makes the application's registrations; returns once they are made (asynchronous singletons
    // go on initialising).
    static QCoro::Task<void> setup();
};
