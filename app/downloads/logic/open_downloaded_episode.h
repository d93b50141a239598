#pragma once
// Opens a downloaded episode in the system's default application: the episode's playback path
// (an HLS job's local playlist, else the file) goes through UrlLauncher::openLocalPath, checked to
// be a regular file or folder inside a download root. The system's own answer (whether an
// application was found) is not examined; a path the check refuses throws DownloadError
// ("Could not open <path>"), which the caller handles (the built-in player or an error notice).
// UI thread only.
#include <QCoroTask>
#include <QStringList>

#include "downloads/models/anime_folder.h"

// `roots` empty: DownloadStorageService::downloadRoots().
QCoro::Task<void> openDownloadedEpisodeExternally(DownloadedEpisodePtr episode, QStringList roots = {});
