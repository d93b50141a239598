/*
 * Keeps a layout flag in memory, seeded from the preferences and saved on each flip only if they
 * already exist.
 */
#include "utils/list_layout_provider.h"

#include "utils/async.h"
#include "utils/shared_prefs.h"

ListLayoutProvider::ListLayoutProvider(QObject* parent)
    : ChangeNotifier(parent)
{
    if (auto* prefs = SharedPrefs::instanceIfCreated())
        isGrid_ = prefs->isGridLayout();
}

void ListLayoutProvider::toggleIsGrid()
{
    isGrid_ = !isGrid_;
    if (auto* prefs = SharedPrefs::instanceIfCreated())
        spawn(prefs->setIsGridLayout(isGrid_));
    // Listeners are told without waiting for the save.
    notifyListeners();
}
