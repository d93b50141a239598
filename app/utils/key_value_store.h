#pragma once
// The file-backed key-value store under SharedPrefs: one JSON object file, all entries held in
// memory once opened.
//
// Reads are synchronous. A change takes effect in memory at once and is written to disk in the
// background: changes made in one turn of the event loop are coalesced into one write, writes run
// one at a time on a worker thread and always carry the newest state, so they land in order and
// none is lost. The file is replaced atomically (AtomicFile): a crash or a full disk in the middle
// of a write leaves the previous file. A write that fails stays pending and is tried again with the next
// change or flush(). flush() writes synchronously; the owner calls it at exit.
//
// Values are JSON values: booleans, integers (64-bit), doubles, texts and lists of texts. A file
// that is not a JSON object is moved aside (name + ".corrupt") and the store starts empty.
// UI thread only (the worker sees immutable snapshots).
#include <QCoroTask>
#include <QFutureWatcher>
#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

class KeyValueStore : public QObject {
public:
    explicit KeyValueStore(QString filePath, QObject* parent = nullptr);
    // Writes what is still pending. A task waiting for a write that goes on to change the store
    // again (the next of a sequence of writes) gets that change written and its wait ended too,
    // up to kCloseFlushRounds times: no change is lost and no task is left waiting.
    ~KeyValueStore() override;
    static constexpr int kCloseFlushRounds = 8;

    // Reads the file. Gives false only when an existing file could not be read at all (then the
    // store starts empty and never overwrites that file).
    bool open();
    QString filePath() const { return filePath_; }

    // Absent keys give an undefined value.
    QJsonValue value(const QString& key) const { return entries_.value(key); }
    bool contains(const QString& key) const { return entries_.contains(key); }
    QJsonObject entries() const { return entries_; }

    // Change the value now; the task completes when the change is on disk (true) or the write
    // failed (false).
    QCoro::Task<bool> set(const QString& key, const QJsonValue& value);
    QCoro::Task<bool> remove(const QString& key);
    // Completes when every change made so far is on disk.
    QCoro::Task<bool> whenWritten();

    // Writes pending changes now, on the calling thread, after any write in flight. True when the
    // file holds the newest state.
    bool flush();

    // The entries of a store file's bytes; nothing when they are not a JSON object.
    static std::optional<QJsonObject> readEntries(const QByteArray& bytes);

    // Writes `entries` to `filePath` atomically. Used by the worker; public for tests.
    static bool writeFile(const QString& filePath, const QJsonObject& entries);

    struct Waiter;

private:
    void changed();
    void startWrite();
    void writeFinished(quint64 generation, bool ok);
    void settleWaiters(quint64 upTo, bool ok);
    QCoro::Task<bool> waitFor(quint64 generation);

    QString filePath_;
    QJsonObject entries_;
    bool writable_ = true;          // false when the existing file could not be read
    quint64 generation_ = 0;        // bumped by every change
    quint64 writtenGeneration_ = 0; // newest generation on disk
    quint64 inFlightGeneration_ = 0;
    bool writeScheduled_ = false;
    QFutureWatcher<bool>* watcher_ = nullptr;
    std::vector<std::shared_ptr<Waiter>> waiters_;
    class QThreadPool* pool_ = nullptr;
};
