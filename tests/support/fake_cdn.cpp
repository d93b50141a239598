/*
 * Serves media files and scripted failures through the fallback handler of a FakeBackend. The
 * setters only fill tables; answerFor() combines them per request. A frozen server hangs first;
 * then comes the next queued answer for the path, then a fixed answer, then a file from a served
 * folder, and otherwise 404. Queued answers are used up one by one, after which the path falls
 * back to its lasting answer. Stalls and latency are added last, on top of whichever answer was
 * chosen.
 */
#include "support/fake_cdn.h"

#include <QFile>
#include <QRegularExpression>
#include <algorithm>

namespace testsupport {

namespace fake_cdn_detail {

QByteArray contentTypeOf(const QString& name)
{
    if (name.endsWith(QLatin1String(".m3u8")))
        return "application/vnd.apple.mpegurl";
    if (name.endsWith(QLatin1String(".ts")))
        return "video/mp2t";
    if (name.endsWith(QLatin1String(".mp4")))
        return "video/mp4";
    return "application/octet-stream";
}

} // namespace fake_cdn_detail

FakeCdn::FakeCdn(FakeBackend::Mode mode, quint16 port) : server_(mode, port)
{
    server_.setFallbackHandler([this](const RecordedRequest& r) { return answerFor(r); });
}

QUrl FakeCdn::localhostUrl(const QString& path) const
{
    // Same port and path under another host name, which lets a test reach one server through two
    // different hosts.
    QUrl u = server_.url(path);
    u.setHost(QStringLiteral("localhost"));
    return u;
}

void FakeCdn::serveFolder(const QString& prefix, const QString& folder)
{
    // The prefix must have no trailing slash, since answerFor() adds one: with "/v" mapped to a
    // folder, "/v/a/b.ts" reads a/b.ts inside it.
    folders_.insert(prefix, folder);
}

void FakeCdn::serveText(const QString& path, const QByteArray& body, const QByteArray& contentType)
{
    FakeAnswer a;
    a.body = body;
    a.headers = {{"Content-Type", contentType}};
    fixed_.insert(path, a);
}

void FakeCdn::scriptStatuses(const QString& path, const QList<int>& statuses)
{
    // Appends to the queue, so repeated calls add up. With {503, 503} two requests fail and the
    // third gets the normal answer.
    for (int s : statuses)
        scripted_[path].append(FakeAnswer::withStatus(s));
}

void FakeCdn::redirect(const QString& path, const QUrl& to, int status)
{
    FakeAnswer a = FakeAnswer::withStatus(status);
    a.withHeader("Location", to.toEncoded());
    fixed_.insert(path, a);
}

void FakeCdn::stallAfter(const QString& path, int bytes)
{
    FakeAnswer a;
    a.stallAfterBytes = bytes;
    a.status = -1; // marker: filled from the file below
    scripted_[path].append(a);
}

void FakeCdn::scriptAnswers(const QString& path, const QList<FakeAnswer>& answers)
{
    scripted_[path].append(answers);
}

FakeAnswer FakeCdn::answerFor(const RecordedRequest& r)
{
    // Tested before the queue is touched, so requests made while frozen use up no scripted
    // answers.
    if (frozen_)
        return FakeAnswer::hangForever();
    FakeAnswer answer = FakeAnswer::withStatus(404);
    bool fromFile = true;
    qint64 stall = -1;
    if (auto it = scripted_.find(r.path); it != scripted_.end() && !it->isEmpty()) {
        FakeAnswer s = it->takeFirst();
        if (s.status != -1) {
            answer = s;
            fromFile = false;
        } else {
            // A stall marker keeps fromFile set, so this request goes to the folders even if the
            // path also has a fixed answer.
            stall = s.stallAfterBytes;
        }
    } else if (auto f = fixed_.constFind(r.path); f != fixed_.constEnd()) {
        answer = *f;
        fromFile = false;
    }
    if (fromFile) {
        for (auto it = folders_.cbegin(); it != folders_.cend(); ++it) {
            if (!r.path.startsWith(it.key() + '/'))
                continue;
            const QString name = r.path.mid(it.key().size() + 1);
            // Leaving the loop here keeps the 404 and prevents a request path from climbing out of
            // the served folder.
            if (name.contains(QLatin1String("..")))
                break;
            QFile file(it.value() + '/' + name);
            if (!file.open(QIODevice::ReadOnly))
                break;
            const QByteArray all = file.readAll();
            answer = FakeAnswer::withStatus(200, all);
            answer.withHeader("Content-Type", fake_cdn_detail::contentTypeOf(name));
            answer.withHeader("Accept-Ranges", "bytes");
            static const QRegularExpression rangeRe(QStringLiteral("^bytes=(\\d+)-(\\d*)$"));
            // Accepts a single range with a start. Suffix ranges such as "bytes=-500" and lists of
            // ranges do not match and get the whole file with 200.
            const auto m = rangeRe.match(QString::fromLatin1(r.header("range")));
            qint64 bodyFrom = 0;
            if (m.hasMatch()) {
                const qint64 from = m.captured(1).toLongLong();
                // The end is inclusive and clamped to the last byte: for a 1000-byte file,
                // "bytes=900-2000" gives 900 to 999, a body of 100 bytes and "bytes 900-999/1000".
                const qint64 to = m.captured(2).isEmpty() ? all.size() - 1 : std::min<qint64>(m.captured(2).toLongLong(), all.size() - 1);
                if (from <= to) {
                    bodyFrom = from;
                    answer.status = 206;
                    answer.body = all.mid(from, to - from + 1);
                    answer.withHeader("Content-Range",
                                      QByteArray("bytes ") + QByteArray::number(from) + '-' + QByteArray::number(to) + '/' +
                                          QByteArray::number(all.size()));
                }
            }
            // A cut is an offset in the file, while the stall counts body bytes. With a cut at
            // 500, a range from 300 stalls after 200 bytes and one from 600 stalls at once. A
            // scripted stall takes precedence.
            if (auto cut = cuts_.constFind(r.path); cut != cuts_.constEnd() && stall < 0)
                stall = std::max<qint64>(0, *cut - bodyFrom);
            break;
        }
    }
    // Zero is a real stall before the first body byte; -1 means none.
    if (stall >= 0)
        answer.stallAfterBytes = int(stall);
    if (latencyMs_ > 0)
        answer.after(latencyMs_);
    return answer;
}

} // namespace testsupport
