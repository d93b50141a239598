#pragma once
// The small vocabulary of the offline library: the enumerations its services share, the Russian
// plural of "episode", and the values the library derives from its records (`AnimeFolder`,
// `DownloadedEpisode`). Derived values read the records only (and, for playability, the job's
// files on disk); nothing here writes or throws.
#include <QDateTime>
#include <QString>
#include <optional>

#include "downloads/models/anime_folder.h"
#include "downloads/models/download_issue_type.h"

// Phase of a progressive library scan.
enum class OfflineLibraryScanPhase { listing, indexing, checking };
// Outcome of one repair.
enum class OfflineRepairResult { completed, failed, canceled, skipped };
// (The storage choice `DownloadPath` is the settings screen's own: settings_page_provider.h.)

// "эпизод", "эпизода" or "эпизодов", agreeing with `count` (negative counts by their absolute value).
QString episodeWord(qint64 count);
// The count, a blank and the word: "5 эпизодов".
QString episodeCountLabel(qint64 count);

namespace OfflineLibrary {

// --- DownloadedEpisode ---------------------------------------------------------------------------
// The metadata's file name, else the last component of the entry's path (after "/" or "\").
QString storageName(const DownloadedEpisode& episode);
// The job's playback path when there is a job, else the entry's path.
QString playbackPath(const DownloadedEpisode& episode);
// True without a job; else whether the job is whole on disk.
bool isPlayable(const DownloadedEpisode& episode);
// False without a job; else whether the job is not whole on disk.
bool canResume(const DownloadedEpisode& episode);
// "1080p", "720p", "480p", "360p" from the metadata's quality; the empty text otherwise.
QString qualityLabel(const DownloadedEpisode& episode);
QString qualityLabel(EpisodeQuality quality);
// 0..1: 1 when finished; 0 without metadata or without a positive position and length; else
// position / length in whole milliseconds, clamped.
double watchProgress(const DownloadedEpisode& episode);
// The entry's path as the library stores it (the file or folder path).
QString entryPath(const DownloadedEpisode& episode);

// --- AnimeFolder ---------------------------------------------------------------------------------
// The cached count when present, else the number of episodes.
int episodeCount(const AnimeFolder& folder);
// A restored folder's stored label; else the episodes' distinct non-empty labels in plain
// character order, joined with ", ".
QString qualityLabel(const AnimeFolder& folder);
// The latest `lastWatchedAt` among the episodes' metadata, or none.
std::optional<QDateTime> lastWatchedDate(const AnimeFolder& folder);

} // namespace OfflineLibrary
