#pragma once
// The preference-backed lists of the download engine and the names every download derives its
// files from.
//
//   DownloadMetadataStore: "downloaded_episode_key" (names of finished downloads) and
//                          "downloaded_episode_metadata_key" (one compact JSON record each).
//   DownloadQueueStore:    "pending_download_jobs_key" (job folders enqueued and not yet finished
//                          or cancelled), compared by Unicode form C.
//
// Both stores hold only the preference service: any number of instances see the same lists. Every
// operation is synchronous: a write replaces the list at once (the next read sees it) and the
// preference store writes it to disk atomically in the background. Before the preference store is
// open the lists read empty and writes do nothing. Junk in a list never throws: undecodable
// metadata texts are skipped on reading and kept on writing. UI thread only.
#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include "downloads/models/downloaded_episode_metadata.h"

class SharedPrefs;

class DownloadMetadataStore {
public:
    // Over SharedPrefs::instance() when none is given.
    explicit DownloadMetadataStore(SharedPrefs* prefs = nullptr);

    QStringList downloadedEpisodes() const;
    void setDownloadedEpisodes(const QStringList& names);
    // Appends `name` unless a stored name denotes the same download.
    void addDownloadedEpisode(const QString& name);
    // Removes every stored name that denotes the same download as `name`.
    void removeDownloadedEpisode(const QString& name);

    QStringList rawMetadata() const;
    // Every stored text that decodes, in stored order.
    QList<DownloadedEpisodeMetadata> metadataRecords() const;
    // Replaces the records of the same file (equal display forms) and appends `record`.
    void saveMetadata(const DownloadedEpisodeMetadata& record);
    // Removes the records of that file (equal display forms) and gives them, in stored order.
    QList<DownloadedEpisodeMetadata> removeMetadataForFile(const QString& name);

    // Whether two stored names denote the same download: equal NFC forms, equal display forms, or
    // equal NFC forms of their storage forms.
    static bool sameDownloadName(const QString& a, const QString& b);

private:
    SharedPrefs* prefs() const;
    SharedPrefs* prefs_;
};

class DownloadQueueStore {
public:
    explicit DownloadQueueStore(SharedPrefs* prefs = nullptr);

    QStringList paths() const;
    // Appends `path` as given unless a stored path has its NFC form.
    void add(const QString& path);
    // Drops every stored path whose NFC form is that of `path`.
    void remove(const QString& path);
    bool contains(const QString& path) const;
    // Completes once every change made so far is on disk (false when a write failed).
    QCoro::Task<bool> whenWritten() const;

private:
    SharedPrefs* prefs() const;
    SharedPrefs* prefs_;
};

// The display name of one episode's download: the anime name without : { } ' # & % * < > + = ` / @ |,
// cut to 56 UTF-16 units (one less when the cut would split a surrogate pair), then " [", the
// label and "] ".
QString buildEpisodeDisplayName(const QString& animeName, const QString& label);

// The names of a single-file download: the display name (`buildEpisodeDisplayName`) and the storage
// name, the storage form of display name + source label + ".mp4". The storage name is kept within
// kMaxStorageNameBytes UTF-8 bytes, so that "<name>.velmoradl", "<name>.part" and the preview
// name stay under the file systems' 255-byte limit: the label (a film's or special's title) is
// shortened at code-point boundaries first, then the anime name part. The download dialog builds
// the display file name through the same helper, so the names it looks up are the stored ones.
struct EpisodeFileNames {
    QString displayName;
    QString storageName;
};
// The label of a Kodik queue: the first five UTF-16 units of the studio name (four when the fifth
// would split a surrogate pair).
QString buildKodikQueueLabel(const QString& studioName);

EpisodeFileNames buildSingleFileNames(const QString& animeName, const QString& label, const QString& sourceLabel);
inline constexpr int kMaxStorageNameBytes = 200;
