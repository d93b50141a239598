/*
 * Registers the font files of a folder with Qt's font database and returns the family names they
 * provide. Both preload() and load() go through registration(), which keeps one shared future per
 * absolute folder path under a mutex. Whichever call comes first decides how the work runs; later
 * calls for that folder get the same result.
 */
#include "utils/app_fonts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFontDatabase>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <future>

namespace app_fonts_detail {

// Folders already registered (or being registered by the preload), by absolute path.
struct Registry {
    QMutex mutex;
    QHash<QString, std::shared_future<QStringList>> dirs;
};

Registry& registry()
{
    static Registry r;
    return r;
}

QStringList registerFolder(const QString& folder)
{
    QStringList families;
    const QDir d(folder);
    const QStringList files = d.entryList(
        {QStringLiteral("*.woff"), QStringLiteral("*.ttf"), QStringLiteral("*.otf")},
        QDir::Files | QDir::Readable, QDir::Name);
    for (const QString& name : files) {
        const int id = QFontDatabase::addApplicationFont(d.filePath(name));
        if (id < 0)
            continue;
        // Several weight files can report the same family, so a name is added once.
        for (const QString& family : QFontDatabase::applicationFontFamilies(id)) {
            if (!families.contains(family))
                families << family;
        }
    }
    return families;
}

// The folder's registration, started on `launch` policy unless one is known already.
std::shared_future<QStringList> registration(const QString& dir, std::launch launch)
{
    const QString folder = QDir(dir.isEmpty() ? AppFonts::defaultFontDir() : dir).absolutePath();
    Registry& r = registry();
    QMutexLocker lock(&r.mutex);
    if (auto it = r.dirs.constFind(folder); it != r.dirs.constEnd())
        return *it;
    // Storing the future under the lock keeps two callers from registering one folder twice. A
    // deferred task runs at the first get(), after the lock is released.
    std::shared_future<QStringList> f = std::async(launch, registerFolder, folder).share();
    r.dirs.insert(folder, f);
    return f;
}

} // namespace app_fonts_detail

QString AppFonts::defaultFontDir()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("data/fonts"));
}

void AppFonts::preload()
{
    // The registry's copy keeps the future alive; dropping the last one would block here until the
    // task ended.
    app_fonts_detail::registration({}, std::launch::async);
}

QStringList AppFonts::load(const QString& dir)
{
    return app_fonts_detail::registration(dir, std::launch::deferred).get();
}

bool AppFonts::hasFamily(const QString& family)
{
    return QFontDatabase::families().contains(family, Qt::CaseInsensitive);
}
