/*
 * Turns HLS playlist text into data a download can act on. For a master playlist, selectVariant
 * collects the variants and picks the one whose height suits the wanted quality. For a media
 * playlist, planLocalPlaylist goes through the lines once and gives back one plan line per input
 * line, with absolute URLs and local file names for what must be fetched. The functions share no
 * changing state, only constant patterns, and report unusable playlists by throwing DownloadError.
 */
#include "downloads/logic/hls_download_text.h"

#include <QRegularExpression>

#include "downloads/models/download_error.h"

namespace hls_download_text_detail {

// Reads capture group 1 of the first match. Digits too large for qint64 count as no number, the
// same as no match.
std::optional<qint64> firstNumber(const QRegularExpression& re, const QString& text)
{
    const auto m = re.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 v = m.captured(1).toLongLong(&ok);
    return ok ? std::optional<qint64>(v) : std::nullopt;
}

QString leftTrimmed(const QString& s)
{
    qsizetype i = 0;
    while (i < s.size() && s.at(i).isSpace())
        ++i;
    return s.mid(i);
}

} // namespace hls_download_text_detail

namespace HlsDownloadText {

QStringList splitLines(const QString& text)
{
    // \r\n stands first so that a Windows line end is one break; matched as \r and then \n it
    // would add an empty line after each line.
    static const QRegularExpression breaks(QStringLiteral("\\r\\n|\\r|\\n"));
    return text.split(breaks);
}

bool isMasterPlaylist(const QString& text)
{
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        if (hls_download_text_detail::leftTrimmed(line).startsWith(QLatin1String("#EXT-X-STREAM-INF")))
            return true;
    }
    return false;
}

int targetHeight(EpisodeQuality quality)
{
    switch (quality) {
    case EpisodeQuality::microSd: return 360;
    case EpisodeQuality::sd: return 480;
    case EpisodeQuality::hd: return 720;
    case EpisodeQuality::fhd: return 1080;
    case EpisodeQuality::unsupported: return 720;
    }
    return 720;
}

QList<HlsVariant> variants(const QUrl& playlistUrl, const QString& text)
{
    using namespace hls_download_text_detail;
    // The group takes the number after the "x": RESOLUTION=1280x720 gives 720.
    static const QRegularExpression resolution(QStringLiteral("RESOLUTION=\\d+x(\\d+)"));
    static const QRegularExpression bandwidth(QStringLiteral("BANDWIDTH=(\\d+)"));
    QStringList lines = splitLines(text);
    for (QString& l : lines)
        l = l.trimmed();
    QList<HlsVariant> out;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (!lines[i].startsWith(QLatin1String("#EXT-X-STREAM-INF")))
            continue;
        // The variant's URL is the next line that is neither blank nor a "#" line, so other tags
        // may stand in between. A tag with no such line after it adds nothing.
        for (qsizetype j = i + 1; j < lines.size(); ++j) {
            if (lines[j].isEmpty() || lines[j].startsWith(QLatin1Char('#')))
                continue;
            HlsVariant v;
            // Relative addresses are taken from the playlist's own place: "720/index.m3u8" in
            // /a/master.m3u8 becomes /a/720/index.m3u8, while an absolute one stays as it is.
            v.uri = playlistUrl.resolved(QUrl(lines[j]));
            v.height = firstNumber(resolution, lines[i]);
            v.bandwidth = firstNumber(bandwidth, lines[i]);
            out.append(v);
            break;
        }
    }
    return out;
}

HlsVariant selectVariant(const QUrl& playlistUrl, const QString& text, EpisodeQuality quality)
{
    const QList<HlsVariant> all = variants(playlistUrl, text);
    if (all.isEmpty())
        throw DownloadError(QStringLiteral("В мастер-плейлисте нет играбельных вариантов"));
    const qint64 target = targetHeight(quality);
    // Both pointers point into `all`, which must not change until the chosen variant has been
    // copied out by the return.
    const HlsVariant* best = nullptr;     // highest height not above the target
    const HlsVariant* lowest = nullptr;   // lowest height overall
    for (const HlsVariant& v : all) {
        if (!v.height)
            continue;
        // With heights 360, 720 and 1080 and target 480 this ends at 360. With only 720 and 1080
        // nothing fits, and the lowest, 720, is returned instead. The strict comparisons keep the
        // first of equal heights.
        if (*v.height <= target && (!best || *v.height > *best->height))
            best = &v;
        if (!lowest || *v.height < *lowest->height)
            lowest = &v;
    }
    if (best)
        return *best;
    if (lowest)
        return *lowest;
    // Reached only when no variant states a height. A missing bandwidth counts as 0, so it never
    // displaces the current choice.
    const HlsVariant* widest = &all.first();
    for (const HlsVariant& v : all) {
        if (v.bandwidth.value_or(0) > widest->bandwidth.value_or(0))
            widest = &v;
    }
    return *widest;
}

QString extensionFor(const QUrl& url, const QString& fallback)
{
    static const QRegularExpression safe(QStringLiteral("^\\.[A-Za-z0-9]{1,7}$"));
    // The path leaves out the query, so "seg.ts?x=1" still gives ".ts". In encoded form an escaped
    // slash stays %2F and is not mistaken for a separator; an extension with an escape in it fails
    // the pattern and becomes the fallback.
    const QString path = url.path(QUrl::FullyEncoded);
    const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0 || dot == name.size() - 1)
        return fallback;
    const QString ext = name.mid(dot);
    return safe.match(ext).hasMatch() ? ext : fallback;
}

// The position counts from the start of the string passed in, so a caller must keep exactly that
// string to replace the value later. An empty value does not match.
std::optional<std::pair<int, int>> readUriAttribute(const QString& line)
{
    static const QRegularExpression uri(QStringLiteral("URI=\"([^\"]+)\""));
    const auto m = uri.match(line);
    if (!m.hasMatch())
        return std::nullopt;
    return std::make_pair(int(m.capturedStart(1)), int(m.capturedLength(1)));
}

double extinfDuration(const QString& line)
{
    static const QRegularExpression number(QStringLiteral("^[+-]?(\\d+(\\.\\d*)?|\\.\\d+)([eE][+-]?\\d+)?$"));
    const QString trimmed = line.trimmed();
    // 8 is the length of "#EXTINF:"; the caller has already checked that the line begins with it.
    QString value = trimmed.mid(8);
    const qsizetype comma = value.indexOf(QLatin1Char(','));
    if (comma >= 0)
        value = value.left(comma);
    value = value.trimmed();
    bool ok = false;
    // When the pattern fails, `ok` stays false, so malformed text and a failed conversion reach
    // the same throw.
    const double d = number.match(value).hasMatch() ? value.toDouble(&ok) : 0.0;
    if (!ok)
        throw DownloadError(QStringLiteral("Некорректная длительность #EXTINF: ") + value.left(32));
    return d;
}

QList<HlsPlanLine> planLocalPlaylist(const QUrl& playlistUrl, const QString& text)
{
    QList<HlsPlanLine> out;
    // Carries a duration from its #EXTINF line to the next segment line, across tags, comments and
    // blank lines in between.
    std::optional<double> pendingDuration;
    int segments = 0;
    int resources = 0;
    const QStringList lines = splitLines(text);
    for (const QString& line : lines) {
        const QString t = line.trimmed();
        HlsPlanLine p;
        p.text = line;
        // Tested before the URI attribute, so a title that happens to contain URI="…" does not
        // turn the line into a resource. The line itself is still copied.
        if (t.startsWith(QLatin1String("#EXTINF:"))) {
            pendingDuration = extinfDuration(t);
        } else if (const auto attr = readUriAttribute(t)) {
            p.kind = HlsPlanLine::Kind::resource;
            // The trimmed text is stored because uriStart and uriLength were measured in it; with
            // the raw line, leading spaces would shift them.
            p.text = t;
            p.uriStart = attr->first;
            p.uriLength = attr->second;
            p.url = playlistUrl.resolved(QUrl(t.mid(attr->first, attr->second)));
            // Resources and segments count separately from 0. The number makes each local name
            // unique even when two lines have the same URL or extension. The zero padding is a
            // minimum width: resource 7 is resource_007, resource 1000 is resource_1000.
            p.counter = resources++;
            p.localName = QStringLiteral("resources/resource_%1").arg(p.counter, 3, 10, QLatin1Char('0')) +
                          extensionFor(p.url, QStringLiteral(".bin"));
        } else if (!t.isEmpty() && !t.startsWith(QLatin1Char('#'))) {
            p.kind = HlsPlanLine::Kind::segment;
            p.url = playlistUrl.resolved(QUrl(t));
            p.counter = segments++;
            p.localName = QStringLiteral("segments/%1").arg(p.counter, 6, 10, QLatin1Char('0')) +
                          extensionFor(p.url, QStringLiteral(".ts"));
            // Empty when no #EXTINF came since the last segment. The reset keeps one duration from
            // being used for two segments.
            p.duration = pendingDuration;
            pendingDuration.reset();
        }
        out.append(p);
    }
    if (segments == 0)
        throw DownloadError(QStringLiteral("В плейлисте нет медиа-сегментов"));
    return out;
}

} // namespace HlsDownloadText
