#pragma once
// The folder index ("offline_folder_index_key"): the library's folders as the last scan saw them,
// so the library screen shows them at once, before a fresh scan has finished. One JSON object text
// per folder, keys in this order: "animeName", "dubName", "animeId" (integer or null), "studioId"
// (integer or null), "lastDownloadDate", "lastUsageDate" (ISO 8601, "Z" only for UTC times),
// "episodeCount", "qualityLabel" (the folder's derived values). No version field; the list is
// rewritten whole on every save.
//
// Reading drops an entry that is not a JSON object or has a field of the wrong type; a missing,
// null or unreadable date reads as the current local time (Clock). A restored folder has no
// episodes, its count and quality label cached. `load` sorts: last use newest first, then last
// download newest first, then the NFC form of anime name + dub name ascending. UI thread only;
// nothing here throws.
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "downloads/models/anime_folder.h"

class SharedPrefs;

class OfflineFolderIndexStore {
public:
    // Over SharedPrefs::instance() when none is given.
    explicit OfflineFolderIndexStore(SharedPrefs* prefs = nullptr);

    QList<AnimeFolderPtr> load() const;
    // Stores the folders, in list order, replacing the stored list (the write is not awaited).
    void save(const QList<AnimeFolderPtr>& folders);

    static QString encodeFolder(const AnimeFolder& folder);
    // Nothing for an unreadable or wrongly typed entry.
    static AnimeFolderPtr decodeFolder(const QString& text);
    // The order of `load`: true when `a` comes before `b`.
    static bool comesBefore(const AnimeFolder& a, const AnimeFolder& b);

private:
    SharedPrefs* prefs() const;
    SharedPrefs* prefs_;
};
