#include "home_page/providers/update_provider.h"

QCoro::Task<void> UpdateProvider::checkForUpdates()
{
    ++checkRuns_;
    co_return;
}
