#pragma once
// The argument of the offline player route "/offlinePlayer": the library folder and the downloaded
// episode to play. The route table recognises it by its registered type name "OfflinePlayerArgs".
#include <QMetaType>

#include "downloads/models/anime_folder.h"

struct OfflinePlayerArgs {
    AnimeFolderPtr folder;
    DownloadedEpisodePtr episode;
};

Q_DECLARE_METATYPE(OfflinePlayerArgs)
