#pragma once
// Refreshes the source link of a job from its studio's current episode list before the library
// resumes it: a Kodik job takes the episode's hd link, else sd, else fhd; a direct job the link of
// its quality (fhd: fhd, hd, sd; hd: hd, sd; sd: sd, hd; microSd and unsupported: none). The
// refreshed job (with the answer's client address, when it has one) is saved before it is given.
//
// Errors reach the caller as DownloadError: "Не удалось восстановить эпизод <id> для возобновления
// загрузки" (no answer or no such episode) and "Пустая ссылка на источник для эпизода <id>" (no
// link); a save error is passed on. A job that has a link is given unchanged unless `force`.
#include <QCoroTask>
#include <memory>
#include <optional>

#include "downloads/models/download_job.h"

class EpisodesService;
class AnimeEpisode;

class DownloadSourceRestorer {
public:
    DownloadSourceRestorer();
    ~DownloadSourceRestorer();
    DownloadSourceRestorer(const DownloadSourceRestorer&) = delete;
    DownloadSourceRestorer& operator=(const DownloadSourceRestorer&) = delete;

    QCoro::Task<DownloadJob> restore(DownloadJob job, bool force = false);

    // The link a job of that source type and quality takes from `episode`.
    static std::optional<QString> linkFor(const AnimeEpisode& episode, DownloadSourceType sourceType,
                                          EpisodeQuality quality);

private:
    std::unique_ptr<EpisodesService> episodes_;
};
