#include "downloads/logic/offline_folder_index_store.h"

#include <algorithm>

#include "utils/async.h"
#include "utils/shared_prefs.h"

OfflineFolderIndexStore::OfflineFolderIndexStore(SharedPrefs* prefs) : prefs_(prefs) {}

SharedPrefs* OfflineFolderIndexStore::prefs() const
{
    return prefs_ ? prefs_ : &SharedPrefs::instance();
}

QList<AnimeFolderPtr> OfflineFolderIndexStore::load() const
{
    QList<AnimeFolderPtr> folders;
    for (const QString& text : prefs()->offlineFolderIndex())
        if (AnimeFolderPtr f = decodeFolder(text))
            folders.append(std::move(f));
    std::stable_sort(folders.begin(), folders.end(),
                     [](const AnimeFolderPtr& a, const AnimeFolderPtr& b) { return comesBefore(*a, *b); });
    return folders;
}

void OfflineFolderIndexStore::save(const QList<AnimeFolderPtr>& folders)
{
    QStringList texts;
    texts.reserve(folders.size());
    for (const AnimeFolderPtr& f : folders)
        if (f)
            texts.append(encodeFolder(*f));
    spawn(prefs()->setOfflineFolderIndex(texts));
}
