/*
 * Builds the single shared locator on the first getIt() call.
 */
#include "utils/get_it.h"

GetIt& getIt()
{
    static GetIt locator;
    return locator;
}
