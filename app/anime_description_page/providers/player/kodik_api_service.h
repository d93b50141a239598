#pragma once
// The Kodik video-link client: turns the Kodik link of an episode into direct stream links, one
// per quality, with the episode's skip segments.
//
// Each request is signed (HMAC-SHA256 over link, client address and an 8-hour deadline) and goes
// only to "https://<host>/api/video-links". Good answers are kept for eight hours in memory and in
// the secure store under "kodik_video_cache", keyed by link + "|" + client address; overlapping
// calls for one key share one request. One instance lives for the whole run (service locator).
//
// Outcomes of getEpisodeData:
//  - the links of a 200 answer (from the network or the cache), `success` true;
//  - the failure result (no links, `success` false) when the build names no host, token or key
//    (then nothing is looked up, requested or cached), after two failed attempts, or for any status
//    but 200 (429 and 5xx are tried a second time, others end at once). An answer over
//    kMaxAnswerBytes is a failed attempt, cut off as it arrives;
//  - a KodikResponseError, raised to every waiting caller, when a 200 answer is not the expected
//    JSON; nothing is cached then.
// Store failures never stop a request. No log line or error text carries the request URL, its
// query, the token, the key, the signature or a body: at most the host.
#include <QByteArray>
#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QUrl>
#include <memory>
#include <optional>
#include <stdexcept>

#include "anime_description_page/models/kodik_video_link.h"
#include "utils/async.h"
#include "utils/my_client.h"

// A 200 answer of the link API that is not the expected JSON.
class KodikResponseError : public std::runtime_error {
public:
    explicit KodikResponseError(const QString& reason);
};

class KodikApiService {
public:
    static constexpr const char* kCacheStoreKey = "kodik_video_cache";
    static constexpr const char* kApiPath = "/api/video-links";
    static constexpr qint64 kCacheLifetimeSecs = 8 * 60 * 60;
    static constexpr int kMaxAttempts = 2;
    static constexpr qint64 kAttemptTimeoutMs = 20'000;
    static constexpr qint64 kRetryPauseMs = 600;
    static constexpr qint64 kIpLookupTimeoutMs = 4'000;
    static constexpr qsizetype kMaxAnswerBytes = 2 * 1024 * 1024;
    static constexpr qsizetype kMaxIpLookupBytes = 256;

    // Host, token, signing key and public-address lookup come from BuildSettings::instance().
    KodikApiService();
    KodikApiService(const KodikApiService&) = delete;
    KodikApiService& operator=(const KodikApiService&) = delete;

    // True when the build names a Kodik host, token and signing key.
    bool isConfigured() const { return !host_.isEmpty() && !token_.isEmpty() && !signingKey_.isEmpty(); }

    // The stream links of the episode at `link` (a Kodik link such as "//cdn…/seria/…/720p").
    // `serverAddress`: the client's public address as the backend reported it (an empty text
    // counts as given); without it the public-address lookup's answer is used, else "". The lookup
    // runs on every configured call and counts as absent after 4 s, when its answer is not an IP
    // address, or when it passes kMaxIpLookupBytes (cut off as it arrives).
    QCoro::Task<KodikEpisodeDataResponse> getEpisodeData(QString link, std::optional<QString> serverAddress);

    // --- wire helpers (pure) ---
    // `d`: the deadline's UTC fields as "yyyyMMddHH".
    static QString deadlineText(const QDateTime& deadline);
    // 64 lowercase hex digits: HMAC-SHA256 of link + ":" + address + ":" + d, keyed with the UTF-8
    // bytes of the key text itself.
    static QString signature(const QString& link, const QString& address, const QString& d, const QString& signingKey);
    static QString cacheKey(const QString& link, const QString& address) { return link + QLatin1Char('|') + address; }
    // "https://<host>/api/video-links?link=…&p=…&ip=…&d=…&s=…&skip_segments=true&auto_proxy=true".
    static QUrl requestUrl(const QString& host, const QString& link, const QString& token, const QString& address,
                           const QString& d, const QString& s);

    // Reads an answer body: the links in the answer's order ("Src" before "src", "//" links made
    // https) and the segments. Nothing (and `error` set) when the body is not the expected JSON.
    // Never throws.
    static std::optional<KodikEpisodeDataResponse> readResponse(const QByteArray& body, QString* error = nullptr);
    // Reads the stored cache text into `into`, skipping entries expired at `now`. False at the
    // first fault (not JSON, wrong types, a date that does not parse); entries read before it stay.
    struct CacheEntry {
        QString value;      // the raw answer body
        QDateTime expiresAt; // UTC
    };
    static bool readStoredCache(const QString& text, const QDateTime& now, QHash<QString, CacheEntry>& into);

private:
    QCoro::Task<void> _loadCache();
    QCoro::Task<void> _saveCache();
    QCoro::Task<void> _evictAndSave(QString key);
    // readResponse, raising KodikResponseError.
    static KodikEpisodeDataResponse _parseResponse(const QByteArray& body);
    // Up to two attempts; the answer, or nothing after two failed attempts.
    static QCoro::Task<std::optional<HttpResponse>> _getKodikResponse(QUrl url);
    static QCoro::Task<std::optional<QString>> lookupPublicAddress(QString lookupUrl);
    QCoro::Task<KodikEpisodeDataResponse> signedRequest(QString link, QString address, QString key, QDateTime now);

    QString host_;
    QString token_;
    QString signingKey_;
    QString ipLookupUrl_;
    QHash<QString, CacheEntry> cache_;
    QHash<QString, std::shared_ptr<SingleFlight<KodikEpisodeDataResponse>>> inFlight_;
    bool cacheLoaded_ = false;
    AliveFlag alive_;
};
