#include "downloads/downloads_registration.h"

#include "anime_description_page/widgets/description_layout.h"
#include "downloads/logic/download_storage_service.h"

void registerDownloads()
{
    BackgroundSource::setDownloadRootsFunction(&DownloadStorageService::downloadRoots);
}
