/*
 * Delays job manifest writes and puts them in line folder by folder. Scheduling keeps one entry
 * per folder in a process-wide map; its timer or an asynchronous flush then leads to a write under
 * the folder's lock. The lock is a chain of completers in which each caller waits for the one
 * before it, and the map of tails holds the last of each chain. The synchronous flush writes
 * directly, outside that chain.
 */
#include "downloads/models/save_debouncer.h"

#include <QDir>
#include <QHash>
#include <QList>
#include <algorithm>
#include <exception>
#include <filesystem>
#include <memory>
#include <system_error>

#include "downloads/models/download_error.h"
#include "downloads/models/download_job.h"
#include "downloads/models/download_settings.h"
#include "utils/async.h"
#include "utils/atomic_file.h"
#include "utils/clock.h"

namespace save_debouncer_detail {

// One folder's pending save. It is shared, so a write that waits for the lock sees a job or a
// cancel mark set in the meantime.
struct Entry {
    DownloadJob job;
    ClockTimerHandle timer;
    bool cancelled = false;
    // The pending map is a hash without order, so this number is what lets a flush write in
    // creation order.
    quint64 order = 0;
    QString folder;
    // Set for a live entry: the job is read from here when it is written.
    const void* owner = nullptr;
    std::function<DownloadJob()> current;

    // Refreshes the held copy from the live source, if there is one, and returns that copy. The
    // reference stays valid only as long as the entry.
    const DownloadJob& latest()
    {
        if (current)
            job = current();
        return job;
    }
};

struct State {
    QHash<QString, std::shared_ptr<Entry>> pending;
    // The completer of the last caller in line for each folder; a folder without one is unlocked.
    QHash<QString, std::shared_ptr<Completer<void>>> tails;
    quint64 nextOrder = 0;
};

// Never destroyed: nothing of it may run after the application is gone (the quit flushes it).
State& state()
{
    static State* s = new State;
    return *s;
}

QCoro::Task<void> writeUnderLock(std::shared_ptr<Entry> entry)
{
    // The mark and the job are read inside the lock, after the wait, so a cancel or a newer job
    // that came during the wait still counts.
    std::function<QCoro::Task<void>()> write = [entry]() -> QCoro::Task<void> {
        if (!entry->cancelled)
            SaveDebouncer::writeManifestNow(entry->latest());
        co_return;
    };
    co_await SaveDebouncer::withLock(entry->folder, std::move(write));
}

QCoro::Task<void> fire(QString folder, std::shared_ptr<Entry> entry)
{
    // The timer has done its work. From here a cancel can reach this write only through the
    // `cancelled` mark.
    entry->timer.reset();
    try {
        co_await writeUnderLock(entry);
    } catch (...) {
        // Dropped; the next save or schedule of the folder tries again.
    }
    auto& pending = state().pending;
    // A cancel followed by a new schedule may have put another entry under this folder during the
    // wait; that one has its own timer and must stay.
    if (pending.value(folder) == entry)
        pending.remove(folder);
}

} // namespace save_debouncer_detail

void SaveDebouncer::writeManifestNow(const DownloadJob& job)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path folder(job.folderName.toStdU16String());
    const fs::file_status folderStatus = fs::symlink_status(folder, ec);
    // The atomic write replaces a link's target: a job folder that is a link is refused, a manifest
    // that is one is unlinked first (its target stays as it was).
    if (fs::is_symlink(folderStatus))
        throw DownloadError(QStringLiteral("Job folder is a link: ") + job.folderName);
    // A finished single file has left its work folder, and the engine has removed it: a later save
    // of that job (a record update) must not bring the folder back.
    if (!fs::exists(folderStatus) && job.kind == DownloadJobKind::singleFile && job.status == DownloadStatus::completed)
        return;
    if (!QDir().mkpath(job.folderName))
        throw DownloadError(QStringLiteral("Cannot create folder ") + job.folderName);
    const QString path = job.folderName + QLatin1Char('/') + QLatin1String(DownloadJob::kManifestFileName);
    const fs::path manifest(path.toStdU16String());
    if (fs::is_symlink(fs::symlink_status(manifest, ec)))
        fs::remove(manifest, ec);
    QString error;
    if (!AtomicFile::write(path, job.encode(), &error))
        throw DownloadError(error);
}

namespace save_debouncer_detail {
// Returns the folder's pending entry, or creates one and starts its timer. A reused entry keeps
// its running timer, so a steady stream of saves cannot put the write off for ever.
std::shared_ptr<Entry> entryFor(const QString& folder)
{
    auto& pending = state().pending;
    if (auto existing = pending.value(folder))
        return existing;
    auto entry = std::make_shared<Entry>();
    entry->order = state().nextOrder++;
    entry->folder = folder;
    // The callback holds the entry weakly, so it does not keep a cancelled or flushed entry alive
    // and does nothing once that entry is gone.
    std::weak_ptr<Entry> weak = entry;
    entry->timer = Clock::instance().schedule(DownloadSettings::instance().saveDebounceMs, nullptr, [folder, weak] {
        if (auto e = weak.lock())
            spawn(fire(folder, e));
    });
    pending.insert(folder, entry);
    return entry;
}
} // namespace save_debouncer_detail

void SaveDebouncer::schedule(const DownloadJob& job)
{
    auto entry = save_debouncer_detail::entryFor(job.folderName);
    entry->job = job;
    // Without clearing the live source, latest() would overwrite the job just stored.
    entry->owner = nullptr;
    entry->current = {};
}

void SaveDebouncer::scheduleLive(const QString& folder, const void* owner, std::function<DownloadJob()> current)
{
    auto entry = save_debouncer_detail::entryFor(folder);
    entry->owner = owner;
    entry->current = std::move(current);
}

void SaveDebouncer::pin(const void* owner)
{
    for (const auto& entry : std::as_const(save_debouncer_detail::state().pending)) {
        if (entry->owner == owner && entry->current) {
            // Called for its effect: it stores the current job in the entry, so it must run before
            // `current` is cleared.
            entry->latest();
            entry->current = {};
            entry->owner = nullptr;
        }
    }
}

void SaveDebouncer::cancelFor(const QString& folder)
{
    auto entry = save_debouncer_detail::state().pending.take(folder);
    if (!entry)
        return;
    if (entry->timer)
        entry->timer->cancel();
    entry->cancelled = true;
}

namespace save_debouncer_detail {
QList<std::shared_ptr<Entry>> takeAll()
{
    auto& pending = state().pending;
    QList<std::shared_ptr<Entry>> entries = pending.values();
    // The map is emptied before anything is written, so a save scheduled during the flush gets a
    // new entry and timer and is not part of this flush.
    pending.clear();
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a->order < b->order; });
    for (const auto& e : entries) {
        if (e->timer)
            e->timer->cancel();
    }
    return entries;
}
} // namespace save_debouncer_detail

QCoro::Task<void> SaveDebouncer::flushAll()
{
    using namespace save_debouncer_detail;
    const auto entries = takeAll();
    for (const auto& e : entries) {
        if (e->cancelled)
            continue;
        try {
            co_await writeUnderLock(e);
        } catch (...) {
        }
    }
}

void SaveDebouncer::flushAllSync()
{
    using namespace save_debouncer_detail;
    const auto entries = takeAll();
    for (const auto& e : entries) {
        if (e->cancelled)
            continue;
        try {
            // The folder lock is not taken here, since waiting for an earlier holder would need
            // the event loop.
            writeManifestNow(e->latest());
        } catch (...) {
        }
    }
}

// Runs the action after the folder's earlier ones. The lock is not reentrant: an action that
// awaits withLock for its own folder waits for itself and never ends.
QCoro::Task<void> SaveDebouncer::withLock(QString folder, std::function<QCoro::Task<void>()> action)
{
    using namespace save_debouncer_detail;
    auto& tails = state().tails;
    std::shared_ptr<Completer<void>> predecessor = tails.value(folder);
    auto mine = std::make_shared<Completer<void>>();
    // The predecessor is read and the own completer put in place without a suspension between
    // them, so callers line up in the order of their calls.
    tails.insert(folder, mine);
    if (predecessor)
        co_await predecessor->future();
    std::exception_ptr failure;
    try {
        co_await action();
    } catch (...) {
        // The failure is kept until the completer below is done; rethrowing at once would leave
        // the next callers waiting for ever.
        failure = std::current_exception();
    }
    mine->complete();
    // If another caller has joined meanwhile, the tail is that caller's and must stay, or a third
    // one would start without waiting.
    if (state().tails.value(folder) == mine)
        state().tails.remove(folder);
    if (failure)
        std::rethrow_exception(failure);
}

int SaveDebouncer::pendingCount()
{
    return int(save_debouncer_detail::state().pending.size());
}
