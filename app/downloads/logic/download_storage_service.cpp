/*
 * Answers where downloads are kept and whether an error means a full disk, using Qt's standard
 * locations and plain text matching. The only state is the dialog hook, which
 * setStorageDialogOpener replaces and openStorageDialog calls. The coroutine functions finish
 * without suspending.
 */
#include "downloads/logic/download_storage_service.h"

#include <QDebug>
#include <QDir>
#include <QStandardPaths>

namespace download_storage_service_detail {

DownloadStorageService::DialogOpener& opener()
{
    // Built on first use, so a caller running during static initialization still finds a
    // constructed function object.
    static DownloadStorageService::DialogOpener o;
    return o;
}

} // namespace download_storage_service_detail

bool DownloadStorageService::isNoSpaceError(const QString& errorText)
{
    // The patterns below are lower case, so a new one must be too or it can't match.
    const QString t = errorText.toLower();
    return t.contains(QLatin1String("no space left")) || t.contains(QLatin1String("errno = 28"))
           || t.contains(QLatin1String("os error: 28")) || t.contains(QLatin1String("not enough space"));
}

QCoro::Task<std::optional<qint64>> DownloadStorageService::availableBytes(QString path)
{
    Q_UNUSED(path);
    co_return std::nullopt;
}

void DownloadStorageService::setStorageDialogOpener(DialogOpener opener)
{
    download_storage_service_detail::opener() = std::move(opener);
}

void DownloadStorageService::openStorageDialog()
{
    if (const auto& open = download_storage_service_detail::opener())
        open();
    else
        qInfo("[Downloads] storage dialog requested, no opener installed");
}

std::optional<QString> DownloadStorageService::downloadRoot()
{
    const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (docs.isEmpty())
        return std::nullopt;
    QDir().mkpath(docs);
    return QDir::cleanPath(docs);
}

QCoro::Task<std::optional<QString>> DownloadStorageService::findLocalPath()
{
    co_return downloadRoot();
}

QStringList DownloadStorageService::downloadRoots()
{
    // Not created here: the lists of readable roots are asked for by every title background.
    QStringList roots;
    for (const auto location : {QStandardPaths::DocumentsLocation, QStandardPaths::AppDataLocation}) {
        const QString path = QStandardPaths::writableLocation(location);
        // Compares cleaned paths, so two locations that name the same folder give one entry even
        // if they are spelled differently, for instance with a trailing slash.
        if (!path.isEmpty() && !roots.contains(QDir::cleanPath(path)))
            roots.append(QDir::cleanPath(path));
    }
    return roots;
}

QCoro::Task<bool> DownloadStorageService::hasSdCardStorage()
{
    co_return false;
}
