#pragma once
// The only HTTP code of the download engine: fetches one file into a target path, resuming an
// earlier partial transfer (<target>.part) with a byte range when the server proves the stored
// prefix still valid (If-Range with the stored entity tag or last-modified value) and starting from
// zero otherwise, and fetches playlists as text.
//
// Every request: only http and https (a source, a redirect target, a variant, a segment, a key or
// map URI of any other scheme is refused without I/O); redirects followed here (at most 5; an
// https→http redirect or a redirect with several Location values fails as an HTTP error of its
// status); "accept-encoding: identity" so lengths and ranges stay byte-exact; the AniLibria CDN
// headers (aniLibriaHeaders); then the caller's headers, taken only with a token name and a value
// without CR, LF or NUL, never replacing host, range, if-range or accept-encoding, and not carried
// to another host after a redirect. Response validators (ETag, Last-Modified) are kept only when
// printable ASCII of at most 1 KiB; Content-Length and Content-Range numbers that overflow count as
// absent. Bodies stream into the partial file through a bounded buffer; redirect and error bodies
// are drained so the keep-alive connection is reused. Waits: 45 s for the response head, 45 s
// without a body chunk; our own time-out is reported as a time-out.
//
// Failures reach the caller as DownloadError (texts from NetworkFailure for transport failures,
// the system's text for file errors, "HTTP 404" and the documented texts otherwise; a body with a
// Content-Encoding other than identity fails before anything is written: "Compressed response
// from <host/path>: …") or
// DownloadCanceled when the token is seen set. close() aborts the request in flight (its waiting
// coroutine resumes with an error) and makes later requests fail.
#include <QCoroTask>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;

// One engine run's cancel flag; set once, never reset.
class DownloadCancelToken {
public:
    bool isCanceled() const { return canceled_; }
    void cancel() { canceled_ = true; }

private:
    bool canceled_ = false;
};
using DownloadCancelTokenPtr = std::shared_ptr<DownloadCancelToken>;

enum class RangeRestartReason { noPartialFile, noValidator, serverIgnoredRange, staleValidator, offsetMismatch };
QString rangeRestartReasonName(RangeRestartReason reason);

struct DownloadFetchResult {
    qint64 bytesWritten = 0;
    std::optional<qint64> totalBytes;
    std::optional<QString> etag;
    std::optional<QString> lastModified;
    qint64 resumeOffset = 0;
    std::optional<RangeRestartReason> restartReason; // none exactly when a partial file was resumed
};

using DownloadHeaders = QMap<QString, QString>;

struct DownloadFetchOptions {
    std::optional<DownloadHeaders> headers;
    std::optional<QString> etag;
    std::optional<QString> lastModified;
    std::function<void(qint64 bytesSoFar, std::optional<qint64> total)> onBytes;
    std::function<void(std::optional<QString> etag, std::optional<QString> lastModified)> onValidators;
};

// The AniLibria CDN's extra request headers ("referer", "origin") for one hop; empty for other
// hosts. A request belongs to the CDN when the host first asked for is its main cache host, or the
// current host is one of its cloud cache hosts (<prefix>…<.domain>).
struct AniLibriaHosts {
    QString mainCacheHost;     // lower case
    QString cloudHostPrefix;   // lower case; empty: no cloud hosts
    QString cloudHostDomain;   // lower case, e.g. "example.org"
    QString siteRootUrl;       // "https://site.example/" (with the trailing slash)

    // From the build settings.
    static AniLibriaHosts fromSettings();
};
QList<QPair<QByteArray, QByteArray>> aniLibriaHeaders(const QString& originalHost, const QString& currentHost,
                                                      bool followsRedirect, const AniLibriaHosts& hosts);

// Announced size of a response starting at `offset` (nothing when encoded or unknown).
std::optional<qint64> downloadTotalSizeOf(const QByteArray& contentEncoding, const QByteArray& contentRange,
                                          const QByteArray& contentLength, qint64 offset);
// The start of a Content-Range value ("bytes 100-199/200" → 100); nothing when unreadable.
std::optional<qint64> downloadContentRangeStart(const QByteArray& contentRange);
// A validator as the transport keeps it: printable ASCII without CR/LF/NUL, at most 1 KiB.
std::optional<QString> downloadSafeValidator(const QByteArray& value);

class DownloadTransport {
public:
    virtual ~DownloadTransport() = default;
    virtual QCoro::Task<DownloadFetchResult> fetch(DownloadCancelTokenPtr token, QString target, QUrl url,
                                                   DownloadFetchOptions options) = 0;
    virtual QCoro::Task<QString> fetchText(QUrl url, DownloadCancelTokenPtr token) = 0;
    virtual void close() = 0;
};

class InProcessTransport final : public DownloadTransport {
public:
    InProcessTransport();
    ~InProcessTransport() override;

    QCoro::Task<DownloadFetchResult> fetch(DownloadCancelTokenPtr token, QString target, QUrl url,
                                           DownloadFetchOptions options) override;
    QCoro::Task<QString> fetchText(QUrl url, DownloadCancelTokenPtr token) override;
    void close() override;

private:
    struct Opened;
    QCoro::Task<std::shared_ptr<Opened>> open(QUrl url, DownloadCancelTokenPtr token,
                                              std::optional<DownloadHeaders> headers,
                                              std::optional<qint64> rangeStart, std::optional<QString> ifRange);
    QCoro::Task<void> drain(QNetworkReply* reply);
    [[noreturn]] void throwFailure(QNetworkReply* reply, const QUrl& url, bool statusReceived, bool timedOut) const;

    QNetworkAccessManager* client_ = nullptr;
    QPointer<QNetworkReply> current_;
    // Body bytes pass through this one buffer on their way to the file (no allocation per read).
    std::vector<char> readBuffer_;
    bool closed_ = false;
};
