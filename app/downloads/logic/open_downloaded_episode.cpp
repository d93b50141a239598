/*
 * Hands a downloaded episode's playback path to the desktop launcher, checking it first against a
 * list of download roots.
 */
#include "downloads/logic/open_downloaded_episode.h"

#include "downloads/logic/download_storage_service.h"
#include "downloads/models/download_error.h"
#include "downloads/models/offline_library_values.h"
#include "home_page/services/url_launcher.h"

QCoro::Task<void> openDownloadedEpisodeExternally(DownloadedEpisodePtr episode, QStringList roots)
{
    // A null episode ends quietly; only a refused path throws.
    if (!episode)
        co_return;
    const QString path = OfflineLibrary::playbackPath(*episode);
    const QStringList allowed = roots.isEmpty() ? DownloadStorageService::downloadRoots() : roots;
    if (!UrlLauncher::isOpenableLocalPath(path, allowed))
        throw DownloadError(QStringLiteral("Could not open ") + path);
    // Gets the same list the check used.
    UrlLauncher::instance().openLocalPath(path, allowed);
    co_return;
}
