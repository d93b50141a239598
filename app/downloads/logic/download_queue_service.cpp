/*
 * Holds the download sessions in the order they were opened and answers questions about their
 * queues. openSession finds or creates a session by key, refreshes it and makes it the active one.
 * The other lookups walk sessions, then sources, then the queue of each source's downloader, and
 * keep no cache, so they reflect the queues at the time of the call. The folder views are built
 * from activeDownloads. Anime and dub names are compared in NFC throughout, so composed and
 * decomposed spellings count as equal.
 */
#include "downloads/logic/download_queue_service.h"

#include <QHash>
#include <algorithm>

#include "utils/shared_prefs.h"

namespace download_queue_service_detail {

QString nfc(const QString& s)
{
    return s.normalized(QString::NormalizationForm_C);
}

QString providerTypeName(AnimeDubProviderType type)
{
    switch (type) {
    case AnimeDubProviderType::kodik: return QStringLiteral("kodik");
    case AnimeDubProviderType::anilibira: return QStringLiteral("anilibira");
    case AnimeDubProviderType::animevost: return QStringLiteral("animevost");
    }
    return {};
}

// An invalid time counts as earlier than any valid one: an invalid a is never later, and a valid a
// is later than an invalid b. Equal times give false, so the stored date stays.
bool isLater(const QDateTime& a, const QDateTime& b)
{
    if (!a.isValid())
        return false;
    return !b.isValid() || a > b;
}

} // namespace download_queue_service_detail

using namespace download_queue_service_detail;

DownloadBatchPolicy DownloadBatchPolicy::fromPrefs(const SharedPrefs* prefs)
{
    Q_UNUSED(prefs);
    return DownloadBatchPolicy{};
}

QString DownloadQueueService::sessionKey(std::optional<qint64> animeId, const QString& animeName, const QString& dubName,
                                         const QList<EpisodeSourcePtr>& sources)
{
    QStringList parts;
    // The provider name and the label are filled in by one arg call, so a label that itself
    // contains %2 or %3 is not taken for a placeholder. The order of sources is part of the key:
    // the same sources in another order give another session.
    for (const auto& source : sources)
        parts << QStringLiteral("%1:%2:%3").arg(source->id()).arg(providerTypeName(source->providerType()), source->label());
    // A missing anime id is written as 0, so it shares its key with an id of 0 when the names and
    // sources agree.
    return QString::number(animeId.value_or(0)) + QStringLiteral("::") + nfc(animeName) + QStringLiteral("::")
           + nfc(dubName) + QStringLiteral("::") + parts.join(QLatin1Char('|'));
}

DownloadSessionPtr DownloadQueueService::openSession(std::optional<qint64> animeId, const QString& animeName,
                                                     const QString& dubName, QList<EpisodeSourcePtr> sources,
                                                     QList<qint64> fillerEpisodeNumbers, std::optional<QString> posterUrl,
                                                     std::optional<QString> backgroundUrl)
{
    const QString key = sessionKey(animeId, animeName, dubName, sources);
    DownloadSessionPtr session;
    for (const auto& [k, s] : sessions_)
        if (k == key)
            session = s;
    if (!session) {
        session = std::make_shared<DownloadSession>();
        session->sources = sources;
        session->selectedSource = sources.isEmpty() ? nullptr : sources.first();
        sessions_.emplace_back(key, session);
    }
    // Any item left in a queue counts here, whatever its status, canceled and complete ones
    // included.
    bool hasQueued = false;
    for (const auto& source : session->sources)
        if (source->downloader() && !source->downloader()->queue().isEmpty())
            hasQueued = true;
    // A reused session takes the new details and loses its view state: the order and the episode
    // selection are reset, while queued items stay.
    session->animeName = animeName;
    session->dubName = dubName;
    session->fillerEpisodeNumbers = std::move(fillerEpisodeNumbers);
    session->posterUrl = std::move(posterUrl);
    session->backgroundUrl = std::move(backgroundUrl);
    session->reversed = false;
    // Sources are swapped only when all their queues are empty. The lookups reach a downloader
    // through its source, so replacing a source with queued items would make those items vanish
    // from every list here.
    if (!hasQueued) {
        session->sources = std::move(sources);
        session->selectedSource = session->sources.isEmpty() ? nullptr : session->sources.first();
    } else if (!session->selectedSource && !session->sources.isEmpty()) {
        session->selectedSource = session->sources.first();
    }
    session->selectedEpisodes.clear();
    // The active session is remembered by key, not by pointer; activeSession looks it up again on
    // each call.
    activeKey_ = key;
    return session;
}

// Null until the first openSession has set a key.
DownloadSessionPtr DownloadQueueService::activeSession() const
{
    if (!activeKey_)
        return nullptr;
    for (const auto& [k, s] : sessions_)
        if (k == *activeKey_)
            return s;
    return nullptr;
}

QList<DownloadSessionPtr> DownloadQueueService::sessions() const
{
    QList<DownloadSessionPtr> out;
    for (const auto& entry : sessions_)
        out.append(entry.second);
    return out;
}

QList<EpisodeDownloaderPtr> DownloadQueueService::allDownloaders() const
{
    QList<EpisodeDownloaderPtr> out;
    for (const auto& entry : sessions_)
        for (const auto& source : entry.second->sources)
            if (source->downloader())
                out.append(source->downloader());
    return out;
}

// Only canceled items are left out. Failed and complete ones still count as active for as long as
// they remain in a queue.
QList<EpisodeDownloadPtr> DownloadQueueService::activeDownloads() const
{
    QList<EpisodeDownloadPtr> out;
    for (const auto& downloader : allDownloaders())
        for (const auto& item : downloader->queue())
            if (item->status != DownloadTaskStatus::canceled)
                out.append(item);
    return out;
}

// Groups the active items into folders by both ids and both names. The folder objects are made
// anew on each call, so changes to a returned folder do not reach the next caller.
QList<AnimeFolderPtr> DownloadQueueService::activeFolders() const
{
    QList<AnimeFolderPtr> folders;
    QHash<QString, AnimeFolderPtr> byKey;
    for (const auto& item : activeDownloads()) {
        const DownloadedEpisodeMetadata& m = item->metadata;
        // The null character between the parts keeps them apart, so "ab" with "c" and "a" with
        // "bc" give different keys.
        const QString key = QString::number(m.animeId) + QChar(0) + QString::number(m.studioId) + QChar(0)
                            + nfc(m.animeName) + QChar(0) + nfc(m.dubName);
        AnimeFolderPtr folder = byKey.value(key);
        if (!folder) {
            folder = std::make_shared<AnimeFolder>();
            folder->animeName = m.animeName;
            folder->dubName = m.dubName;
            folder->animeId = m.animeId;
            folder->studioId = m.studioId;
            // The first item of a group sets both dates; one that was never watched lends its
            // download time as the usage date.
            folder->lastDownloadDate = m.downloadedAt;
            folder->lastUsageDate = m.lastWatchedAt.value_or(m.downloadedAt);
            byKey.insert(key, folder);
            folders.append(folder);
            continue;
        }
        if (isLater(m.downloadedAt, folder->lastDownloadDate))
            folder->lastDownloadDate = m.downloadedAt;
        // Later items move the usage date only when they were watched. If two unwatched items were
        // downloaded on Monday and then Wednesday, the download date becomes Wednesday and the
        // usage date stays Monday.
        if (m.lastWatchedAt && isLater(*m.lastWatchedAt, folder->lastUsageDate))
            folder->lastUsageDate = *m.lastWatchedAt;
    }
    // Most recently used first, then most recently downloaded. The stable sort leaves folders with
    // equal dates in queue order.
    std::stable_sort(folders.begin(), folders.end(), [](const AnimeFolderPtr& a, const AnimeFolderPtr& b) {
        if (a->lastUsageDate != b->lastUsageDate)
            return a->lastUsageDate > b->lastUsageDate;
        return a->lastDownloadDate > b->lastDownloadDate;
    });
    return folders;
}

// Compares names only, not ids. When two folders share both names, the most recently used one is
// returned, because activeFolders is already sorted.
AnimeFolderPtr DownloadQueueService::findActiveFolder(const QString& animeName, const QString& dubName) const
{
    const QString a = nfc(animeName);
    const QString d = nfc(dubName);
    for (const auto& folder : activeFolders())
        if (nfc(folder->animeName) == a && nfc(folder->dubName) == d)
            return folder;
    return nullptr;
}

// Also goes by names alone, so the result can span several folders that differ only in their ids.
// Items come in queue order, not by date.
QList<EpisodeDownloadPtr> DownloadQueueService::downloadsForFolder(const QString& animeName, const QString& dubName) const
{
    const QString a = nfc(animeName);
    const QString d = nfc(dubName);
    QList<EpisodeDownloadPtr> out;
    for (const auto& item : activeDownloads())
        if (nfc(item->metadata.animeName) == a && nfc(item->metadata.dubName) == d)
            out.append(item);
    return out;
}

EpisodeSourcePtr DownloadQueueService::findLoaderForDownload(const EpisodeDownloadPtr& item) const
{
    // contains compares pointers, so the very object from the queue must be passed; another item
    // with equal metadata is not found.
    for (const auto& entry : sessions_)
        for (const auto& source : entry.second->sources)
            if (source->downloader() && source->downloader()->queue().contains(item))
                return source;
    return nullptr;
}

// Pending means enqueued, running or paused; a failed or complete item does not count. Quality and
// studio must match too, so the same episode queued in another quality gives false.
bool DownloadQueueService::hasPendingTaskFor(qint64 animeId, qint64 episodeId, EpisodeQuality quality,
                                             qint64 studioId) const
{
    for (const auto& item : activeDownloads()) {
        if (item->status != DownloadTaskStatus::enqueued && item->status != DownloadTaskStatus::running
            && item->status != DownloadTaskStatus::paused)
            continue;
        const auto& m = item->metadata;
        if (m.animeId == animeId && m.episodeId == episodeId && m.studioId == studioId && m.quality == quality)
            return true;
    }
    return false;
}

// Paused items do not keep the device awake, although hasPendingTaskFor counts them as pending.
bool DownloadQueueService::shouldKeepAwake() const
{
    for (const auto& downloader : allDownloaders())
        for (const auto& item : downloader->queue())
            if (item->status == DownloadTaskStatus::enqueued || item->status == DownloadTaskStatus::running)
                return true;
    return false;
}
