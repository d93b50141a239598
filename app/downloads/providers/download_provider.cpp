/*
 * Drives the download dialog, from choosing episodes to following their queues. Opening creates a
 * session in the queue service, the selected source fills it with episodes and qualities, and the
 * selection becomes a batch of requests for that source's downloader. Getters read the active
 * session and fall back to empty or default values without one. Whether an episode is already
 * downloaded is answered from caches over the stored records, so these must be dropped when the
 * records change. The provider can be destroyed while a coroutine waits, so its members are used
 * after a co_await only once a QPointer has been checked.
 */
#include "downloads/providers/download_provider.h"

#include <QCoreApplication>
#include <QFile>
#include <QTimer>
#include <algorithm>
#include <coroutine>
#include <exception>

#include "anime_description_page/models/kodik_studio.h"
#include "anime_description_page/providers/player/anime_vost_fallback_resolver.h"
#include "components/dialogs/dialogs.h"
#include "components/dialogs/kit_dialog.h"
#include "components/snack_bars.h"
#include "downloads/logic/download_logger.h"
#include "downloads/logic/download_platform_bridges.h"
#include "downloads/logic/episode_preview_downloader.h"
#include "downloads/logic/job_folder_registry.h"
#include "downloads/logic/pending_download_recovery.h"
#include "downloads/models/save_debouncer.h"
#include "navigation/global_navigator.h"
#include "utils/async.h"
#include "utils/crash_reporter.h"
#include "utils/filename_codec.h"
#include "utils/shared_prefs.h"
#include "utils/wake_lock.h"

namespace download_provider_detail {

// Brings names and paths to one Unicode form before they are compared: "й" as a single character
// and "и" with a combining breve look alike but differ as strings until then.
QString nfc(const QString& s)
{
    return s.normalized(QString::NormalizationForm_C);
}

// Resumes the awaiting coroutine on the next turn of the event loop.
struct NextTurn {
    // Without an application object there is no event loop to resume on, so the coroutine goes on
    // at once instead of waiting for ever.
    bool await_ready() const noexcept { return QCoreApplication::instance() == nullptr; }
    void await_suspend(std::coroutine_handle<> h) const
    {
        QTimer::singleShot(0, QCoreApplication::instance(), [h] { h.resume(); });
    }
    void await_resume() const noexcept {}
};

QCoro::Task<void> nextTurn()
{
    NextTurn turn;
    co_await turn;
}

// The three forms a stored name is compared in.
QStringList aliasesOf(const QString& name)
{
    // The downloaded set holds these three forms of each stored name and a look-up tries the same
    // three of its candidate, so the two names need to share only one form.
    return {nfc(name), nfc(FilenameCodecX::toStorageFileName(name)), nfc(FilenameCodecX::toDisplayFileName(name))};
}

// Films and specials are labelled by their name, the others by number, so a regular episode 7
// becomes "7". File names are built from this label, so changing it changes which stored files are
// recognised.
QString episodeLabel(const AnimeEpisode& episode)
{
    return (episode.isMovie || episode.isSpecial) ? episode.name : QString::number(episode.number);
}

// The listed characters are dropped, not replaced, and the rest stays as it is, spaces included:
// "A: B/C" becomes "A BC".
QString sanitizedAnimeName(const QString& name)
{
    static const QSet<QChar> removed = {u':', u'{', u'}', u'\'', u'#', u'&', u'%', u'*', u'<',
                                        u'>', u'+', u'=', u'`', u'/', u'@', u'|'};
    QString out;
    out.reserve(name.size());
    for (QChar c : name)
        if (!removed.contains(c))
            out.append(c);
    return out;
}

// The sort is stable, so episodes with equal numbers keep the order they had. The pointers are
// dereferenced, so nulls must be removed before the call.
void sortByNumber(QList<AnimeEpisodePtr>& episodes)
{
    std::stable_sort(episodes.begin(), episodes.end(),
                     [](const AnimeEpisodePtr& a, const AnimeEpisodePtr& b) { return a->number < b->number; });
}

// Episodes are matched by pointer, not by content: a new object for the same episode would not
// count as contained.
bool containsEpisode(const QList<AnimeEpisodePtr>& list, const AnimeEpisodePtr& episode)
{
    return std::any_of(list.begin(), list.end(), [&](const AnimeEpisodePtr& e) { return e == episode; });
}

void reportError(std::exception_ptr error, const char* reason)
{
    CrashReporter::recordError(ReportedError::fromExceptionPtr(std::move(error)), std::nullopt, QString::fromLatin1(reason));
}

// Fills the hooks the caller left empty, so the provider can call them without a test.
// `currentConnections` is left as given, and its one user tests it.
DownloadProviderEnv withDefaults(DownloadProviderEnv env)
{
    if (!env.openDialog)
        env.openDialog = [](DownloadProvider* holder) {
            spawn(GlobalNavigator::instance().openDialog(Dialogs::downloadDialog(holder), true));
        };
    if (!env.showWarning)
        env.showWarning = [](const QString& text) { GlobalNavigator::instance().showSnackBar(SnackBars::warning(text)); };
    if (!env.showError)
        env.showError = [] { GlobalNavigator::instance().showSnackBar(SnackBars::error()); };
    if (!env.rootLookup)
        env.rootLookup = [] { return Downloader::findLocalPath(); };
    if (!env.previewDownload)
        env.previewDownload = [](std::optional<QString> address, QString root, QString name) {
            return EpisodePreviewDownloader::download(std::move(address), std::move(root), std::move(name));
        };
    return env;
}

// The item of `queue` made from the request stored under `storageName`, if any.
EpisodeDownloadPtr queuedItemOf(const EpisodeDownloader& queue, const QString& storageName)
{
    for (const EpisodeDownloadPtr& item : queue.queue())
        if (item->task.fileName == storageName)
            return item;
    return nullptr;
}

// Whether `queue` still downloads the request: its item is there and not cancelled.
bool stillQueued(const std::weak_ptr<EpisodeDownloader>& queue, const QString& storageName)
{
    const EpisodeDownloaderPtr q = queue.lock();
    const EpisodeDownloadPtr item = q ? queuedItemOf(*q, storageName) : nullptr;
    return item && item->status != DownloadTaskStatus::canceled;
}

// Whether the request is still wanted: queued and not cancelled, or finished (a finished item may
// have left the queue with the dialog's "Готово").
bool stillWanted(const std::weak_ptr<EpisodeDownloader>& queue, const QString& storageName,
                 const DownloadMetadataStore& store)
{
    if (stillQueued(queue, storageName))
        return true;
    const QStringList finished = store.downloadedEpisodes();
    return std::any_of(finished.cbegin(), finished.cend(), [&storageName](const QString& name) {
        return DownloadMetadataStore::sameDownloadName(name, storageName);
    });
}

// Completes on the event loop after the queue's next change: an item added, removed or changed,
// the end of the batch's background enqueueing, or the queue gone.
QCoro::Task<void> nextQueueChange(EpisodeDownloader* queue)
{
    Completer<void> changed;
    // The four connections below are bound to this object, so they end together with the wait and
    // cannot fire into a finished coroutine.
    QObject scope;
    // The waiter resumes later from the event loop, not inside the signal, when the queue may be
    // in the middle of a change or of its own destruction.
    const auto wake = [changed]() mutable { changed.completeThenResumeLater(); };
    QObject::connect(queue, &Downloader::queueChanged, &scope, wake);
    QObject::connect(queue, &Downloader::itemChanged, &scope, wake);
    QObject::connect(queue, &EpisodeDownloader::enqueueingEnded, &scope, wake);
    QObject::connect(queue, &QObject::destroyed, &scope, wake);
    co_await changed.future();
}

// Waits until the request is in the queue, or will never be (the queue enqueues nothing more, or
// has gone); true when it is there and not cancelled.
QCoro::Task<bool> awaitQueued(std::weak_ptr<EpisodeDownloader> queue, QString storageName)
{
    // A wake-up says only that something changed, perhaps another item, so each round looks at the
    // queue afresh.
    for (;;) {
        EpisodeDownloader* q = nullptr;
        {
            const EpisodeDownloaderPtr held = queue.lock();
            if (!held)
                co_return false;
            if (const EpisodeDownloadPtr item = queuedItemOf(*held, storageName))
                co_return item->status != DownloadTaskStatus::canceled;
            // Asked only after the search for the item: one added last is found above even when
            // the enqueueing has just ended.
            if (!held->enqueueing())
                co_return false;
            q = held.get();
        }
        // The queue is not held across the wait; its destruction wakes the wait.
        co_await nextQueueChange(q);
    }
}

// A preview copy fetched for a request that was cancelled meanwhile goes again, unless a stored
// record shows it (a finished download of the same name).
void dropFetchedPreview(const std::optional<QString>& local, const std::optional<QString>& address,
                        const QString& root, const DownloadMetadataStore& store)
{
    // Deletes only what counts as a local preview under this root; a missing result or one equal
    // to the original address leaves the disk alone.
    if (!local || local == address || !EpisodePreviewDownloader::isLocalPreviewPath(local, {root}))
        return;
    // Paths are compared in one Unicode form, so a record that spells the same path differently
    // still protects the file.
    const QString key = nfc(*local);
    for (const DownloadedEpisodeMetadata& m : store.metadataRecords())
        if (m.preview && nfc(*m.preview) == key)
            return;
    QFile::remove(*local);
}

} // namespace download_provider_detail

using namespace download_provider_detail;

QString downloadAdModeName(DownloadAdMode mode)
{
    return mode == DownloadAdMode::none ? QStringLiteral("none") : QStringLiteral("blocked");
}

DownloadProvider::DownloadProvider(QObject* parent) : DownloadProvider(DownloadProviderEnv{}, parent) {}

// The later members read `env_` and not the parameter, which has been moved from by then.
DownloadProvider::DownloadProvider(DownloadProviderEnv env, QObject* parent)
    : ChangeNotifier(parent), env_(withDefaults(std::move(env))), prefs_(env_.prefs), metadataStore_(env_.prefs)
{
}

DownloadProvider::~DownloadProvider()
{
    // The platform's background download service has no channel on the desktop: nothing to close.
    // The owner is given back even when the last sync saw nothing to release.
    spawn(AppWakelockService::release(QString::fromLatin1(kWakelockOwner)));
}

// The flag is set only after the recovery has returned normally; an exception passes to the caller
// and leaves it unset.
QCoro::Task<void> DownloadProvider::restorePendingDownloads()
{
    QPointer<DownloadProvider> self(this);
    co_await PendingDownloadRecovery::cancelInterruptedJobs();
    if (!self)
        co_return;
    restored_ = true;
}

// ---- session getters ------------------------------------------------------------------------

EpisodeSourcePtr DownloadProvider::selectedLoader() const
{
    const auto s = activeSession();
    return s ? s->selectedSource : nullptr;
}

QList<EpisodeSourcePtr> DownloadProvider::downloaders() const
{
    const auto s = activeSession();
    return s ? s->sources : QList<EpisodeSourcePtr>{};
}

QList<AnimeEpisodePtr> DownloadProvider::episodes() const
{
    const auto source = selectedLoader();
    return source ? source->episodes() : QList<AnimeEpisodePtr>{};
}

QList<AnimeEpisodePtr> DownloadProvider::selectedEpisodes() const
{
    const auto s = activeSession();
    return s ? s->selectedEpisodes : QList<AnimeEpisodePtr>{};
}

int DownloadProvider::selectedCount() const
{
    return int(selectedEpisodes().size());
}

EpisodeQuality DownloadProvider::selectedQuality() const
{
    const auto s = activeSession();
    return s ? s->selectedQuality : EpisodeQuality::hd;
}

QList<DownloadQuality> DownloadProvider::availableQuality() const
{
    const auto s = activeSession();
    return s ? s->qualities : QList<DownloadQuality>{};
}

bool DownloadProvider::isLoading() const
{
    const auto s = activeSession();
    return s && s->isLoading;
}

bool DownloadProvider::isLoadingDownloads() const
{
    const auto s = activeSession();
    return s && s->isLoadingDownloads;
}

bool DownloadProvider::reversed() const
{
    const auto s = activeSession();
    return s && s->reversed;
}

QString DownloadProvider::dubName() const
{
    const auto s = activeSession();
    return s ? s->dubName.value_or(QString()) : QString();
}

// Returns the cleaned name, the same that goes into a download's metadata. File names are built
// from the session's raw name instead, so the two must not be mixed when names are compared.
QString DownloadProvider::animeName() const
{
    const auto s = activeSession();
    return s ? sanitizedAnimeName(s->animeName.value_or(QString())) : QString();
}

QList<qint64> DownloadProvider::fillerEpisodeNumbers() const
{
    const auto s = activeSession();
    return s ? s->fillerEpisodeNumbers : QList<qint64>{};
}

std::optional<QString> DownloadProvider::animePosterUrl() const
{
    const auto s = activeSession();
    return s ? s->posterUrl : std::nullopt;
}

std::optional<QString> DownloadProvider::animeBackgroundUrl() const
{
    const auto s = activeSession();
    return s ? s->backgroundUrl : std::nullopt;
}

// Built anew at each call, so it is not tied to the preferences as they were when the provider was
// created.
DownloadBatchPolicy DownloadProvider::batchPolicy() const
{
    return DownloadBatchPolicy::fromPrefs(prefs_ ? prefs_ : SharedPrefs::instanceIfCreated());
}

// ---- opening and choosing ---------------------------------------------------------------------

QCoro::Task<void> DownloadProvider::openDownloads(QList<AnimeEpisodePtr> episodes, QString animeName,
                                                  QList<EpisodeSourcePtr> sources, QString dubName,
                                                  std::optional<QString> backgroundUrl, QList<qint64> fillers,
                                                  std::optional<QString> posterUrl, std::optional<qint64> animeId)
{
    // The first episode supplies a missing anime id; with no episodes, or a null first one, the
    // session is opened without an id.
    if (!animeId && !episodes.isEmpty() && episodes.first())
        animeId = episodes.first()->animeId;
    auto session = queueService_.openSession(animeId, animeName, dubName, std::move(sources), std::move(fillers),
                                             std::move(posterUrl), std::move(backgroundUrl));
    // Set before the dialog opens, so that it starts in the loading state when the source still
    // has to fetch its episodes.
    session->isLoading = session->selectedSource && session->selectedSource->episodes().isEmpty();
    // The session may bring downloaders not seen before; they are connected here, before the user
    // can queue anything.
    watchQueues();
    // Records may have changed since the last session, so the answers are worked out again from
    // what is stored now.
    dropCachedLookups();
    env_.openDialog(this);
    // Runs on its own, so opening the dialog does not wait for the source to load.
    spawn(loadEpisodesAfterOpen());
    QPointer<DownloadProvider> self(this);
    co_await syncWakelock();
    if (!self)
        co_return;
    notifyListeners();
}

// Loads the first source in the background. It is spawned, so no caller could receive an
// exception: the error is reported here, and the wake lock and the listeners are still brought up
// to date afterwards.
QCoro::Task<void> DownloadProvider::loadEpisodesAfterOpen()
{
    QPointer<DownloadProvider> self(this);
    co_await nextTurn();
    if (!self)
        co_return;
    try {
        co_await loadSourceEpisodes();
    } catch (...) {
        reportError(std::current_exception(), kLoadErrorReason);
    }
    if (!self)
        co_return;
    co_await syncWakelock();
    if (!self)
        co_return;
    notifyListeners();
}

// Fetches the selected source's episodes if it has none yet, then takes over its qualities. The
// session is held by a shared pointer, so the result goes into the session that started the load,
// even if another has become active during the wait.
QCoro::Task<void> DownloadProvider::loadSourceEpisodes()
{
    QPointer<DownloadProvider> self(this);
    auto session = activeSession();
    if (!session)
        co_return;
    auto source = session->selectedSource;
    if (source && source->episodes().isEmpty()) {
        session->isLoading = true;
        notifyListeners();
        // One turn passes between the notice and the load, so the screen has a chance to show the
        // loading state first.
        co_await nextTurn();
        if (!self)
            co_return;
        // The loading mark is cleared on every way out of the load.
        struct LoadingMark {
            DownloadSessionPtr session;
            QPointer<DownloadProvider> holder;
            // Runs when the load ends normally, by an exception or after the provider's
            // destruction. That is why the struct holds the session itself and tests its own
            // pointer to the provider.
            ~LoadingMark()
            {
                session->isLoading = false;
                if (holder)
                    holder->notifyListeners();
            }
        } mark{session, self};
        co_await source->loadEpisodes();
    }
    if (!self)
        co_return;
    // With no source selected the load above is skipped and the caller gets an exception:
    // loadEpisodesAfterOpen reports it, selectLoader passes it on.
    if (!source)
        throw std::logic_error("no source selected");
    // Keeps the source's order and leaves out qualities without a label here.
    QList<DownloadQuality> qualities;
    for (EpisodeQuality q : source->qualities()) {
        switch (q) {
        case EpisodeQuality::fhd: qualities.append({q, QStringLiteral("1080p")}); break;
        case EpisodeQuality::hd: qualities.append({q, QStringLiteral("720p")}); break;
        case EpisodeQuality::sd: qualities.append({q, QStringLiteral("480p")}); break;
        case EpisodeQuality::microSd: qualities.append({q, QStringLiteral("360p")}); break;
        default: break;
        }
    }
    session->qualities = qualities;
    // The first quality offered becomes the selected one, even if the user had picked another
    // before. A source that offers none leaves the earlier choice in place.
    if (!qualities.isEmpty())
        session->selectedQuality = qualities.first().quality;
}

QCoro::Task<void> DownloadProvider::selectLoader(EpisodeSourcePtr source)
{
    auto session = activeSession();
    if (!session)
        co_return;
    QPointer<DownloadProvider> self(this);
    session->selectedSource = std::move(source);
    // The answers depend on the downloader's studio and label, which change with the source.
    downloadedAnswers_.clear();
    notifyListeners();
    std::exception_ptr error;
    try {
        co_await loadSourceEpisodes();
    } catch (...) {
        // The error is held back so that the wake lock and the listeners are updated first, then
        // rethrown at the end. If the provider is gone by then, it is dropped.
        error = std::current_exception();
    }
    if (!self)
        co_return;
    co_await syncWakelock();
    if (!self)
        co_return;
    notifyListeners(); // the new source's qualities
    if (error)
        std::rethrow_exception(error);
}

// The downloaded state depends on the quality, so the answers are dropped and the listeners ask
// again. The selection stays, although parts of it may already be stored or queued in the new
// quality; runBatch removes those.
void DownloadProvider::selectQuality(EpisodeQuality quality)
{
    if (auto session = activeSession())
        session->selectedQuality = quality;
    downloadedAnswers_.clear();
    notifyListeners();
}

void DownloadProvider::reverse()
{
    auto session = activeSession();
    if (!session)
        return;
    session->reversed = !session->reversed;
    // The flag only records the direction; the order that the screens and selectAll see comes from
    // the source's own list, so both are switched together.
    if (session->selectedSource)
        session->selectedSource->reverseEpisodes();
    notifyListeners();
}

// ---- selection -----------------------------------------------------------------------------

QList<AnimeEpisodePtr> DownloadProvider::selectableIn(const DownloadSession& session) const
{
    // Selectable means neither downloaded nor queued in the session's quality. The result keeps
    // the source's order and leaves out null episodes.
    QList<AnimeEpisodePtr> out;
    if (!session.selectedSource)
        return out;
    auto* self = const_cast<DownloadProvider*>(this); // the answers cache fills on the way
    for (const auto& episode : session.selectedSource->episodes())
        if (episode && !self->isDownloadedIn(session, *episode) && !isQueuedIn(session, *episode))
            out.append(episode);
    return out;
}

QList<AnimeEpisodePtr> DownloadProvider::selectableEpisodes() const
{
    const auto session = activeSession();
    return session ? selectableIn(*session) : QList<AnimeEpisodePtr>{};
}

bool DownloadProvider::isEpisodeSelected(const AnimeEpisodePtr& episode) const
{
    return containsEpisode(selectedEpisodes(), episode);
}

void DownloadProvider::toggleEpisodeSelection(const AnimeEpisodePtr& episode)
{
    auto session = activeSession();
    if (!session || !episode)
        return;
    if (isDownloadedIn(*session, *episode) || isQueuedIn(*session, *episode))
        return;
    auto& selection = session->selectedEpisodes;
    if (containsEpisode(selection, episode)) {
        selection.removeIf([&](const AnimeEpisodePtr& e) { return e == episode; });
    } else {
        // At the limit a further episode is ignored without a message, while the removal above
        // works at any size.
        if (selection.size() >= maxBatchLimit())
            return;
        selection.append(episode);
    }
    notifyListeners();
}

void DownloadProvider::selectAll()
{
    if (auto session = activeSession()) {
        // Replaces the selection with the first selectable episodes in the source's current order:
        // with 30 selectable and a limit of 12, the first 12 are taken, which after a reversal are
        // different ones.
        session->selectedEpisodes = selectableIn(*session).mid(0, maxBatchLimit());
    }
    notifyListeners();
}

void DownloadProvider::unselectAll()
{
    if (auto session = activeSession())
        session->selectedEpisodes.clear();
    notifyListeners();
}

void DownloadProvider::toggleAll()
{
    if (allSelected())
        unselectAll();
    else
        selectAll();
}

// Compares sizes, not members. With a limit of 12, a selection of 12 counts as full when 30 are
// selectable, and a selection of 8 does when 8 are. With nothing selectable the answer is false,
// so toggleAll then goes to selectAll.
bool DownloadProvider::allSelected() const
{
    const auto session = activeSession();
    if (!session)
        return false;
    const qsizetype selectable = selectableIn(*session).size();
    if (selectable == 0)
        return false;
    return session->selectedEpisodes.size() == std::clamp<qsizetype>(selectable, 0, maxBatchLimit());
}

// Follows from the size of the selection alone: with a limit of 12, sizes 1 to 12 give none, while
// 0 and 13 give blocked. runBatch uses it as its gate just before enqueueing.
DownloadAdMode DownloadProvider::downloadAdMode() const
{
    const int count = selectedCount();
    return (count == 0 || count > maxBatchLimit()) ? DownloadAdMode::blocked : DownloadAdMode::none;
}

bool DownloadProvider::canDownload() const
{
    const int count = selectedCount();
    return count > 0 && count <= maxBatchLimit() && downloadAdMode() != DownloadAdMode::blocked;
}

// ---- downloaded and queued answers -------------------------------------------------------------

QString DownloadProvider::fileNameIn(const DownloadSession& session, const AnimeEpisode& episode) const
{
    // Builds the display name from the session's raw anime name. The downloader's label takes part
    // only when the source has a downloader.
    const QString name = session.animeName.value_or(QString());
    const auto& source = session.selectedSource;
    if (source && source->downloader())
        return buildSingleFileNames(name, episodeLabel(episode), source->downloader()->label()).displayName;
    return buildEpisodeDisplayName(name, episodeLabel(episode));
}

QString DownloadProvider::getFileName(const AnimeEpisode& episode) const
{
    const auto session = activeSession();
    return session ? fileNameIn(*session, episode) : buildEpisodeDisplayName(QString(), episodeLabel(episode));
}

// Maps anime, episode, studio and quality to the stored file name. isDownloadedIn joins the same
// four fields in the same order, so both places must change together. The map is built on first
// use and kept until dropCachedLookups.
const QHash<QString, QString>& DownloadProvider::metadataFileNameMap()
{
    if (!metadataFileNameMap_) {
        QHash<QString, QString> map;
        for (const auto& record : metadataStore_.metadataRecords()) {
            const QString key = QString::number(record.animeId) + QLatin1Char('|') + QString::number(record.episodeId)
                                + QLatin1Char('|') + QString::number(record.studioId) + QLatin1Char('|')
                                + episodeQualityName(record.quality);
            // Of several records with the same key, the last one read wins.
            map.insert(key, record.fileName);
        }
        metadataFileNameMap_ = std::move(map);
    }
    return *metadataFileNameMap_;
}

// Gathers the stored names in their comparison forms on first use, so that a look-up per episode
// does not go through the whole list. Like the map above, it lives until dropCachedLookups.
const QSet<QString>& DownloadProvider::downloadedAliasSet()
{
    if (!downloadedAliasSet_) {
        QSet<QString> set;
        for (const QString& name : metadataStore_.downloadedEpisodes())
            for (const QString& alias : aliasesOf(name))
                set.insert(alias);
        downloadedAliasSet_ = std::move(set);
    }
    return *downloadedAliasSet_;
}

// Finds the name under which the episode would be stored and looks it up among the downloaded
// names. The answer is kept per studio, quality, episode and label, since the dialog's selection
// logic asks for the same episodes again and again.
bool DownloadProvider::isDownloadedIn(const DownloadSession& session, const AnimeEpisode& episode)
{
    const auto& source = session.selectedSource;
    if (!source || !source->downloader())
        return false;
    const auto& downloader = *source->downloader();
    // A downloader without a studio counts as studio 0, as it does in isQueuedIn and
    // createDownload, so the three agree on one identity.
    const qint64 studioId = downloader.studio() ? downloader.studio()->id : 0;
    const QString quality = episodeQualityName(session.selectedQuality);
    // The label belongs to this key but not to the map key below, because the fallback name is
    // built from it.
    const QString answerKey = QString::number(studioId) + QLatin1Char('|') + quality + QLatin1Char('|')
                              + QString::number(episode.animeId) + QLatin1Char('|') + QString::number(episode.id)
                              + QLatin1Char('|') + downloader.label();
    if (auto it = downloadedAnswers_.constFind(answerKey); it != downloadedAnswers_.constEnd())
        return *it;
    const QString mapKey = QString::number(episode.animeId) + QLatin1Char('|') + QString::number(episode.id)
                           + QLatin1Char('|') + QString::number(studioId) + QLatin1Char('|') + quality;
    QString candidate = metadataFileNameMap().value(mapKey);
    // Without a matching record the name is rebuilt in the single-file pattern: display name,
    // label and ".mp4".
    if (candidate.isEmpty())
        candidate = fileNameIn(session, episode) + downloader.label() + QStringLiteral(".mp4");
    // A record alone does not make the episode downloaded; its file name must also be in the
    // stored list.
    const QSet<QString>& stored = downloadedAliasSet();
    bool answer = false;
    for (const QString& alias : aliasesOf(candidate))
        answer = answer || stored.contains(alias);
    downloadedAnswers_.insert(answerKey, answer);
    return answer;
}

// Asks the queue service each time and is not cached, so a queue change needs no invalidation
// here. The quality is part of the question: an episode queued in another quality is not reported
// as queued.
bool DownloadProvider::isQueuedIn(const DownloadSession& session, const AnimeEpisode& episode) const
{
    const auto& source = session.selectedSource;
    if (!source || !source->downloader())
        return false;
    const qint64 studioId = source->downloader()->studio() ? source->downloader()->studio()->id : 0;
    return queueService_.hasPendingTaskFor(episode.animeId, episode.id, session.selectedQuality, studioId);
}

bool DownloadProvider::isEpisodeDownloaded(const AnimeEpisode& episode)
{
    const auto session = activeSession();
    return session && isDownloadedIn(*session, episode);
}

bool DownloadProvider::isEpisodeInQueue(const AnimeEpisode& episode) const
{
    const auto session = activeSession();
    return session && isQueuedIn(*session, episode);
}

// The three go together: the answers are derived from the map and the set, so dropping only those
// two would leave old answers in use.
void DownloadProvider::dropCachedLookups()
{
    metadataFileNameMap_.reset();
    downloadedAliasSet_.reset();
    downloadedAnswers_.clear();
}

void DownloadProvider::refreshDownloadedState()
{
    dropCachedLookups();
    notifyListeners();
}

// ---- a batch --------------------------------------------------------------------------------

QCoro::Task<void> DownloadProvider::downloadSelected()
{
    auto session = activeSession();
    if (!session || !session->selectedSource)
        co_return;
    QPointer<DownloadProvider> self(this);
    session->isLoadingDownloads = true;
    notifyListeners();
    bool failed = false;
    try {
        co_await runBatch(session, session->selectedSource);
    } catch (...) {
        // A failure ends here: it is reported and shown, not thrown to the caller. The flag lets
        // the steps below run outside the handler.
        failed = true;
        reportError(std::current_exception(), kBatchErrorReason);
    }
    // Whatever happened, the spinner goes.
    session->isLoadingDownloads = false;
    if (!self)
        co_return;
    if (failed) {
        env_.showError();
        // runBatch syncs the wake lock as its last step, which a failure may have skipped.
        syncWakelockDetached();
    }
    notifyListeners();
}

// Turns the selection into requests and hands them to the downloader: filter, cut to the limit,
// build, check the gate, enqueue. Previews follow in the background. Session and source are held
// by shared pointers, so switching either in the dialog does not pull them away during a wait.
QCoro::Task<void> DownloadProvider::runBatch(DownloadSessionPtr session, EpisodeSourcePtr source)
{
    QPointer<DownloadProvider> self(this);
    // Gives the screen a turn to show the spinner before the work begins.
    co_await nextTurn();
    if (!self)
        co_return;
    auto& selection = session->selectedEpisodes;
    // An episode may have been downloaded or queued since it was selected. Nulls go in this first
    // pass, because the next one and the sort dereference each element.
    selection.removeIf([&](const AnimeEpisodePtr& e) { return !e || isDownloadedIn(*session, *e); });
    selection.removeIf([&](const AnimeEpisodePtr& e) { return isQueuedIn(*session, *e); });
    const int limit = maxBatchLimit();
    if (selection.size() > limit) {
        // Sorted before the cut, so the lowest numbers stay: with a limit of 3, a selection of 9,
        // 2, 7 and 4 becomes 2, 4 and 7.
        sortByNumber(selection);
        selection = selection.mid(0, limit);
    }
    if (selection.isEmpty() || selection.size() > limit)
        co_return;
    sortByNumber(selection);
    // A copy, because the user can change the selection during the pauses below while this loop is
    // still going through it.
    const QList<AnimeEpisodePtr> batch = selection;
    DownloadLogger::emitEvent(QStringLiteral("prepare.start"), {{QStringLiteral("selected"), QString::number(batch.size())}});

    QList<Download> requests;
    for (const auto& episode : batch) {
        requests.append(createDownload(*session, *source, *episode));
        // Hands control back after each group of kRequestsPerYield requests, so that a large batch
        // does not freeze the screen.
        if (requests.size() % kRequestsPerYield == 0) {
            co_await nextTurn();
            if (!self)
                co_return;
        }
    }
    DownloadLogger::emitEvent(QStringLiteral("prepare.done"),
                              {{QStringLiteral("count"), QString::number(requests.size())},
                               {QStringLiteral("adMode"), downloadAdModeName(downloadAdMode())}});

    // The batch gate: the selection may have changed meanwhile, so it is read again.
    const bool gatePassed = activeSession() == session && downloadAdMode() == DownloadAdMode::none;
    // A closed gate ends the batch quietly: nothing is enqueued, the selection stays and no error
    // is shown.
    if (!gatePassed) {
        DownloadLogger::emitEvent(QStringLiteral("prepare.blocked"),
                                  {{QStringLiteral("reason"), QStringLiteral("ads")},
                                   {QStringLiteral("adMode"), downloadAdModeName(downloadAdMode())}});
        co_return;
    }
    // Notification permission: the desktop asks nothing.
    co_await source->downloader()->downloadSelected(requests);
    if (!self)
        co_return;
    DownloadLogger::emitEvent(QStringLiteral("prepare.enqueued"), {{QStringLiteral("count"), QString::number(requests.size())}});
    warnAboutMobileDataOnce();
    // Spawned, so the batch does not wait for pictures. The coroutine gets its own copy of the
    // requests and holds the queue only weakly.
    spawn(cachePreviews(requests, source->downloader()));
    // Cleared only after the hand-over, so a failure before this point leaves the user's selection
    // for another try.
    session->selectedEpisodes.clear();
    session->isLoadingDownloads = false;
    co_await syncWakelock();
}

// Builds one request from the session's names and quality. The source must have a downloader,
// since it is dereferenced at once.
Download DownloadProvider::createDownload(const DownloadSession& session, const EpisodeSource& source,
                                          const AnimeEpisode& episode) const
{
    const auto& downloader = *source.downloader();
    Download d;
    d.name = fileNameIn(session, episode);
    const qint64 studioId = downloader.studio() ? downloader.studio()->id : 0;
    // A single file is stored under a name made from the title, while other jobs get a folder
    // named after anime, episode, quality, label and studio. The later steps find the request by
    // this name.
    if (downloader.kind() == DownloadJobKind::singleFile)
        d.storageName = buildSingleFileNames(session.animeName.value_or(QString()), episodeLabel(episode), downloader.label())
                            .storageName;
    else
        d.storageName = DownloadJob::buildFolderName(episode.animeId, episode.id, session.selectedQuality, downloader.label(),
                                                     studioId);
    // The record gets the same storage name as the request, so the queue item and the stored
    // record can be matched by name.
    d.metadata = createManagedDownloadMetadata(session, source, episode, d.storageName);
    d.sourceLink = sourceLinkForDownload(episode, downloader, session.selectedQuality);
    d.quality = session.selectedQuality;
    d.animeVostEpisodeId = AnimeVostFallbackResolver::extractEpisodeId(episode);
    d.isAnimeVostSingleFile =
        source.providerType() == AnimeDubProviderType::animevost && downloader.kind() == DownloadJobKind::singleFile;
    return d;
}

QString DownloadProvider::sourceLinkForDownload(const AnimeEpisode& episode, const EpisodeDownloader& downloader,
                                                EpisodeQuality quality)
{
    // Lists the links in order of preference. Kodik sources use one fixed order whatever the
    // quality; for the others, a wish for hd falls back to sd but not up to fhd, while sd may go
    // up to hd. A quality without a branch leaves the list empty. The list holds pointers, so no
    // link is copied until one is chosen.
    QList<const std::optional<QString>*> candidates;
    if (downloader.sourceType() == DownloadSourceType::kodik)
        candidates = {&episode.hd, &episode.sd, &episode.fhd};
    else if (quality == EpisodeQuality::fhd)
        candidates = {&episode.fhd, &episode.hd, &episode.sd};
    else if (quality == EpisodeQuality::hd)
        candidates = {&episode.hd, &episode.sd};
    else if (quality == EpisodeQuality::sd)
        candidates = {&episode.sd, &episode.hd};
    // The first link present wins: if hd is wanted and only sd is set, sd is returned. With none
    // present the result is an empty string, not an error.
    for (const auto* link : candidates)
        if (link->has_value())
            return **link;
    return QString();
}

// Without a studio no record can be made. The request then travels without metadata, and
// cachePreviews passes over it.
std::optional<DownloadedEpisodeMetadata>
DownloadProvider::createManagedDownloadMetadata(const DownloadSession& session, const EpisodeSource& source,
                                                const AnimeEpisode& episode, const QString& storageName) const
{
    if (!source.downloader() || !source.downloader()->studio())
        return std::nullopt;
    const KodikStudio& studio = *source.downloader()->studio();
    const QString sessionDub = session.dubName.value_or(QString());
    // The session's dub name goes first, and the studio's name fills in when it is missing or
    // empty. downloadsForFolder later matches queue items by the dub name in their metadata, so
    // this choice decides which folder they appear under.
    const QString dub = sessionDub.isEmpty() ? studio.studioName : sessionDub;
    const bool filler = session.fillerEpisodeNumbers.contains(episode.number);
    return DownloadedEpisodeMetadata::fromEpisode(episode, studio, sanitizedAnimeName(session.animeName.value_or(QString())),
                                                  session.posterUrl, session.backgroundUrl, dub, storageName, filler,
                                                  session.selectedQuality);
}

// Shows the warning at most once in the provider's life, and only when mobile data is the sole
// kind of connection among those tested: mobile together with Wi-Fi gives no warning.
void DownloadProvider::warnAboutMobileDataOnce()
{
    if (mobileDataWarned_)
        return;
    try {
        std::optional<ConnectionKinds> kinds;
        if (env_.currentConnections) {
            kinds = env_.currentConnections();
        } else {
            // The platform monitor is created on first need, so a provider with its own
            // `currentConnections` does without it.
            if (!monitor_)
                monitor_ = std::make_unique<QtConnectivityMonitor>();
            kinds = monitor_->currentConnections();
        }
        // An unknown connection does not use up the warning; the next batch asks again.
        if (!kinds)
            return;
        const bool mobileOnly = kinds->contains(ConnectionKind::mobile) && !kinds->contains(ConnectionKind::wifi)
                                && !kinds->contains(ConnectionKind::ethernet);
        if (!mobileOnly)
            return;
        mobileDataWarned_ = true;
        env_.showWarning(QString::fromUtf8(kMobileDataWarning));
    } catch (...) {
        // The warning is a courtesy: a failing platform check leaves it for the next batch.
    }
}

// Fetches previews one at a time and writes their local paths into the record and the manifest.
// The parameters are taken by value because the coroutine is spawned and outlives the caller's
// variables. The provider and the request's state are tested again after the waits, since either
// may have changed.
QCoro::Task<void> DownloadProvider::cachePreviews(QList<Download> requests, std::weak_ptr<EpisodeDownloader> queue)
{
    QPointer<DownloadProvider> self(this);
    try {
        const std::optional<QString> root = co_await env_.rootLookup();
        // Without a download root there is no place for the pictures, so the remote addresses
        // stay.
        if (!self || !root)
            co_return;
        // Only the first kPreviewCacheLimit requests are looked at; those skipped below still
        // count towards that number.
        const qsizetype count = std::min<qsizetype>(requests.size(), kPreviewCacheLimit);
        for (qsizetype i = 0; i < count; ++i) {
            Download& request = requests[i];
            if (!request.metadata || request.storageName.isEmpty())
                continue;
            // A request cancelled before its turn (or never queued) gets no preview.
            const bool queued = co_await awaitQueued(queue, request.storageName);
            if (!self)
                co_return;
            // The item may have finished and left the queue before its turn, which the wait
            // reports as false. stillWanted then finds it among the downloaded names, so it still
            // gets its preview.
            if (!queued && !stillWanted(queue, request.storageName, metadataStore_))
                continue;
            const std::optional<QString> address = request.metadata->preview;
            const std::optional<QString> local = co_await env_.previewDownload(address, *root, request.storageName);
            if (!self)
                co_return;
            // An unchanged address means there is nothing new to store.
            if (local == address)
                continue;
            // Cancelled while its picture was fetched: the cancel has taken (or will take) the
            // request's record; nothing of it is written again.
            if (!stillWanted(queue, request.storageName, metadataStore_)) {
                dropFetchedPreview(local, address, *root, metadataStore_);
                continue;
            }
            DownloadedEpisodeMetadata::Changes changes;
            // A fetch without a result keeps the remote address, so the preview is not erased.
            changes.preview = local ? local : address;
            const DownloadedEpisodeMetadata updated = request.metadata->copyWith(changes);
            request.metadata = updated;
            // Saved before the manifest is touched: while an engine holds the folder, the manifest
            // step is skipped and this record is the only place with the local path.
            metadataStore_.saveMetadata(updated);
            // The check carries its own copies and no pointer to the provider, so it can still run
            // under the folder's lock after the provider is gone.
            std::function<bool()> wanted = [queue, name = request.storageName, store = metadataStore_] {
                return stillWanted(queue, name, store);
            };
            co_await updateHlsManifestMetadataIfExists(updated, *root, request.storageName, std::move(wanted));
            if (!self)
                co_return;
        }
    } catch (...) {
        // Previews are an extra: a failure keeps the remote addresses.
    }
}

// Puts the new metadata into the manifest of a job folder, if there is one. The function is a best
// effort: errors are swallowed, and the preview loop goes on with the next request.
QCoro::Task<void> DownloadProvider::updateHlsManifestMetadataIfExists(DownloadedEpisodeMetadata metadata, QString root,
                                                                      QString storageName, std::function<bool()> wanted)
{
    try {
        const QString folder = root + QLatin1Char('/') + storageName;
        // Under the folder's write lock: a cancel's purge may delete the folder meanwhile, and a
        // write would bring it back. A running engine owns its manifest (a save here would drop its
        // pending one); the queue puts the local preview into the finished job from the record
        // saved before.
        std::function<QCoro::Task<void>()> write = [folder, metadata, wanted]() -> QCoro::Task<void> {
            if ((wanted && !wanted()) || JobFolderRegistry::isHeld(folder))
                co_return;
            const std::optional<DownloadJob> job = DownloadJob::readFromDirectorySync(folder);
            // There may be no readable job under this name, as with a single file; then nothing is
            // written and no folder is created.
            if (!job)
                co_return;
            DownloadJob::Changes changes;
            changes.metadata = metadata;
            // A pending save still holds a job with the old metadata and would overwrite this
            // write when its timer fires, so it is cancelled first.
            SaveDebouncer::cancelFor(folder);
            SaveDebouncer::writeManifestNow(job->copyWith(changes));
        };
        co_await SaveDebouncer::withLock(folder, std::move(write));
    } catch (...) {
        // A manifest that cannot be rewritten keeps its remote preview.
    }
}

// ---- the queues -------------------------------------------------------------------------------

QList<EpisodeDownloadPtr> DownloadProvider::downloadsForFolder(const AnimeFolder& folder) const
{
    // Ids are compared only where the folder has them, while the dub name must match in each case.
    // A folder without ids is thus matched by its dub name alone.
    const QString dub = download_provider_detail::nfc(folder.dubName);
    QList<EpisodeDownloadPtr> out;
    for (const auto& item : activeDownloads()) {
        const auto& m = item->metadata;
        if (folder.animeId && *folder.animeId != m.animeId)
            continue;
        if (folder.studioId && *folder.studioId != m.studioId)
            continue;
        if (download_provider_detail::nfc(m.dubName) == dub)
            out.append(item);
    }
    return out;
}

QList<ActiveDownloadEntry> DownloadProvider::activeDownloadEntries() const
{
    QList<ActiveDownloadEntry> out;
    for (const auto& item : activeDownloads())
        out.append({item->job.folderName, item->task.saveDir, item->task.fileName});
    return out;
}

// Speaks for the selected source's queue only; downloads of other sources do not count, and
// without a source or downloader the answer is false.
bool DownloadProvider::finished() const
{
    const auto source = selectedLoader();
    return source && source->downloader() && source->downloader()->finished();
}

bool DownloadProvider::downloadInProgress() const
{
    const auto source = selectedLoader();
    return source && source->downloader() && source->downloader()->showProgress();
}

// Puts one failed or cancelled download back into its queue; an item in another state, or one
// whose source is not found, is left untouched.
QCoro::Task<void> DownloadProvider::retryDownload(EpisodeDownloadPtr item)
{
    const auto source = queueService_.findLoaderForDownload(item);
    if (!source || !item
        || (item->status != DownloadTaskStatus::failed && item->status != DownloadTaskStatus::canceled))
        co_return;
    QPointer<DownloadProvider> self(this);
    const auto downloader = source->downloader();
    // Read before the requeue, so it describes the queue without this item. If the queue is busy,
    // the item is only requeued and no second load is started.
    const bool idle = !downloader->isDownloading();
    std::exception_ptr error;
    try {
        // Progress made is passed on and zero becomes -1: a job at 40 passes 40, one at 0 passes
        // -1.
        downloader->requeue(item, item->job.progress() > 0 ? item->job.progress() : -1);
        if (idle)
            spawn(downloader->startLoading(item));
    } catch (...) {
        error = std::current_exception();
    }
    co_await syncWakelock();
    if (!self)
        co_return;
    notifyListeners();
    if (error)
        std::rethrow_exception(error);
}

// Retries a folder's failed and cancelled downloads across their queues. All of them are requeued
// first, and only then is each idle queue started, with a single item.
QCoro::Task<void> DownloadProvider::retryFailedDownloadsForFolder(AnimeFolderPtr folder)
{
    if (!folder)
        co_return;
    QPointer<DownloadProvider> self(this);
    QList<EpisodeDownloadPtr> failed;
    for (const auto& item : downloadsForFolder(*folder))
        if (item->status == DownloadTaskStatus::failed || item->status == DownloadTaskStatus::canceled)
            failed.append(item);
    // Sorted by episode number, so the retries are requeued in watching order; equal numbers keep
    // their queue order.
    std::stable_sort(failed.begin(), failed.end(), [](const EpisodeDownloadPtr& a, const EpisodeDownloadPtr& b) {
        return a->metadata.episodeNumber < b->metadata.episodeNumber;
    });
    // One group per downloader, in the order in which the sorted items first name them. A folder's
    // items can belong to several queues, and each has to be started separately.
    std::vector<std::pair<EpisodeDownloaderPtr, QList<EpisodeDownloadPtr>>> groups;
    for (const auto& item : failed) {
        const auto source = queueService_.findLoaderForDownload(item);
        if (!source || !source->downloader())
            continue;
        const auto downloader = source->downloader();
        const int progress = item->job.progress();
        downloader->requeue(item, progress < 1 ? -1 : progress);
        auto it = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == downloader; });
        if (it == groups.end())
            groups.emplace_back(downloader, QList<EpisodeDownloadPtr>{item});
        else
            it->second.append(item);
    }
    for (const auto& [downloader, items] : groups) {
        // A queue with a running item is not started again.
        const bool running = std::any_of(downloader->queue().begin(), downloader->queue().end(),
                                         [](const EpisodeDownloadPtr& e) { return e->status == DownloadTaskStatus::running; });
        if (running)
            continue;
        // Starts only the first item that is still enqueued. One whose status has changed since
        // the requeue is passed over.
        for (const auto& item : items)
            if (item->status == DownloadTaskStatus::enqueued) {
                spawn(downloader->startLoading(item));
                break;
            }
    }
    co_await syncWakelock();
    if (!self)
        co_return;
    notifyListeners();
}

// If no source owns the item, only the wake lock and the listeners are brought up to date.
QCoro::Task<void> DownloadProvider::cancelDownload(EpisodeDownloadPtr item)
{
    QPointer<DownloadProvider> self(this);
    if (const auto source = queueService_.findLoaderForDownload(item)) {
        const auto downloader = source->downloader();
        co_await downloader->cancelDownload(item);
        if (!self)
            co_return;
    }
    co_await syncWakelock();
    if (!self)
        co_return;
    notifyListeners();
}

QCoro::Task<void> DownloadProvider::cancelAll()
{
    QPointer<DownloadProvider> self(this);
    // Reaches the selected source's queue only; downloads of other sources go on.
    if (const auto source = selectedLoader(); source && source->downloader())
        source->downloader()->cancelAll();
    co_await syncWakelock();
    if (!self)
        co_return;
    notifyListeners();
}

// Cancels the folder's downloads one after another and returns the file names of those that turned
// out complete, so the caller learns which of them left a finished file.
QCoro::Task<QStringList> DownloadProvider::cancelFolderDownloads(AnimeFolderPtr folder)
{
    QStringList names;
    if (!folder)
        co_return names;
    // The list is taken before the first cancel, because cancelling changes the queues it was read
    // from.
    const QList<EpisodeDownloadPtr> items = downloadsForFolder(*folder);
    if (items.isEmpty())
        co_return names;
    QPointer<DownloadProvider> self(this);
    for (const auto& item : items) {
        if (const auto source = queueService_.findLoaderForDownload(item)) {
            const auto downloader = source->downloader();
            co_await downloader->cancelDownload(item, true);
            // If the provider goes away in between, the names found so far are returned and the
            // remaining items are not cancelled here.
            if (!self)
                co_return names;
        }
        // The status is read after the cancel has returned: a download can finish before the
        // cancel reaches it.
        if (item->status == DownloadTaskStatus::complete && !item->metadata.fileName.isEmpty())
            names.append(item->metadata.fileName);
    }
    // Downloads that finished or were removed meanwhile may have changed the stored records, so
    // the cached answers no longer hold.
    dropCachedLookups();
    co_await syncWakelock();
    if (!self)
        co_return names;
    notifyListeners();
    co_return names;
}

QCoro::Task<void> DownloadProvider::finishDownloading()
{
    QPointer<DownloadProvider> self(this);
    // Tested again here, so that a queue with work left is not cleared by a late press.
    if (const auto source = selectedLoader(); source && source->downloader() && source->downloader()->finished())
        source->downloader()->clearQueue();
    co_await syncWakelock();
    if (!self)
        co_return;
    notifyListeners();
}

// ---- wake lock and queue signals ---------------------------------------------------------------

QCoro::Task<void> DownloadProvider::syncWakelock()
{
    // Compares what the queues need with what was last requested, so the frequent queue signals
    // lead to a request only when the need changes.
    const bool keepAwake = queueService_.shouldKeepAwake();
    if (keepAwake == wakelockHeld_)
        co_return;
    // Recorded before the wait, so a second call in the meantime sees the new state and does not
    // repeat the request.
    wakelockHeld_ = keepAwake;
    co_await AppWakelockService::setEnabled(QString::fromLatin1(kWakelockOwner), keepAwake);
}

// For callers that cannot wait, such as the signal handlers in watchQueues.
void DownloadProvider::syncWakelockDetached()
{
    spawn(syncWakelock());
}

// Connects to downloaders not yet watched. It is called for each opened session and must skip
// known ones, since a second connection would notify the listeners twice per signal.
void DownloadProvider::watchQueues()
{
    for (const auto& downloader : queueService_.allDownloaders()) {
        const bool known = std::any_of(watched_.begin(), watched_.end(),
                                       [&](const std::weak_ptr<EpisodeDownloader>& w) { return w.lock() == downloader; });
        if (known)
            continue;
        // Held weakly, so that watching a queue does not keep it alive.
        watched_.push_back(downloader);
        // Every change of a queue re-evaluates the wake lock and refreshes the screens.
        connect(downloader.get(), &Downloader::itemChanged, this, [this] {
            syncWakelockDetached();
            notifyListeners();
        });
        connect(downloader.get(), &Downloader::queueChanged, this, [this] {
            syncWakelockDetached();
            notifyListeners();
        });
    }
    // Queues that are gone leave dead entries behind; they are cleared here so the list does not
    // grow with each session.
    std::erase_if(watched_, [](const std::weak_ptr<EpisodeDownloader>& w) { return w.expired(); });
}
