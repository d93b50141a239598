/*
 * Defines the navigation log category, with warnings and above enabled by default.
 */
#include "navigation/nav_log.h"

Q_LOGGING_CATEGORY(lcNavigation, "velmora.navigation", QtWarningMsg)
