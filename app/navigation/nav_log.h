#pragma once
// Debug lines of the navigation layer ("velmora.navigation"; off unless enabled by logging rules).
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcNavigation)
