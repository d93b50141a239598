/*
 * Keeps the one process-wide pointer to the installed view host, null until setInstance stores
 * one, without owning it.
 */
#include "anime_description_page/providers/player/engine/platform_view_host.h"

namespace platform_view_host_detail {
PlatformViewHost* host = nullptr;
} // namespace platform_view_host_detail

PlatformViewHost* PlatformViewHost::instance()
{
    return platform_view_host_detail::host;
}

void PlatformViewHost::setInstance(PlatformViewHost* host)
{
    platform_view_host_detail::host = host;
}
