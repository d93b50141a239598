/*
 * Saves an episode's preview picture under a download root and recognises such saved pictures
 * later. The download step hands back either the local file path or the address it was given, so
 * its result can stand in for the address whether or not saving worked. File names are derived
 * from the episode name and the address alone, which lets a repeated call find the earlier file
 * without a request. The path check accepts just the layout that the path builder produces, so the
 * two have to change together. Failures are logged through one process-wide counter that caps the
 * output.
 */
#include "downloads/logic/episode_preview_downloader.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

#include "downloads/logic/download_storage_service.h"
#include "utils/atomic_file.h"
#include "utils/my_client.h"

namespace episode_preview_downloader_detail {

int& failures()
{
    static int n = 0;
    return n;
}

// The scheme test keeps local paths out: a drive path such as C:/x parses with the scheme "c" and
// is refused.
bool isWebAddress(const QString& text)
{
    const QUrl url(text);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

// A picture, or at least not something else (a page, a script).
bool looksLikePicture(const QByteArray& contentType)
{
    const QByteArray t = contentType.trimmed().toLower();
    // A missing header yields an empty type and passes; prefix matching lets parameters after the
    // type through.
    return t.isEmpty() || t.startsWith("image/") || t.startsWith("application/octet-stream")
           || t.startsWith("binary/octet-stream");
}

} // namespace episode_preview_downloader_detail

using namespace episode_preview_downloader_detail;

// Packs the first eight digest bytes, highest first, into one number. The value ends up in file
// names on disk, so it must stay equal between runs; a different hash would leave saved previews
// unfound.
quint64 EpisodePreviewDownloader::stableHash(const QString& address)
{
    const QByteArray digest = QCryptographicHash::hash(address.toUtf8(), QCryptographicHash::Sha1);
    quint64 value = 0;
    for (int i = 0; i < 8; ++i)
        value = (value << 8) | static_cast<quint8>(digest.at(i));
    return value;
}

// Each run of unsafe characters becomes one underscore, so "Серия 1" gives "_1" plus "_" and the
// hash. Names that collapse to the same text still differ when their addresses do.
QString EpisodePreviewDownloader::safeFileName(const QString& name, const QString& address)
{
    static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9._-]+"));
    QString safe = name;
    safe.replace(unsafe, QStringLiteral("_"));
    return safe + QLatin1Char('_') + QString::number(stableHash(address));
}

QString EpisodePreviewDownloader::extensionOf(const QString& address)
{
    // Taking the URL's path drops the query, so "b.PNG?x=1" gives "png". A dot in a folder, as in
    // "/v1.2/cover", yields "2/cover", which is unknown and falls back to jpg.
    const QString path = QUrl(address).path().toLower();
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    if (dot < 0 || dot == path.size() - 1)
        return QStringLiteral("jpg");
    const QString ext = path.mid(dot + 1);
    static const QStringList known = {QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"),
                                      QStringLiteral("webp")};
    return known.contains(ext) ? ext : QStringLiteral("jpg");
}

QString EpisodePreviewDownloader::previewPath(const QString& root, const QString& name, const QString& address)
{
    return root + QLatin1Char('/') + QLatin1String(kPreviewFolderName) + QLatin1Char('/') + safeFileName(name, address)
           + QLatin1Char('.') + extensionOf(address);
}

bool EpisodePreviewDownloader::isLocalPreviewPath(const std::optional<QString>& value)
{
    return isLocalPreviewPath(value, DownloadStorageService::downloadRoots());
}

bool EpisodePreviewDownloader::isLocalPreviewPath(const std::optional<QString>& value, const QStringList& roots)
{
    if (!value || value->isEmpty() || isWebAddress(*value))
        return false;
    QString path = *value;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QStringList parts = path.split(QLatin1Char('/'));
    // Dot segments are refused before cleanPath could resolve them away. Three parts are the
    // minimum: root, preview folder and file.
    if (parts.contains(QStringLiteral("..")) || parts.contains(QStringLiteral(".")) || parts.size() < 3)
        return false;
    static const QRegularExpression previewName(QStringLiteral("^[A-Za-z0-9._-]+_[0-9]+\\.(jpg|jpeg|png|webp)$"));
    if (!previewName.match(parts.last()).hasMatch())
        return false;
    if (parts.at(parts.size() - 2) != QLatin1String(kPreviewFolderName))
        return false;
    // Cleaning both sides makes a root with a trailing slash equal to one without.
    const QString parent = QDir::cleanPath(parts.mid(0, parts.size() - 2).join(QLatin1Char('/')));
    for (QString root : roots) {
        root.replace(QLatin1Char('\\'), QLatin1Char('/'));
        if (!root.isEmpty() && QDir::cleanPath(root) == parent)
            return true;
    }
    return false;
}

// Returns nothing when the metadata already has a local preview, or when no record of the same
// download has one. The search runs backwards, so the last matching record wins.
std::optional<QString> EpisodePreviewDownloader::storedLocalPreview(const DownloadedEpisodeMetadata& metadata,
                                                                   const DownloadMetadataStore& store,
                                                                   const QStringList& roots)
{
    if (isLocalPreviewPath(metadata.preview, roots))
        return std::nullopt;
    const QList<DownloadedEpisodeMetadata> records = store.metadataRecords();
    for (auto it = records.crbegin(); it != records.crend(); ++it)
        if (DownloadMetadataStore::sameDownloadName(it->fileName, metadata.fileName) && isLocalPreviewPath(it->preview, roots))
            return it->preview;
    return std::nullopt;
}

void EpisodePreviewDownloader::logFailure(const QString& error)
{
    int& n = failures();
    // With a limit of N, the first N failures print their text, the next prints the suppression
    // notice, and later ones are only counted.
    if (n < kMaxLoggedFailures)
        qInfo().noquote() << QStringLiteral("[DownloadsPreview] failed to save preview: ") + error;
    else if (n == kMaxLoggedFailures)
        qInfo().noquote() << QStringLiteral("[DownloadsPreview] further preview errors suppressed");
    ++n;
}

void EpisodePreviewDownloader::resetFailureCount()
{
    failures() = 0;
}

// The parameters are taken by value because the coroutine still needs them after it suspends for
// the request.
QCoro::Task<std::optional<QString>> EpisodePreviewDownloader::download(std::optional<QString> address, QString root,
                                                                      QString name)
{
    if (!address || address->isEmpty() || isLocalPreviewPath(address))
        co_return address;
    if (!isWebAddress(*address))
        co_return address;
    const QString folder = root + QLatin1Char('/') + QLatin1String(kPreviewFolderName);
    const QString file = previewPath(root, name, *address);
    // The address hash in the name ties the file to this address, so an existing one is reused; a
    // picture later replaced at the same address is not fetched again.
    if (QFileInfo(file).isFile())
        co_return file;

    HttpRequest request;
    request.url = QUrl(*address);
    request.headers = {{"user-agent", "Mozilla/5.0"},
                       {"accept", "image/avif,image/webp,image/apng,image/*,*/*;q=0.8"}};
    request.maxBodyBytes = kMaxPreviewBytes;
    const HttpOutcome outcome = co_await MyClient::instance().send(std::move(request), kTimeoutMs);
    if (!outcome.answered()) {
        logFailure(outcome.failure ? outcome.failure->message : QStringLiteral("no answer"));
        co_return address;
    }
    const HttpResponse& response = *outcome.response;
    // A refused or empty answer keeps the remote address without logging or using up the failure
    // limit.
    if (response.statusCode < 200 || response.statusCode > 299)
        co_return address;
    if (response.body.isEmpty())
        co_return address;
    if (!looksLikePicture(response.header("content-type"))) {
        logFailure(QStringLiteral("not a picture: ") + QString::fromLatin1(response.header("content-type")));
        co_return address;
    }
    // The folder is created only once a usable picture has arrived; mkpath also succeeds when it
    // already exists.
    if (!QDir().mkpath(folder)) {
        logFailure(QStringLiteral("cannot create ") + folder);
        co_return address;
    }
    // Written whole or not at all: a full disk leaves no cut picture under the final name.
    QString error;
    if (!AtomicFile::write(file, response.body, &error)) {
        logFailure(error);
        co_return address;
    }
    co_return file;
}
