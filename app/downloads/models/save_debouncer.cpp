#include "downloads/models/save_debouncer.h"

#include <QDir>
#include <QHash>
#include <QList>
#include <QSaveFile>
#include <algorithm>
#include <exception>
#include <memory>

#include "downloads/models/download_error.h"
#include "downloads/models/download_job.h"
#include "downloads/models/download_settings.h"
#include "utils/async.h"
#include "utils/clock.h"

namespace save_debouncer_detail {

struct Entry {
    DownloadJob job;
    ClockTimerHandle timer;
    bool cancelled = false;
    quint64 order = 0;
};

struct State {
    QHash<QString, std::shared_ptr<Entry>> pending;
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
    std::function<QCoro::Task<void>()> write = [entry]() -> QCoro::Task<void> {
        if (!entry->cancelled)
            SaveDebouncer::writeManifestNow(entry->job);
        co_return;
    };
    co_await SaveDebouncer::withLock(entry->job.folderName, std::move(write));
}

QCoro::Task<void> fire(QString folder, std::shared_ptr<Entry> entry)
{
    entry->timer.reset();
    try {
        co_await writeUnderLock(entry);
    } catch (...) {
        // Dropped; the next save or schedule of the folder tries again.
    }
    auto& pending = state().pending;
    if (pending.value(folder) == entry)
        pending.remove(folder);
}

} // namespace save_debouncer_detail

void SaveDebouncer::writeManifestNow(const DownloadJob& job)
{
    if (!QDir().mkpath(job.folderName))
        throw DownloadError(QStringLiteral("Cannot create folder ") + job.folderName);
    QSaveFile file(job.folderName + QLatin1Char('/') + QLatin1String(DownloadJob::kManifestFileName));
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly))
        throw DownloadError(file.errorString());
    const QByteArray bytes = job.encode();
    if (file.write(bytes) != bytes.size()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        throw DownloadError(reason);
    }
    if (!file.commit())
        throw DownloadError(file.errorString());
}

void SaveDebouncer::schedule(const DownloadJob& job)
{
    using namespace save_debouncer_detail;
    auto& pending = state().pending;
    if (auto existing = pending.value(job.folderName)) {
        existing->job = job;
        return;
    }
    auto entry = std::make_shared<Entry>(Entry{job, {}, false, state().nextOrder++});
    const QString folder = job.folderName;
    std::weak_ptr<Entry> weak = entry;
    entry->timer = Clock::instance().schedule(DownloadSettings::instance().saveDebounceMs, nullptr, [folder, weak] {
        if (auto e = weak.lock())
            spawn(fire(folder, e));
    });
    pending.insert(folder, entry);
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
            writeManifestNow(e->job);
        } catch (...) {
        }
    }
}

QCoro::Task<void> SaveDebouncer::withLock(QString folder, std::function<QCoro::Task<void>()> action)
{
    using namespace save_debouncer_detail;
    auto& tails = state().tails;
    std::shared_ptr<Completer<void>> predecessor = tails.value(folder);
    auto mine = std::make_shared<Completer<void>>();
    tails.insert(folder, mine);
    if (predecessor)
        co_await predecessor->future();
    std::exception_ptr failure;
    try {
        co_await action();
    } catch (...) {
        failure = std::current_exception();
    }
    mine->complete();
    if (state().tails.value(folder) == mine)
        state().tails.remove(folder);
    if (failure)
        std::rethrow_exception(failure);
}

int SaveDebouncer::pendingCount()
{
    return int(save_debouncer_detail::state().pending.size());
}
