/*
 * Turns a link and a width into a decoded picture by trying the memory cache, then the disk file,
 * then the network. Callers for one link gather as waiters in a single entry of flights_, and the
 * later steps look that entry up again by key because it may be gone by then. decodeAndDeliver
 * hands the bytes to a worker thread; finish, back on the loader's thread, fills the memory cache,
 * removes the entry and runs the callbacks. The worker gets copies of what it needs, so flights_
 * and memory_ stay on one thread and need no lock.
 */
#include "utils/image_loader.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStandardPaths>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>

#include "utils/atomic_file.h"
#include "utils/picture_decoder.h"
#include "utils/my_client.h"

namespace image_loader_detail {

ImageLoader* g_instance = nullptr;

// Deletes the oldest files of `dir` until the folder holds at most `maxBytes`.
void trim(const QString& dir, qint64 maxBytes)
{
    // QDir::Time puts the newest first and Reversed turns that round, so the loop below removes
    // the oldest. With three files of 150 MiB and a limit of 300 MiB, one removal brings the total
    // from 450 to 300 and the loop stops.
    QFileInfoList files = QDir(dir).entryInfoList(QDir::Files | QDir::NoSymLinks, QDir::Time | QDir::Reversed);
    qint64 total = 0;
    for (const QFileInfo& f : files)
        total += f.size();
    for (const QFileInfo& f : files) {
        if (total <= maxBytes)
            break;
        total -= f.size();
        QFile::remove(f.absoluteFilePath());
    }
}

bool retryableStatus(int status)
{
    return status >= 500 || status == 408 || status == 429;
}

} // namespace image_loader_detail

ImageLoader::ImageLoader(QString cacheDir, QObject* parent)
    : QObject(parent)
    , cacheDir_(std::move(cacheDir))
{
    // The cache counts cost in bytes, because finish() inserts each image with its size in bytes
    // as the cost.
    memory_.setMaxCost(kMemoryCacheBytes);
    QDir().mkpath(cacheDir_);
    PictureDecoder::applyLimits();
}

ImageLoader::~ImageLoader()
{
    *alive_ = false;
    for (Flight& f : flights_) {
        if (f.timer)
            f.timer->cancel();
        if (f.reply) {
            // Disconnect before abort(): abort() emits finished(), and onFinished could then
            // change flights_ while this loop walks it.
            f.reply->disconnect(this);
            f.reply->abort();
            f.reply->deleteLater();
        }
    }
    if (image_loader_detail::g_instance == this)
        image_loader_detail::g_instance = nullptr;
}

ImageLoader& ImageLoader::instance()
{
    using namespace image_loader_detail;
    if (!g_instance) {
        const QString base = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
        g_instance = new ImageLoader(QDir(base).filePath(QStringLiteral("images")));
    }
    return *g_instance;
}

void ImageLoader::shutdown()
{
    // The destructor clears g_instance, so a later instance() builds a new loader; without a
    // loader this deletes null, which does nothing.
    delete image_loader_detail::g_instance;
}

QString ImageLoader::memoryKey(const QUrl& url, int decodeWidth)
{
    return url.toString(QUrl::FullyEncoded) + QLatin1Char('@') + QString::number(decodeWidth);
}

QString ImageLoader::cacheFile(const QUrl& url) const
{
    // The hash gives a fixed name of 40 hex digits whatever characters the link holds. The width
    // is not part of it: the file keeps the undecoded bytes, which serve any width.
    const QByteArray hash = QCryptographicHash::hash(url.toString(QUrl::FullyEncoded).toUtf8(), QCryptographicHash::Sha1);
    return QDir(cacheDir_).filePath(QString::fromLatin1(hash.toHex()));
}

void ImageLoader::evict(const QUrl& url)
{
    // For a link ending in "/x" the prefix ends in "/x@": the key "/x@300" leaves "300" and goes,
    // while "/x@b@300" leaves "b@300", which is no number, and stays.
    const QString prefix = url.toString(QUrl::FullyEncoded) + QLatin1Char('@');
    const QList<QString> keys = memory_.keys();
    for (const QString& k : keys) {
        // Only this address's own keys: another address may begin with this one and an '@'.
        bool digits = false;
        if (k.startsWith(prefix))
            k.mid(prefix.size()).toInt(&digits);
        if (digits)
            memory_.remove(k);
    }
    QFile::remove(cacheFile(url));
}

QImage ImageLoader::cached(const QUrl& url, int decodeWidth) const
{
    const QImage* image = memory_.object(memoryKey(url, decodeWidth));
    return image ? *image : QImage();
}

QNetworkAccessManager* ImageLoader::client()
{
    if (!client_)
        client_ = AppHttpOverrides::createHttpClient(this);
    return client_;
}

void ImageLoader::load(const QUrl& url, int decodeWidth, QObject* context, Callback done)
{
    if (!done)
        return;
    // Negative widths become 0, so they share the memory key of the picture's own size.
    decodeWidth = std::max(0, decodeWidth);
    if (!AppHttpOverrides::isNetworkUrl(url)) {
        // Not a picture we may fetch: answer "none" in the next turn, like a failed load.
        QPointer<QObject> ctx(context);
        // A null QPointer alone can't tell "no context given" from "context destroyed", so the
        // first case is remembered here.
        const bool hasContext = context != nullptr;
        Clock::instance().schedule(0, this, [ctx, hasContext, done] {
            if (!hasContext || ctx)
                done(QImage());
        });
        return;
    }
    if (const QImage* hit = memory_.object(memoryKey(url, decodeWidth))) {
        // The callback may load or evict pictures and so delete the cached object; the copy shares
        // its pixels and outlives it.
        const QImage copy = *hit;
        done(copy);
        return;
    }
    const QString key = url.toString(QUrl::FullyEncoded);
    // Must be read before flights_[key], which inserts the entry when it is missing.
    const bool running = flights_.contains(key);
    Flight& flight = flights_[key];
    flight.url = url;
    flight.waiters.push_back(Waiter{decodeWidth, QPointer<QObject>(context), std::move(done)});
    // finish() takes a null context as a destroyed one and skips the callback, so a caller without
    // a context borrows the loader's own.
    if (!context)
        flight.waiters.back().context = this;
    if (!running)
        startFromDisk(key);
}

void ImageLoader::startFromDisk(const QString& key)
{
    const QString path = cacheFile(flights_[key].url);
    if (!QFileInfo::exists(path)) {
        startAttempt(key);
        return;
    }
    QFile file(path);
    // An unreadable or oversized file is dropped and the picture is fetched as if it had never
    // been stored.
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxBodyBytes) {
        file.close();
        QFile::remove(path);
        startAttempt(key);
        return;
    }
    decodeAndDeliver(key, file.readAll(), true);
}

void ImageLoader::startAttempt(const QString& key)
{
    auto it = flights_.find(key);
    if (it == flights_.end())
        return;
    Flight& flight = *it;
    // These flags describe one attempt and start afresh with each; `attempt` is kept, as it counts
    // across the whole flight.
    flight.headSeen = false;
    flight.timedOut = false;
    flight.tooBig = false;
    ++attempts_;
    QNetworkRequest request(flight.url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply* reply = client()->get(request);
    flight.reply = reply;
    connect(reply, &QNetworkReply::metaDataChanged, this, [this, key, reply] {
        auto f = flights_.find(key);
        // A signal from a reply that the flight no longer holds must not touch the present
        // attempt.
        if (f == flights_.end() || f->reply != reply)
            return;
        f->headSeen = true;
        // The timeout covers only the wait for the head; a slow body may take longer.
        if (f->timer)
            f->timer->cancel();
    });
    connect(reply, &QNetworkReply::downloadProgress, this, [this, key, reply](qint64 received, qint64 total) {
        // `total` is -1 while the length is unknown, which passes the test, so `received` then
        // decides alone. A declared length above the limit stops the transfer early.
        if (received <= kMaxBodyBytes && total <= kMaxBodyBytes)
            return;
        auto f = flights_.find(key);
        if (f != flights_.end() && f->reply == reply) {
            // Set before abort(), because abort() emits finished() and onFinished reads the flag
            // to tell this case from a failed transfer.
            f->tooBig = true;
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::finished, this, [this, key, reply] { onFinished(key, reply); });
    flight.timer = Clock::instance().schedule(kAttemptTimeoutMs, this, [this, key, reply] {
        auto f = flights_.find(key);
        if (f == flights_.end() || f->reply != reply || f->headSeen)
            return;
        f->timedOut = true;
        reply->abort();
    });
}

void ImageLoader::onFinished(const QString& key, QNetworkReply* reply)
{
    reply->deleteLater();
    auto it = flights_.find(key);
    if (it == flights_.end() || it->reply != reply)
        return;
    Flight& flight = *it;
    if (flight.timer)
        flight.timer->cancel();
    flight.reply = nullptr;
    // Checked before the status: a reply cut off for its size may already carry a 200, and another
    // attempt would meet the same size.
    if (flight.tooBig) {
        finish(key, {});
        return;
    }
    const QVariant statusAttr = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!statusAttr.isValid() || flight.timedOut) {
        retryOrFail(key); // transport failure or no head in time
        return;
    }
    const int status = statusAttr.toInt();
    if (status == 200) {
        QByteArray body = reply->readAll();
        if (body.size() > kMaxBodyBytes) {
            finish(key, {});
            return;
        }
        decodeAndDeliver(key, std::move(body), false);
        return;
    }
    if (image_loader_detail::retryableStatus(status)) {
        retryOrFail(key);
        return;
    }
    finish(key, {});
}

int ImageLoader::failedAttempts(const QUrl& url) const
{
    const auto it = flights_.constFind(url.toString(QUrl::FullyEncoded));
    return it == flights_.cend() ? 0 : it->attempt;
}

void ImageLoader::retryOrFail(const QString& key)
{
    auto it = flights_.find(key);
    if (it == flights_.end())
        return;
    // `attempt` is 0 during the first request and goes up with each retry: failures at 0, 1 and 2
    // schedule another, and the one at 3 ends the flight after four requests. If no head ever
    // comes, that takes 4 * 2500 + 3 * 500 = 11500 ms.
    if (it->attempt >= kMaxRetries) {
        finish(key, {});
        return;
    }
    ++it->attempt;
    // The flight stays in flights_ during the delay, so a load() for the same link joins it
    // instead of sending its own request.
    it->timer = Clock::instance().schedule(kRetryDelayMs, this, [this, key] { startAttempt(key); });
}

void ImageLoader::decodeAndDeliver(const QString& key, QByteArray bytes, bool fromDisk)
{
    auto it = flights_.find(key);
    if (it == flights_.end())
        return;
    // Each width is decoded once: waiters for 300, 300 and 780 give the list 300, 780. The flight
    // stays in place meanwhile, so more callers can still join.
    QList<int> widths;
    for (const Waiter& w : it->waiters)
        if (!widths.contains(w.decodeWidth))
            widths.append(w.decodeWidth);
    const QString path = cacheFile(it->url);
    const QString dir = cacheDir_;
    // Only fetched pictures count, as those from disk write nothing; the 64th one trims and starts
    // the count again.
    const bool trimNow = !fromDisk && ++writesSinceTrim_ >= kWritesBetweenTrims;
    if (trimNow)
        writesSinceTrim_ = 0;
    struct Result {
        QHash<int, QImage> images;
    };
    auto* watcher = new QFutureWatcher<Result>(this);
    std::weak_ptr<bool> alive = alive_;
    connect(watcher, &QFutureWatcher<Result>::finished, this, [this, watcher, key, fromDisk, path, alive, bytes, widths] {
        watcher->deleteLater();
        if (alive.expired())
            return;
        const Result result = watcher->result();
        if (fromDisk && result.images.isEmpty()) {
            // A cached file that no longer decodes: drop it and fetch the picture again.
            QFile::remove(path);
            if (flights_.contains(key))
                startAttempt(key);
            return;
        }
        finish(key, result.images, widths, bytes);
    });
    // The future is set after connecting, so a quick decode can't finish unnoticed. The job
    // captures values and not `this`, as it may still run when the loader is gone.
    watcher->setFuture(QtConcurrent::run([bytes, widths, fromDisk, path, dir, trimNow] {
        Result r;
        r.images = PictureDecoder::decode(bytes, widths);
        // Only bytes that decoded are stored, so an error page sent with status 200 doesn't enter
        // the disk cache.
        if (!fromDisk && !r.images.isEmpty()) {
            // A picture that cannot be stored (a full disk) is fetched again next time.
            AtomicFile::write(path, bytes);
            if (trimNow)
                image_loader_detail::trim(dir, kDiskCacheMaxBytes);
        }
        return r;
    }));
}

void ImageLoader::finish(const QString& key, const QHash<int, QImage>& images, const QList<int>& decodedWidths,
                         const QByteArray& bytes)
{
    auto it = flights_.find(key);
    if (it == flights_.end())
        return;
    const QUrl url = it->url;
    std::vector<Waiter> waiters = std::move(it->waiters);
    // The entry goes before any callback runs: a callback may call load() for the same link, which
    // must then find a memory hit or start a new flight, not join one that has been answered.
    flights_.erase(it);
    for (auto i = images.cbegin(); i != images.cend(); ++i) {
        // QCache discards an object that costs more than the whole cache, so the cost is capped:
        // 6000 x 5000 pixels at 4 bytes make 120000000, above the limit of 100663296.
        const int cost = std::max<qsizetype>(1, i.value().sizeInBytes());
        memory_.insert(memoryKey(url, i.key()), new QImage(i.value()), int(std::min<qsizetype>(cost, kMemoryCacheBytes)));
    }
    // A caller that joined while the picture was being decoded asked for a width that decode did not
    // make: the same bytes are decoded again for it (a width the decode was asked for and could
    // not make stays "no picture").
    std::vector<Waiter> now;
    std::vector<Waiter> late;
    for (Waiter& w : waiters) {
        const bool joinedDuringDecode = !images.isEmpty() && !bytes.isEmpty() && !decodedWidths.contains(w.decodeWidth);
        (joinedDuringDecode ? late : now).push_back(std::move(w));
    }
    if (!late.empty()) {
        Flight& again = flights_[key];
        again.url = url;
        again.waiters = std::move(late);
        // Passing true keeps the same bytes from being written again. If 300 was decoded and a
        // caller for 780 joined meanwhile, the new flight holds only the 780 waiter and 300 is
        // answered below.
        decodeAndDeliver(key, bytes, true);
    }
    for (Waiter& w : now) {
        if (!w.context)
            continue;
        // A width missing from `images` gives a null image, which is also how a failed load, with
        // its empty hash, answers everyone.
        const QImage image = images.value(w.decodeWidth);
        w.done(image);
    }
}
