/*
 * Plugs the download code into two hooks: one supplies the download root folders, the other opens
 * a new storage dialog at each call.
 */
#include "downloads/downloads_registration.h"

#include "anime_description_page/widgets/description_layout.h"
#include "downloads/logic/download_storage_service.h"
#include "downloads/widgets/download_bars.h"
#include "navigation/global_navigator.h"
#include "utils/async.h"

void registerDownloads()
{
    BackgroundSource::setDownloadRootsFunction(&DownloadStorageService::downloadRoots);
    DownloadStorageService::setStorageDialogOpener(
        [] { spawn(GlobalNavigator::instance().openDialog(new DownloadStorageCheckDialog)); });
}
