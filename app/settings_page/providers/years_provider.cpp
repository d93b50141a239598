/*
 * Bumps a counter without suspending or notifying listeners of a change.
 */
#include "settings_page/providers/years_provider.h"

QCoro::Task<void> YearsProvider::loadYears()
{
    ++loadRuns_;
    co_return;
}
