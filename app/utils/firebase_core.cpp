/*
 * Initialisation only sets a process-wide flag, which isInitialized() reads and nothing here
 * clears.
 */
#include "utils/firebase_core.h"

namespace firebase_core_detail {
bool g_initialized = false;
}

QCoro::Task<void> FirebaseCore::initializeApp()
{
    firebase_core_detail::g_initialized = true;
    co_return;
}

bool FirebaseCore::isInitialized()
{
    return firebase_core_detail::g_initialized;
}
