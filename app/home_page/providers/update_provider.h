#pragma once
// The desktop update check (app-lifetime): once per run it reads the update manifest from the
// product's web site and, when the offered version is newer than the running one, offers the
// update (the home screen's update card) for the rest of the run.
//
// Safe forms: the manifest is fetched over https only, with no backend headers, within 5 s, and
// a body over 64 KiB is refused. A manifest's "downloadUrl" is used only when it is an https
// address on an allowed host (the web host unless the build names others); otherwise the default
// installer address; with neither there is nothing to offer and no update is shown. The address
// is only handed to the browser: nothing is downloaded or run.
// Every failure is logged to the debug log and offers nothing. Nothing here throws.
#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <optional>

#include "utils/change_notifier.h"

class UpdateProvider : public ChangeNotifier {
    Q_OBJECT
public:
    static constexpr qint64 kTimeoutMs = 5000;

    explicit UpdateProvider(QObject* parent = nullptr) : ChangeNotifier(parent) {}

    bool isUpdateAvailable() const { return updateAvailable_; }
    const std::optional<QString>& versionNumber() const { return versionNumber_; }
    const std::optional<QString>& buildNumber() const { return buildNumber_; }
    const std::optional<QString>& message() const { return message_; }
    const std::optional<QString>& downloadUrl() const { return downloadUrl_; }

    QCoro::Task<void> checkForUpdates();
    // Opens the download address in the browser; when that fails, copies it to the clipboard and
    // shows the copied snack bar.
    void startUpdate();

    // The installed version: the application version up to its first "+".
    static QString installedVersion();
    // `address` when it is https on one of `allowedHosts`, else `fallback`.
    static QString safeDownloadUrl(const std::optional<QString>& address, const QStringList& allowedHosts,
                                   const QString& fallback);
    // The hosts of the build's download-host setting (the web host when empty).
    static QStringList allowedDownloadHosts();

private:
    bool updateAvailable_ = false;
    std::optional<QString> versionNumber_;
    std::optional<QString> buildNumber_;
    std::optional<QString> message_;
    std::optional<QString> downloadUrl_;
};
