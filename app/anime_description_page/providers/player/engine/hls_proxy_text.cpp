/*
 * Reads the two kinds of text the proxy handles: an HTTP request head, split into method, path,
 * query and headers, and an HLS playlist, whose URIs are redirected through a callback. The
 * functions keep no state between calls apart from their compiled patterns. A malformed head
 * yields no result, while a playlist is rewritten line by line without being validated.
 */
#include "anime_description_page/providers/player/engine/hls_proxy_text.h"

#include <QRegularExpression>
#include <QUrl>

QByteArray HlsProxyRequestHead::header(const QByteArray& name) const
{
    for (const auto& [k, v] : headers)
        if (k.compare(name, Qt::CaseInsensitive) == 0)
            return v;
    return {};
}

QString HlsProxyRequestHead::queryValue(const QString& key) const
{
    for (const auto& [k, v] : query)
        if (k == key)
            return v;
    return QString();
}

std::optional<HlsProxyRequestHead> HlsProxyText::parseRequestHead(const QByteArray& head)
{
    const QList<QByteArray> lines = head.split('\n');
    if (lines.isEmpty())
        return std::nullopt;
    const QList<QByteArray> first = lines.first().trimmed().split(' ');
    // Exactly three space-separated parts are required, so a doubled space gives a fourth part and
    // the head is refused. An empty head fails here too, with one empty part.
    if (first.size() != 3 || !first[2].startsWith("HTTP/1.") || first[0].isEmpty() || !first[1].startsWith('/'))
        return std::nullopt;
    HlsProxyRequestHead h;
    h.method = first[0];
    h.target = first[1];
    const int q = h.target.indexOf('?');
    const QByteArray rawPath = q < 0 ? h.target : h.target.left(q);
    h.path = QUrl::fromPercentEncoding(rawPath);
    if (q >= 0) {
        for (const QByteArray& item : h.target.mid(q + 1).split('&')) {
            if (item.isEmpty())
                continue;
            // Only the first '=' separates, so "u=a=b" gives the key "u" and the value "a=b". An
            // item without '=' becomes a key with an empty value.
            const int eq = item.indexOf('=');
            const QByteArray k = eq < 0 ? item : item.left(eq);
            const QByteArray v = eq < 0 ? QByteArray() : item.mid(eq + 1);
            QByteArray kk = k, vv = v;
            // Plus signs must become spaces before percent-decoding. In the other order an encoded
            // plus, "%2B", would decode to '+' and then be lost as a space.
            kk.replace('+', ' ');
            vv.replace('+', ' ');
            h.query.append({QUrl::fromPercentEncoding(kk), QUrl::fromPercentEncoding(vv)});
        }
    }
    for (int i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        if (line.isEmpty())
            continue;
        const int colon = line.indexOf(':');
        // A colon in first place means an empty name and is refused as well. Later colons belong
        // to the value: "Host: a:80" gives "a:80".
        if (colon <= 0)
            return std::nullopt;
        h.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }
    return h;
}

QString HlsProxyText::rewriteManifest(const QString& text, const QUrl& base,
                                          const std::function<QString(const QUrl&)>& localUrl)
{
    // "\r\n" stands first in the pattern so that a CRLF counts as one break and does not produce
    // an extra blank line.
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    static const QRegularExpression uriAttr(QStringLiteral("URI=\"([^\"]*)\""));
    const QStringList lines = text.split(lineBreak);
    QStringList out;
    out.reserve(lines.size());
    for (const QString& line : lines) {
        const QString t = line.trimmed();
        if (!t.isEmpty() && !t.startsWith('#')) {
            // A relative entry is resolved before the callback sees it: "seg.ts" against a base
            // path of /a/list.m3u8 becomes /a/seg.ts.
            out << localUrl(base.resolved(QUrl(t)));
            continue;
        }
        if (!line.contains(QLatin1String("URI=\""))) {
            out << line;
            continue;
        }
        QString rewritten;
        // last marks the end of the text already copied. For a tag ending in URI="k.bin",IV=1 the
        // loop copies everything before URI, writes the new attribute and moves last to the comma;
        // the tail ",IV=1" follows after the loop.
        qsizetype last = 0;
        auto it = uriAttr.globalMatch(line);
        while (it.hasNext()) {
            const auto m = it.next();
            rewritten += line.mid(last, m.capturedStart() - last);
            const QString value = m.captured(1);
            if (value.isEmpty())
                rewritten += m.captured(0);
            else
                rewritten += QStringLiteral("URI=\"") + localUrl(base.resolved(QUrl(value))) + '"';
            last = m.capturedEnd();
        }
        rewritten += line.mid(last);
        out << rewritten;
    }
    // A final line break leaves an empty last item after the split. Removing such items first
    // means the output ends in a single \n however many the input had.
    while (!out.isEmpty() && out.last().isEmpty())
        out.removeLast();
    return out.join('\n') + '\n';
}

int HlsProxyText::countUriLines(const QString& text)
{
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    int n = 0;
    for (const QString& line : text.split(lineBreak)) {
        const QString t = line.trimmed();
        // The same test as in rewriteManifest, so URI attributes inside tags are not counted: a
        // playlist with two segments and a key tag gives 2.
        if (!t.isEmpty() && !t.startsWith('#'))
            ++n;
    }
    return n;
}
