#pragma once
// The playlist readers of HLS downloads, plain functions over text: master-playlist variant
// choice, the plan of the local playlist (which lines become segment files, which URI attributes
// become resource files) and the local file extensions. Nothing here touches the disk or the
// network; bad input gives a DownloadError with the documented text, never a crash.
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>

#include "anime_description_page/models/episode_quality.h"

struct HlsVariant {
    QUrl uri;
    std::optional<qint64> height;
    std::optional<qint64> bandwidth;
};

// One line of the local playlist to be written.
struct HlsPlanLine {
    enum class Kind { copy, resource, segment };
    Kind kind = Kind::copy;
    QString text;            // copy: the line itself; resource: the line (its first URI value is replaced)
    QUrl url;                // resource/segment: the absolute URL
    QString localName;       // resource/segment: "resources/resource_000.bin", "segments/000000.ts"
    int uriStart = 0;        // resource: position and length of the quoted value in `text`
    int uriLength = 0;
    int counter = 0;         // resource/segment: its counter
    std::optional<double> duration; // segment: the pending #EXTINF duration
};

namespace HlsDownloadText {

// Lines split at \n, \r\n or \r.
QStringList splitLines(const QString& text);
// A master playlist: some line, stripped of leading white space, begins with "#EXT-X-STREAM-INF".
bool isMasterPlaylist(const QString& text);
// 360, 480, 720, 1080 for microSd, sd, hd, fhd; 720 for unsupported.
int targetHeight(EpisodeQuality quality);
// All variants of a master playlist, in order (tags without a URL line are ignored).
QList<HlsVariant> variants(const QUrl& playlistUrl, const QString& text);
// The variant for `quality` (the highest height not above the target, else the lowest; without
// heights the highest bandwidth; the first listed wins ties). Throws DownloadError
// "В мастер-плейлисте нет играбельных вариантов" when there is none.
HlsVariant selectVariant(const QUrl& playlistUrl, const QString& text, EpisodeQuality quality);
// The extension of the URL's (encoded) path for local file names: "." plus 1 to 7 letters or
// digits, else `fallback`. Nothing from a URL reaches a file name otherwise.
QString extensionFor(const QUrl& url, const QString& fallback);
// Position and length of the value of the first URI="…" attribute of `line` (non-empty value).
std::optional<std::pair<int, int>> readUriAttribute(const QString& line);
// The #EXTINF duration of a line ("#EXTINF:9.976,title" → 9.976). Throws DownloadError when the
// value is not a decimal number.
double extinfDuration(const QString& line);
// The plan of the local playlist of a media playlist. Throws DownloadError "В плейлисте нет
// медиа-сегментов" when no segment line is found, or the #EXTINF error.
QList<HlsPlanLine> planLocalPlaylist(const QUrl& playlistUrl, const QString& text);

} // namespace HlsDownloadText
