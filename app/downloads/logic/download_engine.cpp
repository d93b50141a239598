/*
 * Carries one download job from its manifest to finished files, either an HLS playlist with its
 * segments or a single media file tried from a list of mirrors. The outer call turns an error into
 * a job marked failed or canceled; inside it the job is prepared, fetched, finalized and saved in
 * that order. The job being fetched is held in one member that both the part loop and the
 * transport's callbacks change, and the last reported state is kept apart for the error path.
 * Frequent changes go through a debounced save, while the ends of stages wait for a direct one.
 * Cancellation is a shared token checked between steps.
 */
#include "downloads/logic/download_engine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <filesystem>
#include <system_error>
#include <vector>

#include "anime_description_page/models/kodik_video_link.h"
#include "anime_description_page/providers/player/kodik_api_service.h"
#include "downloads/logic/download_logger.h"
#include "downloads/logic/hls_download_text.h"
#include "downloads/models/download_error.h"
#include "downloads/models/download_settings.h"
#include "downloads/models/save_debouncer.h"
#include "utils/async.h"
#include "utils/atomic_file.h"
#include "utils/clock.h"
#include "utils/get_it.h"

namespace download_engine_detail {

// Goes through UTF-16, so names that the local 8-bit encoding cannot hold survive the conversion.
std::filesystem::path fsPath(const QString& p)
{
    return std::filesystem::path(p.toStdU16String());
}

// An empty file counts as missing, so a file that was created but never filled is downloaded
// again.
bool hasBytes(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() && info.isFile() && info.size() > 0;
}

qint64 fileLength(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() ? info.size() : 0;
}

// The link quality asked of Kodik for a job quality.
EpisodeQuality wantedKodikQuality(EpisodeQuality q)
{
    // Job qualities are one step below those of the links: a job for sd asks for hd, and one for
    // hd asks for fhd. An fhd job has no higher step and asks for unsupported; if no link carries
    // that value, the caller takes the first link.
    switch (q) {
    case EpisodeQuality::microSd: return EpisodeQuality::sd;
    case EpisodeQuality::sd: return EpisodeQuality::hd;
    case EpisodeQuality::hd: return EpisodeQuality::fhd;
    case EpisodeQuality::fhd:
    case EpisodeQuality::unsupported: return EpisodeQuality::unsupported;
    }
    return EpisodeQuality::unsupported;
}

// Scheme, port and query are ignored, so a link that differs only in its query, such as t=1 and
// then t=2, still counts as the same file and can be resumed. An empty or malformed address is
// invalid and matches nothing, not even itself.
bool isSameResource(const QString& a, const QString& b)
{
    const QUrl ua(a, QUrl::StrictMode);
    const QUrl ub(b, QUrl::StrictMode);
    return ua.isValid() && ub.isValid() && ua.host().compare(ub.host(), Qt::CaseInsensitive) == 0 && ua.path() == ub.path();
}

QString slashed(QString p)
{
    return p.replace(QLatin1Char('\\'), QLatin1Char('/'));
}

// <parent of folder>/<folder name without ".velmoradl">, or nothing when the folder is not a job
// work folder.
std::optional<QString> expectedOutputPath(const QString& folder)
{
    // For example "/d/a.mp4.velmoradl/" loses its last slash and gives "/d/a.mp4"; backslashes are
    // turned into slashes first, so both spellings compare equal.
    QString f = slashed(folder);
    while (f.endsWith(QLatin1Char('/')))
        f.chop(1);
    const QString suffix = QLatin1String(DownloadJob::kFolderSuffix);
    const qsizetype slash = f.lastIndexOf(QLatin1Char('/'));
    const QString name = f.mid(slash + 1);
    // A name that is just the suffix is refused too, as the output would then have no file name.
    if (slash < 0 || !name.endsWith(suffix) || name.size() == suffix.size())
        return std::nullopt;
    return f.left(slash + 1) + name.left(name.size() - suffix.size());
}

void writeFileAtomically(const QString& path, const QByteArray& bytes)
{
    QString error;
    if (!AtomicFile::write(path, bytes, &error))
        throw DownloadError(error);
}

// Removes every symbolic link inside a job folder (never what it points to). A folder copied in
// from elsewhere may hold links to files outside the download root: writing the playlist, making
// "segments" or appending to a ".part" through one would change those files, and a segment or key
// that is a link would be taken as downloaded. A job folder that is itself a link is refused.
void removeLinksInJobFolder(const QString& folderName)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path folder = fsPath(folderName);
    // symlink_status looks at the entry itself; plain status would follow a link and report the
    // folder behind it.
    const fs::file_status status = fs::symlink_status(folder, ec);
    if (fs::is_symlink(status))
        throw DownloadError(QStringLiteral("Job folder is a link: ") + folderName);
    // A folder that does not exist yet, as with a new job, has nothing to clean.
    if (!fs::is_directory(status))
        return;
    // The links are collected first and removed after the walk, so the tree does not change under
    // the iterator.
    std::vector<fs::path> links;
    // The iterator does not descend into linked folders; unreadable entries are skipped.
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (it->is_symlink(ec))
            links.push_back(it->path());
    }
    if (ec)
        throw DownloadError(QStringLiteral("Cannot read the job folder ") + folderName + QStringLiteral(": ") +
                            QString::fromStdString(ec.message()));
    for (const fs::path& link : links) {
        // Removing a symbolic link deletes the link itself and leaves its target alone.
        fs::remove(link, ec);
        if (ec)
            throw DownloadError(QStringLiteral("Cannot remove the link ") + QString::fromStdU16String(link.u16string()) +
                                QStringLiteral(": ") + QString::fromStdString(ec.message()));
    }
}

// The Kodik link API may answer protocol-relative ("//host/…") or plain http links: a download
// goes over https like playback. Only the scheme is touched; any other scheme stays and the
// transport refuses it.
QUrl kodikSourceUrl(const QString& src)
{
    const QString text = src.trimmed();
    if (text.startsWith(QLatin1String("//")))
        return QUrl(QStringLiteral("https:") + text);
    QUrl url(text);
    if (url.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) == 0)
        url.setScheme(QStringLiteral("https"));
    return url;
}

// Rename; across file systems copy beside the target and rename that, so the final name never
// holds a cut file.
void moveFile(const QString& from, const QString& to)
{
    std::error_code ec;
    std::filesystem::rename(fsPath(from), fsPath(to), ec);
    if (!ec)
        return;
    // Only a move between file systems is worth a copy; any other failure, such as a denied
    // access, would hit the copy as well and is reported at once.
    if (ec != std::errc::cross_device_link)
        throw DownloadError(QString::fromStdString(ec.message()));
    const QString staging = to + QStringLiteral(".part");
    std::error_code copyError;
    std::filesystem::copy_file(fsPath(from), fsPath(staging), std::filesystem::copy_options::overwrite_existing, copyError);
    if (copyError) {
        // A failed copy may leave a cut staging file, which is removed before the error goes out.
        // The original is still in place, so nothing downloaded is lost.
        std::filesystem::remove(fsPath(staging), ec);
        throw DownloadError(QString::fromStdString(copyError.message()));
    }
    std::filesystem::rename(fsPath(staging), fsPath(to), copyError);
    if (copyError)
        throw DownloadError(QString::fromStdString(copyError.message()));
    // The source goes last, when the target already has its final name. A failure here is ignored
    // because the move has succeeded for the caller.
    std::filesystem::remove(fsPath(from), ec);
}

QString errorTextOf(std::exception_ptr e)
{
    // An exception_ptr shows its type only when thrown again, hence the rethrow right into the
    // handlers.
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& ex) {
        return downloadErrorText(ex);
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

bool isCanceledError(std::exception_ptr e)
{
    try {
        std::rethrow_exception(e);
    } catch (const DownloadCanceled&) {
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace download_engine_detail


// A null transport is replaced by the in-process one. A null Kodik service is allowed too and is
// looked up when a playlist link first needs it.
DownloadEngine::DownloadEngine(std::shared_ptr<KodikApiService> kodik, std::unique_ptr<DownloadTransport> transport)
    : kodik_(std::move(kodik)),
      transport_(transport ? std::move(transport) : std::make_unique<InProcessTransport>()),
      token_(std::make_shared<DownloadCancelToken>())
{
}

DownloadEngine::~DownloadEngine()
{
    // A scheduled save reads working_ through this object, so the debouncer has to be told before
    // the members are destroyed.
    SaveDebouncer::pin(this);
}

void DownloadEngine::scheduleWorkingSave()
{
    // The lambda reads working_ when the save is made and not when it is scheduled, so changes
    // made in between are part of it.
    SaveDebouncer::scheduleLive(working_.folderName, this, [this] { return working_; });
}

void DownloadEngine::cancel()
{
    // The token is set before the transport closes: closing can make a running fetch fail, and
    // that failure is then recognized as a cancel. The token is not reset, so a canceled engine
    // stays canceled.
    token_->cancel();
    transport_->close();
}

void DownloadEngine::checkCanceled() const
{
    if (token_->isCanceled())
        throw DownloadCanceled();
}

void DownloadEngine::report(const DownloadJob& job)
{
    // Stored before the callback runs, so the newest state is kept even when the callback throws.
    // Such an exception goes on into the running download and ends it.
    lastJob_ = job;
    if (onUpdate_)
        onUpdate_(job);
}

bool DownloadEngine::isIntactSegment(const QString& path)
{
    return DownloadPart::isIntactSegmentFile(path);
}

QCoro::Task<void> DownloadEngine::safeSave(DownloadJob job)
{
    std::exception_ptr failure;
    try {
        co_await job.save();
    } catch (...) {
        failure = std::current_exception();
    }
    // A save that fails is only logged: this runs while a job is ending, where a second error
    // would hide the one that ended it.
    if (failure)
        DownloadLogger::emitEvent(QStringLiteral("job.save.failed"),
                                  {{QStringLiteral("job"), job.id},
                                   {QStringLiteral("err"), DownloadLogger::compactError(download_engine_detail::errorTextOf(failure))}});
}

QCoro::Task<void> DownloadEngine::waitBeforeTry(int failedTry)
{
    const DownloadSettings& s = DownloadSettings::instance();
    // The first failure waits the first delay, and each later one waits the second.
    co_await sleepFor(failedTry == 1 ? s.retryDelay1Ms : s.retryDelay2Ms);
}

// A failed or canceled run comes back as a job with that status and an error text and not as an
// exception. The callback is stored in the engine for the whole run, as the steps below report
// through it.
QCoro::Task<DownloadJob> DownloadEngine::download(DownloadJob job, UpdateCallback onUpdate, SourceUrlResolver sourceUrlResolver)
{
    onUpdate_ = std::move(onUpdate);
    const qint64 startMs = Clock::instance().monotonicMs();
    DownloadJob running = job.copyWith({.status = DownloadStatus::downloading, .clearError = true});
    int resumed = 0;
    // Counts the parts the manifest marks as completed, for the start log alone; what is really
    // fetched is decided later from the files.
    for (const DownloadPart& p : job.parts)
        resumed += p.status == DownloadStatus::completed ? 1 : 0;
    DownloadLogger::jobStart(job.id, downloadJobKindName(job.kind), int(job.parts.size()),
                             resumed > 0 ? std::optional<int>(resumed) : std::nullopt);

    std::exception_ptr failure;
    try {
        DownloadJob done = co_await run(running, std::move(sourceUrlResolver));
        DownloadLogger::jobDone(done.id, int(done.parts.size()), done.bytesDownloaded(),
                                Clock::instance().monotonicMs() - startMs);
        transport_->close();
        co_return done;
    } catch (...) {
        // A coroutine cannot wait inside a catch handler, so the error is kept here and dealt with
        // after the block. The same pattern comes back wherever a wait follows a failure.
        failure = std::current_exception();
    }

    // The last reported job has the newest parts and byte counts. If the run failed before its
    // first report, the job as it was passed in is used.
    const DownloadJob& base = lastJob_ ? *lastJob_ : job;
    // The token is asked as well as the type of the error, since closing the transport may surface
    // as an ordinary network error. A canceled job is not logged as failed.
    const bool canceled = token_->isCanceled() || download_engine_detail::isCanceledError(failure);
    DownloadJob end = canceled
        ? base.copyWith({.status = DownloadStatus::canceled, .error = QString::fromLatin1(kCanceledText)})
        : base.copyWith({.status = DownloadStatus::failed, .error = download_engine_detail::errorTextOf(failure)});
    if (!canceled)
        DownloadLogger::jobFail(*end.error, end.id, end.progress());
    co_await safeSave(end);
    // An error thrown by the callback is held back until the cancel is logged and the transport
    // closed, and only then passed on.
    std::exception_ptr callbackFailure;
    try {
        report(end);
    } catch (...) {
        callbackFailure = std::current_exception();
    }
    if (canceled)
        DownloadLogger::jobCancel(end.id, end.progress(), QStringLiteral("engine"));
    transport_->close();
    if (callbackFailure)
        std::rethrow_exception(callbackFailure);
    co_return end;
}

QCoro::Task<DownloadJob> DownloadEngine::run(DownloadJob running, SourceUrlResolver resolver)
{
    // Has to come before the first save and before any folder is made, or those writes could
    // already go through a link.
    download_engine_detail::removeLinksInJobFolder(running.folderName);
    co_await running.save();
    report(running);
    DownloadJob result;
    if (running.kind == DownloadJobKind::hls) {
        // The prepared job is saved before its first segment is fetched, so a later run finds the
        // part list even if this one stops early.
        DownloadJob prepared = co_await prepareHls(running);
        co_await prepared.save();
        report(prepared);
        result = co_await downloadParts(prepared);
    } else {
        result = co_await downloadSingleFile(running, std::move(resolver));
    }
    // finalize() throws if the result cannot be played, so the completed state is saved and
    // reported only after that check. The work folder goes last, when nothing reads from it any
    // more.
    DownloadJob finished = finalize(result);
    co_await finished.save();
    report(finished);
    discardJobFolderIfFinalized(finished);
    co_return finished;
}

// --- HLS preparation ---------------------------------------------------------------------------

QCoro::Task<QUrl> DownloadEngine::resolvePlaylistUrl(const DownloadJob& job)
{
    if (job.sourceType == DownloadSourceType::direct)
        co_return QUrl(job.sourceLink);
    // Looked up only for a job that needs it, so direct links work without the service being
    // registered.
    if (!kodik_)
        kodik_ = getIt().get<KodikApiService>();
    const std::shared_ptr<KodikApiService> kodik = kodik_;
    const QString link = job.sourceLink;
    // Never empty as an optional: a job without an address passes an empty string.
    const std::optional<QString> address = job.serverSideIp.value_or(QString());
    const KodikEpisodeDataResponse answer = co_await kodik->getEpisodeData(link, address);
    checkCanceled();
    if (answer.links.isEmpty())
        throw DownloadError(QStringLiteral("Kodik не вернул ссылок для источника ") + link);
    const EpisodeQuality wanted = download_engine_detail::wantedKodikQuality(job.selectedQuality);
    // The first link is the fallback and the first match wins. A job for sd wants hd: from links
    // sd, hd it takes the second, and from fhd, sd, where nothing matches, it takes fhd. The
    // pointer leads into the answer, which must outlive it.
    const KodikVideoLink* chosen = &answer.links.first();
    for (const KodikVideoLink& l : answer.links) {
        if (l.quality == wanted) {
            chosen = &l;
            break;
        }
    }
    co_return download_engine_detail::kodikSourceUrl(chosen->src);
}

QCoro::Task<DownloadJob> DownloadEngine::prepareHls(DownloadJob job)
{
    QUrl url = co_await resolvePlaylistUrl(job);
    QString text = co_await transport_->fetchText(url, token_);
    constexpr int kMaxMasterLevels = 3;
    // Each round picks a variant and loads it, since a variant may be a master playlist again. The
    // limit keeps playlists that lead to each other from looping without end: at most three
    // choices, so four loads with the first.
    for (int choices = 0; choices < kMaxMasterLevels && HlsDownloadText::isMasterPlaylist(text); ++choices) {
        // The address moves along with the text, because relative entries of the final playlist
        // are resolved against it.
        url = HlsDownloadText::selectVariant(url, text, job.selectedQuality).uri;
        text = co_await transport_->fetchText(url, token_);
    }
    DownloadJob written = co_await writeLocalPlaylist(job, url, text);
    co_return written.copyWith({.status = DownloadStatus::downloading,
                                .directPlaylistUrl = url.toString(QUrl::FullyEncoded),
                                .directPlaylistResolvedAt = Clock::instance().now(),
                                .clearError = true});
}

QCoro::Task<DownloadJob> DownloadEngine::writeLocalPlaylist(DownloadJob job, QUrl playlistUrl, QString text)
{
    const QString folder = job.folderName;
    QDir().mkpath(folder + QStringLiteral("/segments"));
    QDir().mkpath(folder + QStringLiteral("/resources"));
    // The fresh playlist decides which parts exist; the old ones are looked up by index and only
    // lend their history. An old part whose index is no longer in the playlist is dropped.
    QHash<qint64, DownloadPart> old;
    for (const DownloadPart& p : job.parts)
        old.insert(p.index, p);
    const QList<HlsPlanLine> plan = HlsDownloadText::planLocalPlaylist(playlistUrl, text);
    QStringList out;
    QList<DownloadPart> parts;
    for (const HlsPlanLine& line : plan) {
        checkCanceled();
        switch (line.kind) {
        case HlsPlanLine::Kind::copy:
            out.append(line.text);
            break;
        case HlsPlanLine::Kind::resource: {
            // Resources are fetched right here, before any segment, so one that cannot be had
            // stops the job before the large downloads begin.
            co_await downloadResourceIfNeeded(line.url, folder + QLatin1Char('/') + line.localName);
            QString rewritten = line.text;
            // Replaced by position and not by searching the text, so only the address itself
            // changes even if the same characters occur elsewhere in the line.
            rewritten.replace(line.uriStart, line.uriLength, line.localName);
            out.append(rewritten);
            break;
        }
        case HlsPlanLine::Kind::segment: {
            DownloadPart part;
            const auto previous = old.constFind(line.counter);
            const bool hasOld = previous != old.constEnd();
            part.index = line.counter;
            part.path = folder + QLatin1Char('/') + line.localName;
            part.url = line.url.toString(QUrl::FullyEncoded);
            part.kind = DownloadPartKind::segment;
            part.duration = line.duration;
            // The file on disk counts for more than the old status: with bytes at its final path
            // the part is completed and takes its size from the file. downloadParts() checks it
            // once more, with the stricter segment test.
            if (download_engine_detail::hasBytes(part.path)) {
                part.status = DownloadStatus::completed;
                part.bytesDownloaded = download_engine_detail::fileLength(part.path);
                part.bytesTotal = part.bytesDownloaded;
            } else {
                part.status = DownloadStatus::queued;
                // Without a file the old counters stay, so progress does not drop to zero for a
                // part that was partly loaded.
                part.bytesDownloaded = hasOld ? previous->bytesDownloaded : 0;
                part.bytesTotal = hasOld ? previous->bytesTotal : std::nullopt;
                part.error = hasOld ? previous->error : std::nullopt;
            }
            // The stored validators let a partial file be resumed even though the segment's
            // address comes from the new playlist.
            if (hasOld) {
                part.attempts = previous->attempts;
                part.etag = previous->etag;
                part.lastModified = previous->lastModified;
                part.headers = previous->headers;
            }
            parts.append(part);
            out.append(line.localName);
            break;
        }
        }
    }
    // Written after the loop, so the local playlist appears only once its resources are there. It
    // names local files alone, as each fetched line was rewritten above.
    download_engine_detail::writeFileAtomically(job.playlistPath(), (out.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
    co_return job.copyWith({.parts = parts});
}

QCoro::Task<void> DownloadEngine::downloadResourceIfNeeded(QUrl url, QString file)
{
    // A resource left by an earlier run is kept, so resuming a job does not load it again.
    if (download_engine_detail::hasBytes(file))
        co_return;
    const int maxTries = DownloadSettings::instance().maxTries;
    QString lastError;
    for (int attempt = 1; attempt <= maxTries; ++attempt) {
        checkCanceled();
        std::exception_ptr failure;
        try {
            DownloadFetchOptions plain;
            co_await transport_->fetch(token_, file, url, plain);
            co_return;
        } catch (...) {
            failure = std::current_exception();
        }
        // Cancellation is checked before the error is judged, so a canceled job neither retries
        // nor waits out a delay.
        checkCanceled();
        if (download_engine_detail::isCanceledError(failure))
            std::rethrow_exception(failure);
        lastError = download_engine_detail::errorTextOf(failure);
        // No wait follows the last try: with three tries there are pauses after the first and the
        // second, and the third failure goes straight to the error below.
        if (attempt < maxTries)
            co_await waitBeforeTry(attempt);
    }
    throw DownloadError(QStringLiteral("Не удалось скачать ресурс ") + DownloadLogger::compactUrl(url) +
                        QStringLiteral(": ") + lastError);
}

// --- parts -------------------------------------------------------------------------------------

QCoro::Task<DownloadJob> DownloadEngine::downloadParts(DownloadJob job)
{
    // From here on working_ is the state of the job. Parts are fetched one after another, and the
    // callbacks of a fetch write their progress into the same member.
    working_ = job;
    const int count = int(working_.parts.size());
    for (int p = 0; p < count; ++p) {
        checkCanceled();
        const DownloadPart& part = working_.parts[p];
        // The file decides and not the recorded status: a part marked completed whose file is gone
        // is fetched again, and a queued one whose file is whole is skipped. Segments get the
        // intact test, other kinds only have to be non-empty.
        const bool onDisk = part.kind == DownloadPartKind::segment ? isIntactSegment(part.path) : download_engine_detail::hasBytes(part.path);
        if (onDisk) {
            if (part.status != DownloadStatus::completed) {
                const qint64 length = download_engine_detail::fileLength(part.path);
                working_.parts[p] = part.copyWith({.status = DownloadStatus::completed, .bytesDownloaded = length,
                                                   .bytesTotal = length});
                working_ = working_.copyWith({});
                scheduleWorkingSave();
                report(working_);
            }
            continue;
        }
        // Attempts grows by one for each pass over the part; the tries inside fetchPartWithRetry()
        // are not counted here.
        working_.parts[p] = part.copyWith({.status = DownloadStatus::downloading, .attempts = part.attempts + 1});
        working_ = working_.copyWith({});
        scheduleWorkingSave();
        report(working_);

        std::exception_ptr failure;
        try {
            const DownloadFetchResult fetched = co_await fetchPartWithRetry(p, count);
            // Read again after the wait: the callbacks have replaced working_ in the meantime, so
            // the reference taken above may no longer be valid.
            const DownloadPart& current = working_.parts[p];
            const bool whole = current.kind == DownloadPartKind::segment ? isIntactSegment(current.path) : download_engine_detail::hasBytes(current.path);
            // The cut file must go: writeLocalPlaylist() takes any non-empty file for a completed
            // segment, so the next run would start from a wrong state. The error is raised outside
            // the retry loop and ends this pass.
            if (!whole) {
                std::error_code ec;
                std::filesystem::remove(download_engine_detail::fsPath(current.path), ec);
                throw DownloadError(QStringLiteral("Truncated segment %1/%2: %3")
                                        .arg(p + 1)
                                        .arg(count)
                                        .arg(DownloadJob::fileNameOf(current.path)));
            }
            // A server that gives no total leaves the written bytes as the total, so the part
            // still ends as complete.
            DownloadPart::Changes done{.status = DownloadStatus::completed,
                                       .bytesDownloaded = fetched.bytesWritten,
                                       .bytesTotal = fetched.totalBytes.value_or(fetched.bytesWritten),
                                       .clearError = false};
            // Validators are replaced only when the fetch returned some, so those stored by the
            // callback during the transfer are not lost.
            if (fetched.etag)
                done.etag = fetched.etag;
            if (fetched.lastModified)
                done.lastModified = fetched.lastModified;
            working_.parts[p] = current.copyWith(done);
            working_ = working_.copyWith({});
            scheduleWorkingSave();
            report(working_);
            DownloadLogger::jobProgress(working_.id, working_.progress(), working_.bytesDownloaded());
        } catch (...) {
            failure = std::current_exception();
        }
        if (!failure)
            continue;
        // A cancel leaves before the part is marked, so it is not recorded as failed.
        checkCanceled();
        if (download_engine_detail::isCanceledError(failure))
            std::rethrow_exception(failure);
        const QString text = download_engine_detail::errorTextOf(failure);
        DownloadLogger::partFail(working_.parts[p].attempts, text, p, working_.id, count);
        working_.parts[p] = working_.parts[p].copyWith({.status = DownloadStatus::failed, .error = text});
        working_ = working_.copyWith({});
        // Saved directly and not through the debouncer, because the error leaves the loop right
        // after and the failed part should be on disk by then.
        co_await working_.save();
        report(working_);
        std::rethrow_exception(failure);
    }
    co_return working_;
}

QCoro::Task<DownloadFetchResult> DownloadEngine::fetchPartWithRetry(int position, int count)
{
    Q_UNUSED(count);
    const DownloadSettings& settings = DownloadSettings::instance();
    // A copy, so the address, path and headers stay the same for all tries while working_ changes
    // underneath.
    const DownloadPart part = working_.parts[position];
    // Shared with the callback, so a later try sends the validators that the earlier one received.
    // If the first try gets an ETag and breaks off, the second can use it to check that the
    // partial file still belongs to the same content.
    auto validators = std::make_shared<std::pair<std::optional<QString>, std::optional<QString>>>(part.etag, part.lastModified);
    auto lastReportMs = std::make_shared<std::optional<qint64>>();
    QString lastError;
    for (int attempt = 1; attempt <= settings.maxTries; ++attempt) {
        checkCanceled();
        DownloadFetchOptions options;
        options.headers = part.headers;
        options.etag = validators->first;
        options.lastModified = validators->second;
        // Limits how often progress is reported. The first call always passes; with an interval of
        // 200 ms, calls at 0, 150 and 210 report the first and the third. Skipped counts do no
        // harm, as downloadParts() sets the final size from the result. The part is addressed by
        // position because working_ is replaced at each report.
        options.onBytes = [this, position, lastReportMs](qint64 bytes, std::optional<qint64> total) {
            const qint64 now = Clock::instance().monotonicMs();
            if (*lastReportMs && now - **lastReportMs < DownloadSettings::instance().byteReportIntervalMs)
                return;
            *lastReportMs = now;
            DownloadPart::Changes c{.bytesDownloaded = bytes};
            if (total)
                c.bytesTotal = total;
            working_.parts[position] = working_.parts[position].copyWith(c);
            working_ = working_.copyWith({});
            report(working_);
            DownloadLogger::jobProgress(working_.id, working_.progress(), working_.bytesDownloaded());
        };
        // The pair for the next try is replaced as a whole, also by missing values, so an old ETag
        // is never paired with the date of a newer answer.
        options.onValidators = [this, position, validators](std::optional<QString> etag, std::optional<QString> modified) {
            DownloadPart::Changes c;
            if (etag)
                c.etag = etag;
            if (modified)
                c.lastModified = modified;
            *validators = {etag, modified};
            working_.parts[position] = working_.parts[position].copyWith(c);
            working_ = working_.copyWith({});
            scheduleWorkingSave();
        };
        std::exception_ptr failure;
        try {
            DownloadFetchResult result = co_await transport_->fetch(token_, part.path, QUrl(part.url, QUrl::StrictMode), options);
            // An offset of 0 means the file was loaded from its start. That is logged as a restart
            // only if a partial file existed and could not be continued; a plain first download
            // leaves no entry.
            if (result.resumeOffset == 0) {
                if (result.restartReason && *result.restartReason != RangeRestartReason::noPartialFile)
                    DownloadLogger::emitEvent(QStringLiteral("range.restart"),
                                              {{QStringLiteral("job"), working_.id},
                                               {QStringLiteral("part"), QString::number(position)},
                                               {QStringLiteral("etag"), result.etag},
                                               {QStringLiteral("reason"), rangeRestartReasonName(*result.restartReason)}});
            } else {
                DownloadLogger::emitEvent(QStringLiteral("range.resume"),
                                          {{QStringLiteral("job"), working_.id},
                                           {QStringLiteral("part"), QString::number(position)},
                                           {QStringLiteral("offset"), QString::number(result.resumeOffset)},
                                           {QStringLiteral("http"), QStringLiteral("206")},
                                           {QStringLiteral("etag"), QStringLiteral("match")}});
            }
            co_return result;
        } catch (...) {
            failure = std::current_exception();
        }
        // As with resources, a cancel ends the tries at once and is passed on as it is, not
        // wrapped in the text below.
        checkCanceled();
        if (download_engine_detail::isCanceledError(failure))
            std::rethrow_exception(failure);
        lastError = download_engine_detail::errorTextOf(failure);
        if (attempt < settings.maxTries)
            co_await waitBeforeTry(attempt);
    }
    throw DownloadError(QStringLiteral("Не удалось скачать ") + DownloadLogger::compactUrl(part.url) +
                        QStringLiteral(": ") + lastError);
}

// --- single files ------------------------------------------------------------------------------

QCoro::Task<DownloadJob> DownloadEngine::downloadSingleFile(DownloadJob job, SourceUrlResolver resolver)
{
    if (!job.outputPath || job.outputPath->isEmpty())
        throw DownloadError(QStringLiteral("У одиночной загрузки не задан outputPath"));
    // The output must sit beside the work folder under the folder's name: a manifest cannot send
    // the finished file (or the deletes before it) anywhere else.
    const auto expected = download_engine_detail::expectedOutputPath(job.folderName);
    if (!expected || download_engine_detail::slashed(*job.outputPath) != *expected)
        throw DownloadError(QStringLiteral("Путь итогового файла не совпадает с папкой загрузки"));
    QStringList mirrors;
    // A resolver may give no list or an empty one; the link stored in the job is then the only
    // mirror.
    if (resolver) {
        const std::optional<QStringList> resolved = co_await resolver();
        checkCanceled();
        if (resolved)
            mirrors = *resolved;
    }
    if (mirrors.isEmpty())
        mirrors = {job.sourceLink};
    mirrors.removeAll(QString());
    if (mirrors.isEmpty())
        throw DownloadError(QStringLiteral("Нет ни одной ссылки для скачивания"));
    // The file grows inside the work folder, and finalize() moves it out, so the output path never
    // shows an unfinished download.
    const QString downloadPath = job.folderName + QStringLiteral("/media/") + DownloadJob::fileNameOf(*job.outputPath);
    QDir().mkpath(job.folderName + QStringLiteral("/media"));

    DownloadJob current = job;
    for (qsizetype i = 0; i < mirrors.size(); ++i) {
        checkCanceled();
        const QString& mirror = mirrors[i];
        // The part left by an earlier run or by the mirror just tried; its address tells whether
        // the partial file can be continued.
        const std::optional<DownloadPart> existing = current.parts.isEmpty() ? std::nullopt
                                                                             : std::optional<DownloadPart>(current.parts.first());
        const bool same = existing && download_engine_detail::isSameResource(existing->url, mirror);
        // Bytes of another address must not be continued with those of this one, or the file would
        // be a mix of both, so the partial file is dropped first.
        if (existing && !same) {
            std::error_code ec;
            std::filesystem::remove(download_engine_detail::fsPath(downloadPath + QStringLiteral(".part")), ec);
            DownloadLogger::emitEvent(QStringLiteral("range.restart"),
                                      {{QStringLiteral("job"), current.id},
                                       {QStringLiteral("part"), QStringLiteral("0")},
                                       {QStringLiteral("etag"), existing->etag},
                                       {QStringLiteral("reason"), QStringLiteral("mirror-changed")}});
        }
        DownloadPart media;
        media.index = 0;
        media.path = downloadPath;
        media.url = mirror;
        media.kind = DownloadPartKind::media;
        media.status = DownloadStatus::queued;
        // The same resource keeps its counters and validators and can go on from its partial file.
        // Another one starts from zero and takes over only the request headers.
        if (same) {
            media.attempts = existing->attempts;
            media.bytesDownloaded = existing->bytesDownloaded;
            media.bytesTotal = existing->bytesTotal;
            media.etag = existing->etag;
            media.lastModified = existing->lastModified;
            media.headers = existing->headers;
        } else if (existing) {
            media.headers = existing->headers;
        }
        // The mirror becomes the job's source link and is saved before the transfer starts, so a
        // later run without a resolver continues with the mirror used last.
        current = current.copyWith({.sourceLink = mirror, .status = DownloadStatus::downloading,
                                    .parts = QList<DownloadPart>{media}, .clearError = true});
        co_await current.save();
        report(current);
        std::exception_ptr failure;
        try {
            DownloadJob done = co_await downloadParts(current);
            co_return done;
        } catch (...) {
            failure = std::current_exception();
        }
        checkCanceled();
        // The error of the last mirror becomes the job's error. With three mirrors, failures at
        // positions 0 and 1 move on, and one at position 2 is thrown.
        if (download_engine_detail::isCanceledError(failure) || i == mirrors.size() - 1)
            std::rethrow_exception(failure);
        // Takes over the state the failed mirror left, so the next round compares its address with
        // the one just tried.
        current = working_;
        DownloadLogger::emitEvent(QStringLiteral("mirror.next"),
                                  {{QStringLiteral("job"), current.id},
                                   {QStringLiteral("from"), DownloadLogger::compactUrl(mirror)},
                                   {QStringLiteral("left"), QString::number(mirrors.size() - 1 - i)}});
    }
    throw DownloadError(QStringLiteral("Нет ни одной ссылки для скачивания"));
}

DownloadJob DownloadEngine::finalize(const DownloadJob& job)
{
    // An HLS job stays where it is: its folder is the result, so it is only checked for being
    // complete.
    if (job.kind == DownloadJobKind::hls) {
        DownloadJob done = job.copyWith({.status = DownloadStatus::completed, .clearError = true});
        if (!done.isPlayableOnDisk())
            throw DownloadError(QStringLiteral("Скачанный плейлист неполон"));
        return done;
    }
    const QString name = DownloadJob::fileNameOf(job.outputPath.value_or(QString()));
    // A single-file job has exactly one part, and its file must exist before anything is moved.
    if (job.parts.size() != 1 || !QFileInfo::exists(job.parts.first().path))
        throw DownloadError(QStringLiteral("Скачанный файл не найден: ") + name);
    QDir().mkpath(QFileInfo(*job.outputPath).absolutePath());
    download_engine_detail::moveFile(job.parts.first().path, *job.outputPath);
    DownloadJob done = job.copyWith({.status = DownloadStatus::completed, .clearError = true});
    // Checked after the move, on the file under its final name. The part's own path no longer
    // exists by then, although the job still names it.
    if (!done.isPlayableOnDisk())
        throw DownloadError(QStringLiteral("Итоговый файл пуст: ") + name);
    return done;
}

void DownloadEngine::discardJobFolderIfFinalized(const DownloadJob& job)
{
    // An HLS job must keep its folder, since the playlist and the segments in it are the finished
    // download.
    if (job.kind != DownloadJobKind::singleFile || job.status != DownloadStatus::completed)
        return;
    std::error_code ec;
    const auto path = download_engine_detail::fsPath(job.folderName);
    const auto status = std::filesystem::symlink_status(path, ec);
    // A link is never followed: remove_all would delete what it points to.
    if (ec || !std::filesystem::is_directory(status) || std::filesystem::is_symlink(status))
        return;
    // A save still pending would write into the folder again after its removal, so it is canceled
    // first.
    SaveDebouncer::cancelFor(job.folderName);
    // An error is ignored here: the finished file is already outside the folder, and what remains
    // only takes up space.
    std::filesystem::remove_all(path, ec);
}
