/*
 * Picks the best muxed stream of a manifest and extracts the video id from what the user or a
 * trailer supplies as text. Neither needs the network.
 */
#include "anime_description_page/providers/player/youtube_stream_resolver.h"

#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

std::optional<YoutubeMuxedStream> YoutubeStreamManifest::highestBitrateMuxed() const
{
    std::optional<YoutubeMuxedStream> best;
    for (const auto& s : muxed)
        if (!best || s.bitrate > best->bitrate)
            best = s;
    return best;
}

std::optional<QString> YoutubeStreamResolver::parseVideoId(const QString& text)
{
    static const QRegularExpression idPattern(QStringLiteral("^[A-Za-z0-9_-]{11}$"));
    const QString trimmed = text.trimmed();
    // Tested before any URL parsing, because a bare id would otherwise be read as a host name.
    if (idPattern.match(trimmed).hasMatch())
        return trimmed;
    // Links without a scheme get one so that the host is recognised: "youtu.be/abcdefghijk?t=5"
    // yields host "youtu.be" and path "abcdefghijk"; the query is left out.
    const QUrl url(trimmed.contains(QLatin1String("://")) ? trimmed : QStringLiteral("https://") + trimmed,
                   QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    QString candidate;
    const QString host = url.host().toLower();
    const QStringList path = url.path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (host == QLatin1String("youtu.be") && !path.isEmpty()) {
        candidate = path.first();
    } else if (path.size() >= 2
               && (path[0] == QLatin1String("embed") || path[0] == QLatin1String("shorts") || path[0] == QLatin1String("live")
                   || path[0] == QLatin1String("v"))) {
        candidate = path[1];
    } else if (!path.isEmpty() && path[0] == QLatin1String("watch")) {
        candidate = QUrlQuery(url).queryItemValue(QStringLiteral("v"), QUrl::FullyDecoded);
    }
    // A link of no known shape leaves `candidate` empty, which fails the pattern just like an id
    // of the wrong length.
    if (idPattern.match(candidate).hasMatch())
        return candidate;
    return std::nullopt;
}
