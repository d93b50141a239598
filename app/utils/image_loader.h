#pragma once
// The picture loader of the application: posters, backdrops and avatars come through here.
//
// A picture is asked for by link and decode width (ImageExtension::cacheSize of the displayed
// width; 0 keeps the picture's own size). The answer is a decoded QImage, or a null image when the
// picture cannot be had. Contract:
//   - only http/https links are requested (through AppHttpOverrides::createHttpClient); any other
//     link is "no picture" at once: nothing is requested or read;
//   - answers are kept in a disk cache under the cache location whatever the server's headers say
//     (file name: SHA-1 of the link; written atomically; a cache above kDiskCacheMaxBytes drops its
//     oldest files); an entry that does not decode is deleted and fetched again;
//   - one attempt plus at most kMaxRetries retries, kRetryDelayMs apart on the injectable Clock,
//     after a transport failure, no response head within kAttemptTimeoutMs, 5xx, 408 or 429; every
//     other status fails at once;
//   - one request per link in flight, whatever the number of callers;
//   - bodies above kMaxBodyBytes are cut off and fail; decoding runs on a worker thread with an
//     allocation limit, and decoded pictures go into a memory cache bounded by kMemoryCacheBytes.
// Callbacks run on the UI thread, at most once each, and never after their context is destroyed.
// A memory-cache hit answers synchronously, inside load(). Nothing here throws.
#include <QByteArray>
#include <QCache>
#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <functional>
#include <vector>

#include "utils/clock.h"

class QNetworkAccessManager;
class QNetworkReply;

class ImageLoader : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxRetries = 3;
    static constexpr qint64 kAttemptTimeoutMs = 2500;
    static constexpr qint64 kRetryDelayMs = 500;
    static constexpr qint64 kMaxBodyBytes = 15 * 1024 * 1024;
    static constexpr qint64 kDiskCacheMaxBytes = 300LL * 1024 * 1024;
    static constexpr int kMemoryCacheBytes = 96 * 1024 * 1024;
    // Disk writes between two checks of the disk cache's size.
    static constexpr int kWritesBetweenTrims = 64;

    using Callback = std::function<void(const QImage& image)>;

    // `cacheDir` holds the disk cache (created when missing).
    explicit ImageLoader(QString cacheDir, QObject* parent = nullptr);
    ~ImageLoader() override;

    // The loader of the run, with its disk cache in "<cache location>/images". Created on first use,
    // deleted by shutdown().
    static ImageLoader& instance();
    static void shutdown();

    // Asks for `url` decoded at `decodeWidth` pixels wide; `done` runs once with the picture or a
    // null image, unless `context` is gone by then.
    void load(const QUrl& url, int decodeWidth, QObject* context, Callback done);
    // The decoded picture when it is in the memory cache.
    QImage cached(const QUrl& url, int decodeWidth) const;

    // How many failed attempts of `url` wait for their retry (0 when none is in flight).
    int failedAttempts(const QUrl& url) const;

    QString cacheDir() const { return cacheDir_; }
    // The disk file of a link (it may not exist).
    QString cacheFile(const QUrl& url) const;
    // Forgets every copy of `url`: its decoded pictures at every width and its disk file, so the next
    // load fetches it again (a picture replaced on the server under the same address). A load in
    // flight for it still answers its callers.
    void evict(const QUrl& url);
    // Forgets the memory cache (tests: the next load is served from disk).
    void clearMemoryCache() { memory_.clear(); }
    // Network attempts started so far (tests and the benchmark).
    int networkAttempts() const { return attempts_; }

private:
    struct Waiter {
        int decodeWidth = 0;
        QPointer<QObject> context;
        Callback done;
    };
    struct Flight {
        QUrl url;
        std::vector<Waiter> waiters;
        int attempt = 0;
        QPointer<QNetworkReply> reply;
        ClockTimerHandle timer;
        bool headSeen = false;
        bool timedOut = false;
        bool tooBig = false;
    };

    void startFromDisk(const QString& key);
    void startAttempt(const QString& key);
    void onFinished(const QString& key, QNetworkReply* reply);
    void retryOrFail(const QString& key);
    void decodeAndDeliver(const QString& key, QByteArray bytes, bool fromDisk);
    // Answers the flight's callers. `decodedWidths` are the widths `images` was decoded for, from
    // `bytes`: a caller that asked for another width has the bytes decoded again for it.
    void finish(const QString& key, const QHash<int, QImage>& images, const QList<int>& decodedWidths = {},
                const QByteArray& bytes = {});
    QNetworkAccessManager* client();
    static QString memoryKey(const QUrl& url, int decodeWidth);

    QString cacheDir_;
    QPointer<QNetworkAccessManager> client_;
    QHash<QString, Flight> flights_;
    QCache<QString, QImage> memory_;
    int attempts_ = 0;
    int writesSinceTrim_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
