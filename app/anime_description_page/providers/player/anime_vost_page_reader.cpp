// The AnimeVost page readers: plain functions over the text of a mirror's pages. They never
// raise; what does not parse is skipped.
#include <QHostAddress>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>

#include "anime_description_page/providers/player/anime_vost_fallback_resolver.h"
#include "utils/my_client.h"

namespace anime_vost_page_reader_detail {

// The set is there for lookup, the list keeps the order. Strings are compared exactly, so URLs
// that differ in letter case both stay.
QStringList withoutRepeats(const QStringList& list)
{
    QStringList out;
    QSet<QString> seen;
    for (const QString& s : list) {
        if (!seen.contains(s)) {
            seen.insert(s);
            out << s;
        }
    }
    return out;
}

// The last path segment of a URL; nothing when the text does not parse.
std::optional<QString> lastPathSegment(const QString& url)
{
    // Strict parsing refuses malformed text where the default mode would try to repair it.
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid())
        return std::nullopt;
    const QString path = parsed.path();
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    // A path ending in "/" gives an empty segment, which differs from nothing; callers have to
    // handle both.
    return slash < 0 ? path : path.mid(slash + 1);
}

bool privateIpv4(quint32 a)
{
    const auto in = [a](quint32 net, int bits) { return (a >> (32 - bits)) == (net >> (32 - bits)); };
    return in(0x00000000u, 8)      // "this" network, 0.0.0.0
        || in(0x0A000000u, 8)      // 10/8
        || in(0x7F000000u, 8)      // loopback
        || in(0x64400000u, 10)     // 100.64/10 (shared address space)
        || in(0xA9FE0000u, 16)     // link-local
        || in(0xAC100000u, 12)     // 172.16/12
        || in(0xC0A80000u, 16)     // 192.168/16
        || a == 0xFFFFFFFFu;       // broadcast
}

} // namespace anime_vost_page_reader_detail

QString AnimeVostFallbackResolver::decodeJsString(const QString& text)
{
    QString out = text;
    out.replace(QLatin1String("\\/"), QLatin1String("/"));
    out.replace(QLatin1String("\\\""), QLatin1String("\""));
    // Done before the numeric entity, so the doubly encoded "&amp;#038;" first becomes "&#038;"
    // and then "&".
    out.replace(QLatin1String("&amp;"), QLatin1String("&"));
    out.replace(QLatin1String("&#038;"), QLatin1String("&"));
    return out;
}

QString AnimeVostFallbackResolver::cleanUrl(const QString& url)
{
    QString out = url;
    // Entities are replaced before the end is trimmed; the other way round, the trimming would
    // take the ";" of a final "&amp;" and leave the entity unrecognisable.
    out.replace(QLatin1String("&amp;"), QLatin1String("&"));
    out.replace(QLatin1String("&#038;"), QLatin1String("&"));
    // Trimmed by hand: a pattern anchored at the end rescans long runs from every start (quadratic).
    qsizetype end = out.size();
    while (end > 0) {
        const QChar c = out.at(end - 1);
        if (c != QLatin1Char(',') && c != QLatin1Char(']') && c != QLatin1Char(')') && c != QLatin1Char(';')
            && !c.isSpace())
            break;
        --end;
    }
    out.truncate(end);
    // The loop has already cleared the end, so this takes off leading blanks.
    return out.trimmed();
}

bool AnimeVostFallbackResolver::isOutsideWebUrl(const QUrl& url)
{
    using anime_vost_page_reader_detail::privateIpv4;
    if (!AppHttpOverrides::isNetworkUrl(url))
        return false;
    // The decision rests on the host text alone; names are not looked up, so a name that points to
    // a private address passes.
    const QString host = url.host().toLower();
    if (host == QLatin1String("localhost") || host.endsWith(QLatin1String(".localhost")))
        return false;
    QHostAddress address;
    if (address.setAddress(host)) {
        bool isV4 = false;
        const quint32 v4 = address.toIPv4Address(&isV4);
        if (isV4)
            return !privateIpv4(v4);
        return !(address.isLoopback() || address.isLinkLocal() || address.isUniqueLocalUnicast()
                 || address.isSiteLocal() || address.isNull() || address == QHostAddress(QHostAddress::AnyIPv6));
    }
    // Numeric forms the address parser did not take ("2130706433", "0x7f.1") may still be read as
    // addresses further down the line.
    static const QRegularExpression numericHost(QStringLiteral("^[0-9a-fx.]+$"));
    // The digit is required so that names made of hex letters, such as "cafe.be", still pass. A
    // name like "a1.cc" has a digit and no other letters, and is refused along with the numeric
    // forms.
    static const QRegularExpression hasDigit(QStringLiteral("[0-9]"));
    return !(numericHost.match(host).hasMatch() && hasDigit.match(host).hasMatch()
             && !host.contains(QRegularExpression(QStringLiteral("[g-wyz]"))));
}

QStringList AnimeVostFallbackResolver::extractUrls(const QString& text)
{
    static const QRegularExpression urlPattern(QStringLiteral("https?://[^\\s,\"']+"),
                                               QRegularExpression::CaseInsensitiveOption
                                                   | QRegularExpression::UseUnicodePropertiesOption);
    // Decoded before matching, because "https:\/\/" does not fit the pattern. Text from
    // parsePlayerJsFile is already decoded and passes through a second time.
    const QString decoded = decodeJsString(text);
    QStringList urls;
    auto it = urlPattern.globalMatch(decoded);
    while (it.hasNext()) {
        QString url = cleanUrl(it.next().captured());
        if (url.isEmpty())
            continue;
        // Only the scheme at the very start is ever changed.
        if (url.startsWith(QLatin1String("http://"), Qt::CaseInsensitive))
            url = QStringLiteral("https://") + url.mid(7);
        const QUrl parsed(url, QUrl::StrictMode);
        if (!parsed.isValid() || !parsed.path().startsWith(QLatin1Char('/')) || !isOutsideWebUrl(parsed))
            continue;
        urls << url;
    }
    // Repeats are removed last, so the http and https forms of one link fold into a single entry.
    return anime_vost_page_reader_detail::withoutRepeats(urls);
}

std::map<EpisodeQuality, QStringList> AnimeVostFallbackResolver::parsePlayerJsFile(const QString& page)
{
    static const QRegularExpression fileMember(QStringLiteral("\"file\"\\s*:\\s*\"([^\"]*)\""),
                                               QRegularExpression::UseUnicodePropertiesOption);
    // Further text after the word is allowed, so "[HD 720p]" counts as HD; the group captures the
    // word alone.
    static const QRegularExpression label(QStringLiteral("\\[(SD|HD|FHD)[^\\]]*\\]"),
                                          QRegularExpression::CaseInsensitiveOption);
    std::map<EpisodeQuality, QStringList> out;
    // Kept across all "file" members of the page, so lists of the same quality merge without
    // repeats.
    std::map<EpisodeQuality, QSet<QString>> seen;
    auto files = fileMember.globalMatch(page);
    while (files.hasNext()) {
        const QString value = decodeJsString(files.next().captured(1));
        // Labels are looked for only up to the last "]": an opening without any closing bracket
        // after it would otherwise be rescanned to the end from every start (quadratic).
        const qsizetype lastClose = value.lastIndexOf(QLatin1Char(']'));
        QList<QRegularExpressionMatch> labels;
        auto it = label.globalMatch(QStringView(value).left(lastClose + 1));
        while (it.hasNext())
            labels << it.next();
        for (qsizetype i = 0; i < labels.size(); ++i) {
            const qsizetype from = labels[i].capturedEnd();
            const qsizetype to = i + 1 < labels.size() ? labels[i + 1].capturedStart() : value.size();
            const QString word = labels[i].captured(1).toUpper();
            const EpisodeQuality quality = word == QLatin1String("SD")   ? EpisodeQuality::sd
                                         : word == QLatin1String("HD")   ? EpisodeQuality::hd
                                                                          : EpisodeQuality::fhd;
            const QStringList urls = extractUrls(value.mid(from, to - from));
            // Skipped before out[quality] is touched, because operator[] would create an empty
            // list for that quality.
            if (urls.isEmpty())
                continue;
            QStringList& list = out[quality];
            QSet<QString>& listed = seen[quality];
            for (const QString& url : urls) {
                if (!listed.contains(url)) {
                    listed.insert(url);
                    list << url;
                }
            }
        }
    }
    return out;
}

bool AnimeVostFallbackResolver::isEpisodeVideoUrl(const QString& url, const QString& episodeId)
{
    const std::optional<QString> segment = anime_vost_page_reader_detail::lastPathSegment(url);
    // The whole segment is compared, so for id "12" the name "12.MP4" fits and "112.mp4" does not.
    // The id itself is not lower-cased, so one with capital letters would match nothing.
    return segment && !segment->isEmpty() && segment->toLower() == episodeId + QStringLiteral(".mp4");
}

QStringList AnimeVostFallbackResolver::filterVideoUrls(const QStringList& urls, const QString& episodeId)
{
    QStringList out;
    for (const QString& url : urls) {
        if (isEpisodeVideoUrl(url, episodeId))
            out << url;
    }
    return anime_vost_page_reader_detail::withoutRepeats(out);
}

std::map<EpisodeQuality, QStringList> AnimeVostFallbackResolver::filterVideoUrlsByEpisode(
    const std::map<EpisodeQuality, QStringList>& byQuality, const QString& episodeId)
{
    std::map<EpisodeQuality, QStringList> out;
    for (const auto& [quality, urls] : byQuality) {
        QStringList kept = filterVideoUrls(urls, episodeId);
        // Leaving out empty qualities lets _resolveFrame5Old take an empty map as "no link for
        // this episode".
        if (!kept.isEmpty())
            out[quality] = std::move(kept);
    }
    return out;
}

std::optional<QString> AnimeVostFallbackResolver::extractEpisodeIdFromUrl(const std::optional<QString>& url)
{
    static const QRegularExpression fileName(QStringLiteral("^(\\d+)\\.mp4$"), QRegularExpression::CaseInsensitiveOption);
    if (!url || url->isEmpty())
        return std::nullopt;
    const std::optional<QString> segment = anime_vost_page_reader_detail::lastPathSegment(*url);
    if (!segment)
        return std::nullopt;
    // The segment comes without its query, so the anchored pattern still fits "0123.mp4?t=1". The
    // id stays text and keeps its leading zeros.
    const QRegularExpressionMatch m = fileName.match(*segment);
    if (!m.hasMatch())
        return std::nullopt;
    return m.captured(1);
}
