#include "main_shell.h"

#include <QWidget>

#include "navigation/navigation.h"
#include "navigation/routes.h"
#include "utils/providers.h"
#include "utils/shared_prefs.h"

QWidget* createMainShell(ProviderContainer& container, QWidget* parent)
{
    Q_UNUSED(container);
    // The route table lives as long as the shell that routes through it.
    auto* routes = new Routes(SharedPrefs::instance());
    Navigation* shell = Navigation::createRoot(*routes, parent);
    QObject::connect(shell, &QObject::destroyed, [routes] { delete routes; });
    return shell;
}
