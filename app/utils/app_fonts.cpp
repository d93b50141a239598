#include "utils/app_fonts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFontDatabase>
#include <QHash>

namespace app_fonts_detail {

QHash<QString, QStringList>& loadedDirs()
{
    static QHash<QString, QStringList> dirs;
    return dirs;
}

} // namespace app_fonts_detail

QString AppFonts::defaultFontDir()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("data/fonts"));
}

QStringList AppFonts::load(const QString& dir)
{
    const QString folder = QDir(dir.isEmpty() ? defaultFontDir() : dir).absolutePath();
    auto& cache = app_fonts_detail::loadedDirs();
    if (auto it = cache.constFind(folder); it != cache.constEnd())
        return *it;

    QStringList families;
    const QDir d(folder);
    const QStringList files = d.entryList(
        {QStringLiteral("*.woff"), QStringLiteral("*.ttf"), QStringLiteral("*.otf")},
        QDir::Files | QDir::Readable, QDir::Name);
    for (const QString& name : files) {
        const int id = QFontDatabase::addApplicationFont(d.filePath(name));
        if (id < 0)
            continue;
        for (const QString& family : QFontDatabase::applicationFontFamilies(id)) {
            if (!families.contains(family))
                families << family;
        }
    }
    cache.insert(folder, families);
    return families;
}

bool AppFonts::hasFamily(const QString& family)
{
    return QFontDatabase::families().contains(family, Qt::CaseInsensitive);
}
