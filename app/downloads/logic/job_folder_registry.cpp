/*
 * Keeps the process-wide set of job folders in use and the waiters for each of them. Paths are
 * brought to one Unicode form before they are stored or looked up, so acquire, release and wait
 * agree on a folder. There is no lock, so calls must stay on one thread.
 */
#include "downloads/logic/job_folder_registry.h"

#include <QHash>
#include <QList>
#include <QSet>

namespace job_folder_registry_detail {

struct Registry {
    QSet<QString> held;
    QHash<QString, QList<Completer<void>>> waiters;
};

Registry& registry()
{
    static Registry r; // plain containers of values: nothing of Qt's runs in their destructors
    return r;
}

QString key(const QString& folder)
{
    return folder.normalized(QString::NormalizationForm_C);
}

} // namespace job_folder_registry_detail

using namespace job_folder_registry_detail;

bool JobFolderRegistry::tryAcquire(const QString& folder)
{
    const QString k = key(folder);
    if (registry().held.contains(k))
        return false;
    registry().held.insert(k);
    return true;
}

void JobFolderRegistry::release(const QString& folder)
{
    const QString k = key(folder);
    registry().held.remove(k);
    // The hold is dropped and the list taken out before a waiter is completed, so a woken run
    // finds the folder free and may register again without changing the list being walked. All
    // waiters are woken but only one can acquire, so each must call tryAcquire again.
    const QList<Completer<void>> waiters = registry().waiters.take(k);
    for (Completer<void> w : waiters)
        w.complete();
}

bool JobFolderRegistry::isHeld(const QString& folder)
{
    return registry().held.contains(key(folder));
}

void JobFolderRegistry::notifyWhenFree(const QString& folder, Completer<void> wake)
{
    const QString k = key(folder);
    // A waiter stored for a free folder would depend on a release that may never come.
    if (!registry().held.contains(k)) {
        wake.complete();
        return;
    }
    registry().waiters[k].append(std::move(wake));
}

QStringList JobFolderRegistry::heldFolders()
{
    return QStringList(registry().held.cbegin(), registry().held.cend());
}
