#pragma once
// Local copies of episode preview pictures, so the library shows them without a network.
//
// A preview of an http(s) address is saved as <root>/.episode_previews/<safe name>.<ext>, where the
// safe name is the episode's storage name with every run of characters other than A-Z a-z 0-9 . _ -
// replaced by "_", then "_" and a stable number of the address (the first 8 bytes of the SHA-1 of
// its UTF-8 text, unsigned decimal: the same in every run of the program), and the extension is
// jpg, jpeg, png or webp from the address's path (else jpg). A saved file is found again without
// any request.
//
// Saving never fails towards its caller: every problem (a status outside 2xx, an answer that is not
// a picture, such as an HTML page, an empty body, a body over kMaxPreviewBytes, a time-out) gives
// the address back unchanged and leaves no file. At most four console lines are written per run.
//
// `isLocalPreviewPath` decides which stored preview values point at a local copy: only a direct
// child of a download root's ".episode_previews" named the way this class names previews (paths
// written with "\" still read). Anything else counts as remote, so data from the backend never
// makes the application read or delete a local file. UI thread only.
#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <optional>

#include "downloads/models/download_stores.h"
#include "downloads/models/downloaded_episode_metadata.h"

class EpisodePreviewDownloader {
public:
    EpisodePreviewDownloader() = delete;

    static constexpr const char* kPreviewFolderName = ".episode_previews";
    static constexpr qint64 kTimeoutMs = 9'000;          // the whole exchange (3 × 3 s steps)
    static constexpr qint64 kMaxPreviewBytes = 4 * 1024 * 1024;
    static constexpr int kMaxLoggedFailures = 3;

    // The local copy's path, or `address` when nothing was saved.
    static QCoro::Task<std::optional<QString>> download(std::optional<QString> address, QString root, QString name);

    // Against the download roots (DownloadStorageService::downloadRoots).
    static bool isLocalPreviewPath(const std::optional<QString>& value);
    static bool isLocalPreviewPath(const std::optional<QString>& value, const QStringList& roots);

    // The local preview that a stored metadata record of the same download holds while
    // `metadata`'s own preview is not local (the batch saved the copy while an engine was writing
    // its own copy of the metadata); nothing otherwise.
    static std::optional<QString> storedLocalPreview(const DownloadedEpisodeMetadata& metadata,
                                                     const DownloadMetadataStore& store, const QStringList& roots);

    static QString safeFileName(const QString& name, const QString& address);
    static QString extensionOf(const QString& address);
    static quint64 stableHash(const QString& address);
    static QString previewPath(const QString& root, const QString& name, const QString& address);

    // Tests: forget the failures logged so far.
    static void resetFailureCount();

private:
    static void logFailure(const QString& error);
};
