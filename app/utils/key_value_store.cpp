#include "utils/key_value_store.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent>

#include "utils/async.h"
#include "utils/atomic_file.h"

// A task waiting until its change is on disk: completed with the result of the write that
// carried it.
struct KeyValueStore::Waiter {
    quint64 generation = 0;
    Completer<bool> written;
};

namespace key_value_store_detail {
QCoro::Task<bool> readyResult(bool value)
{
    co_return value;
}
} // namespace key_value_store_detail

KeyValueStore::KeyValueStore(QString filePath, QObject* parent)
    : QObject(parent), filePath_(std::move(filePath))
{
    // Own single worker: writes of this store never wait behind other background work.
    pool_ = new QThreadPool(this);
    pool_->setMaxThreadCount(1);
    watcher_ = new QFutureWatcher<bool>(this);
    connect(watcher_, &QFutureWatcher<bool>::finished, this,
            [this] { writeFinished(inFlightGeneration_, watcher_->future().result()); });
}

KeyValueStore::~KeyValueStore()
{
    // The waiters a flush settles resume at once and may change the store again.
    for (int round = 0; round < kCloseFlushRounds; ++round) {
        flush();
        if (waiters_.empty())
            break;
    }
}

bool KeyValueStore::open()
{
    QFile file(filePath_);
    if (!file.exists())
        return true;
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning("KeyValueStore: cannot read the store file; changes stay in memory");
        writable_ = false;
        return false;
    }
    const QByteArray bytes = file.readAll();
    file.close();
    std::optional<QJsonObject> entries = readEntries(bytes);
    if (!entries) {
        // Keep the unreadable file for inspection instead of overwriting it.
        const QString aside = filePath_ + QStringLiteral(".corrupt");
        QFile::remove(aside);
        if (!QFile::rename(filePath_, aside)) {
            qWarning("KeyValueStore: the store file is not valid JSON and cannot be moved aside");
            writable_ = false;
            return false;
        }
        qWarning("KeyValueStore: the store file is not valid JSON; kept as %s, starting empty",
                 qPrintable(QFileInfo(aside).fileName()));
        return true;
    }
    entries_ = std::move(*entries);
    return true;
}

bool KeyValueStore::writeFile(const QString& filePath, const QJsonObject& entries)
{
    QDir().mkpath(QFileInfo(filePath).absolutePath());
    return AtomicFile::write(filePath, QJsonDocument(entries).toJson(QJsonDocument::Indented));
}

QCoro::Task<bool> KeyValueStore::set(const QString& key, const QJsonValue& value)
{
    entries_.insert(key, value);
    changed();
    return waitFor(generation_);
}

QCoro::Task<bool> KeyValueStore::remove(const QString& key)
{
    if (!entries_.contains(key))
        return whenWritten();
    entries_.remove(key);
    changed();
    return waitFor(generation_);
}

QCoro::Task<bool> KeyValueStore::whenWritten()
{
    return waitFor(generation_);
}

void KeyValueStore::changed()
{
    ++generation_;
    if (writeScheduled_ || !writable_)
        return;
    writeScheduled_ = true;
    // Coalesce the changes of this turn of the event loop into one write.
    QTimer::singleShot(0, this, [this] {
        writeScheduled_ = false;
        if (!watcher_->isRunning())
            startWrite();
    });
}

void KeyValueStore::startWrite()
{
    if (generation_ == writtenGeneration_ || !writable_)
        return;
    inFlightGeneration_ = generation_;
    const QJsonObject snapshot = entries_;
    const QString path = filePath_;
    watcher_->setFuture(QtConcurrent::run(pool_, [path, snapshot] { return writeFile(path, snapshot); }));
}

void KeyValueStore::writeFinished(quint64 generation, bool ok)
{
    if (ok) {
        writtenGeneration_ = std::max(writtenGeneration_, generation);
    } else {
        qWarning("KeyValueStore: writing the store file failed; will retry");
    }
    settleWaiters(generation, ok);
    // Changes made while this write ran go out now (a failed write is retried with them).
    if (generation_ > generation && !writeScheduled_)
        startWrite();
}

void KeyValueStore::settleWaiters(quint64 upTo, bool ok)
{
    std::vector<std::shared_ptr<Waiter>> due;
    for (auto it = waiters_.begin(); it != waiters_.end();) {
        if ((*it)->generation <= upTo) {
            due.push_back(*it);
            it = waiters_.erase(it);
        } else {
            ++it;
        }
    }
    for (auto& w : due)
        w->written.complete(ok);
}

QCoro::Task<bool> KeyValueStore::waitFor(quint64 generation)
{
    if (!writable_)
        return key_value_store_detail::readyResult(false);
    if (writtenGeneration_ >= generation)
        return key_value_store_detail::readyResult(true);
    // A change left over from a failed write with nothing new since: try again now.
    if (!writeScheduled_ && !watcher_->isRunning())
        startWrite();
    auto waiter = std::make_shared<Waiter>();
    waiter->generation = generation;
    waiters_.push_back(waiter);
    return waiter->written.future();
}

bool KeyValueStore::flush()
{
    if (watcher_->isRunning()) {
        watcher_->waitForFinished();
        // The finished signal is queued; account for the write here so it is not lost.
        const bool ok = watcher_->future().result();
        if (ok)
            writtenGeneration_ = std::max(writtenGeneration_, inFlightGeneration_);
    }
    if (!writable_)
        return false;
    if (generation_ == writtenGeneration_) {
        settleWaiters(writtenGeneration_, true);
        return true;
    }
    const quint64 generation = generation_;
    const bool ok = writeFile(filePath_, entries_);
    if (ok)
        writtenGeneration_ = generation;
    settleWaiters(generation, ok);
    return ok;
}
