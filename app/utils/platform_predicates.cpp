/*
 * Holds two process-wide flags, false at start, which setForTests() overwrites together and which
 * keep their values until it is called again.
 */
#include "utils/platform_predicates.h"

namespace platform_predicates_detail {
bool ios = false;
bool android = false;
} // namespace platform_predicates_detail

bool PlatformPredicates::isIOSAndNotWeb()
{
    return platform_predicates_detail::ios;
}

bool PlatformPredicates::isAndroidAndNotWeb()
{
    return platform_predicates_detail::android;
}

void PlatformPredicates::setForTests(bool ios, bool android)
{
    platform_predicates_detail::ios = ios;
    platform_predicates_detail::android = android;
}
