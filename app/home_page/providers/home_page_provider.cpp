#include "home_page/providers/home_page_provider.h"

QCoro::Task<void> HomePageProvider::loadAll()
{
    ++loadRuns_;
    co_return;
}
