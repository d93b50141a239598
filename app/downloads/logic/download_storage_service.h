#pragma once
// Storage questions of the download queue and the download root.
//
// The download root is the user's documents folder (created when missing); it holds the job
// folders, the finished single files and the preview folder ".episode_previews". `downloadRoots`
// (the documents folder, then the application data folder) is the one list of roots: the title backgrounds and episode previews read local pictures only
// from inside them. This desktop system has no removable card and no free-space figure
// (`availableBytes` answers none), so the free-space rule of the queue triggers only on a
// no-space error of a write. The storage dialog is opened through a hook the offline library
// installs; without one the request is only logged.
#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class DownloadStorageService {
public:
    DownloadStorageService() = delete;

    // Whether an error text, lower-cased, contains "no space left", "errno = 28",
    // "os error: 28" or "not enough space".
    static bool isNoSpaceError(const QString& errorText);
    // Free bytes on the volume of `path`: always none here.
    static QCoro::Task<std::optional<qint64>> availableBytes(QString path);

    using DialogOpener = std::function<void()>;
    static void setStorageDialogOpener(DialogOpener opener);
    static void openStorageDialog();

    // The download root: the documents folder, created when missing; none when the platform
    // names no documents folder.
    static std::optional<QString> downloadRoot();
    static QCoro::Task<std::optional<QString>> findLocalPath();
    // Every folder downloads may lie under, in this order: the documents folder (the root), then
    // the application data folder; no removable card here. Missing names are left out.
    static QStringList downloadRoots();
    static QCoro::Task<bool> hasSdCardStorage();
};
