#include "utils/desktop/desktop_mini_player_service.h"

namespace desktop_mini_player_service_detail {
int& enterRequests()
{
    static int count = 0;
    return count;
}
} // namespace desktop_mini_player_service_detail

ValueNotifier<bool>& DesktopMiniPlayerService::isActive()
{
    // Deliberately leaked: read by page holders that may outlive static destruction order.
    static auto* active = new ValueNotifier<bool>(false);
    return *active;
}

QCoro::Task<void> DesktopMiniPlayerService::enter()
{
    ++desktop_mini_player_service_detail::enterRequests();
    isActive().setValue(true);
    co_return;
}

QCoro::Task<void> DesktopMiniPlayerService::exit()
{
    isActive().setValue(false);
    co_return;
}

int DesktopMiniPlayerService::enterRequests()
{
    return desktop_mini_player_service_detail::enterRequests();
}
