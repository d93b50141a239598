/*
 * Fetches the update manifest, compares its version with the running one and chooses a download
 * address. checkForUpdates leaves the object untouched on every early return and sets the offer's
 * members together just before notifying listeners. startUpdate then hands the chosen address to
 * the browser.
 */
#include "home_page/providers/update_provider.h"

#include <QCoreApplication>
#include <QDebug>
#include <QPointer>
#include <QUrl>

#include "anime_description_page/services/title_page_services.h"
#include "home_page/models/update_manifest.h"
#include "home_page/services/url_launcher.h"
#include "utils/build_settings.h"
#include "utils/my_client.h"

QString UpdateProvider::installedVersion()
{
    // "1.4.2+87" gives "1.4.2"; a version without "+" comes back whole.
    return QCoreApplication::applicationVersion().section(QLatin1Char('+'), 0, 0);
}

QStringList UpdateProvider::allowedDownloadHosts()
{
    const BuildSettings& s = BuildSettings::instance();
    QStringList hosts;
    // Entries are lower-cased because safeDownloadUrl compares them with a lower-cased host. An
    // entry for a non-default port must carry it, as in "dl.example.org:8443".
    for (const QString& h : s.updateDownloadHosts.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        hosts.append(h.trimmed().toLower());
    if (hosts.isEmpty() && !s.webHost.isEmpty())
        hosts.append(s.webHost.toLower());
    return hosts;
}

QString UpdateProvider::safeDownloadUrl(const std::optional<QString>& address, const QStringList& allowedHosts,
                                        const QString& fallback)
{
    if (!address)
        return fallback;
    // Strict parsing rejects a malformed address instead of repairing it, so the text handed on is
    // the text that was checked.
    const QUrl url(*address, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().toLower() != QLatin1String("https") || !url.userInfo().isEmpty())
        return fallback;
    QString host = url.host().toLower();
    // A port written in the address becomes part of the compared name: with "dl.example.org"
    // allowed, "dl.example.org:8443" gets the fallback, and so does an explicit ":443".
    if (url.port() != -1)
        host += QLatin1Char(':') + QString::number(url.port());
    return allowedHosts.contains(host) ? *address : fallback;
}

QCoro::Task<void> UpdateProvider::checkForUpdates()
{
    // The provider may be destroyed while the request is awaited, so members are touched after the
    // await only once this pointer is found still set.
    QPointer<UpdateProvider> self(this);
    const BuildSettings& settings = BuildSettings::instance();
    if (settings.webHost.isEmpty() || settings.updateManifestPath.isEmpty()) {
        qDebug() << "Error checking for updates: no manifest address in this build";
        co_return;
    }
    HttpRequest request;
    request.url = QUrl(QStringLiteral("https://") + settings.webHost + settings.updateManifestPath);
    request.followRedirects = false; // an answer elsewhere (another scheme or host) is not taken
    request.maxBodyBytes = UpdateManifest::kMaxBytes;
    const HttpOutcome outcome = co_await MyClient::instance().send(request, kTimeoutMs);
    if (!self)
        co_return;
    if (!outcome.response) {
        if (outcome.failure->tooLarge)
            qDebug().noquote() << "Error checking for updates:" << UpdateManifest::tooLargeText();
        else
            qDebug().noquote() << "Error checking for updates: the manifest request failed";
        co_return;
    }
    if (outcome.response->statusCode != 200) {
        qDebug().noquote() << "Failed to fetch update info. Status code:" << outcome.response->statusCode;
        co_return;
    }
    QString error;
    const auto manifest = UpdateManifest::read(outcome.response->body, &error);
    if (!manifest) {
        qDebug().noquote() << "Error checking for updates:" << error;
        co_return;
    }
    const QString installed = installedVersion();
    qDebug().noquote() << "Server Version:" << manifest->versionNumber << "Current Version:" << installed;
    if (!UpdateManifest::isNewerVersion(manifest->versionNumber, installed))
        co_return;
    // Chosen before any member changes, so an offer without an address never becomes visible to
    // listeners.
    const QString address = safeDownloadUrl(manifest->downloadUrl, allowedDownloadHosts(), settings.updateInstallerUrl);
    if (address.isEmpty()) {
        // Nothing the button could open: no card.
        qDebug().noquote() << "Error checking for updates: no download address";
        co_return;
    }
    updateAvailable_ = true;
    versionNumber_ = manifest->versionNumber;
    buildNumber_ = manifest->buildNumber;
    message_ = manifest->message;
    downloadUrl_ = address;
    notifyListeners();
}

void UpdateProvider::startUpdate()
{
    // Until a check has offered an update there is no stored address, and the build's installer
    // address is used instead.
    const QString address = downloadUrl_.value_or(BuildSettings::instance().updateInstallerUrl);
    if (address.isEmpty()) {
        qDebug().noquote() << "Error launching update URL: no address";
        return;
    }
    QString error;
    if (UrlLauncher::instance().launch(address, &error))
        return;
    qDebug().noquote() << "Error launching update URL:" << error;
    TitlePageServices::instance().copyToClipboard(address);
    TitlePageServices::instance().showSnackBar(TitlePageServices::SnackBar::copiedToClipboard);
}
