/*
 * Draws posters and screenshots as PNG bytes, and makes, finds and reads the short video clips the
 * demo's episodes play. A picture depends on nothing but the title and an index: gradient, shapes
 * and names are painted into an image that is encoded at once and not cached. Clips live in
 * numbered folders below the cache folder, and clipFolder gives both the writing and the reading
 * side their path. prepareClips has to succeed before clipFile can count on finding a clip, since
 * reading never starts ffmpeg.
 */
#include "fake_backend/demo_media.h"

#include <QBuffer>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "fake_backend/demo_catalogue.h"

namespace fakeserver {

namespace demo_media_detail {

// The remainder keeps the hue within 0 to 359: seed 10 with shift 140 gives 610 % 360 = 250. Calls
// with one seed and different shifts stay a fixed angle apart, so a picture's colours keep their
// relation. The seed must not be negative.
QColor hueColor(int seed, int shift, int lightness)
{
    return QColor::fromHsl((seed * 47 + shift) % 360, 150, lightness);
}

QByteArray png(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The format is named because a buffer has no file suffix to take it from.
    image.save(&buffer, "PNG");
    return bytes;
}

// Leaves its font and pen set on the painter, so both callers draw the names last. The text is
// anchored to the bottom of `area`.
void drawNames(QPainter& p, const QRect& area, const DemoTitle& t, int pixelSize)
{
    QFont font = p.font();
    font.setPixelSize(pixelSize);
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(area, Qt::AlignLeft | Qt::AlignBottom | Qt::TextWordWrap, t.russianName + QLatin1Char('\n') + t.name);
}

// index.m3u8, seg000.ts and clip.mp4 pass; a slash or an upper-case letter does not. A new kind of
// clip file needs its ending added here, or clipFile answers empty for it.
bool isClipFileName(const QString& file)
{
    static const QRegularExpression name(QStringLiteral("^[a-z0-9]{1,32}\\.(m3u8|ts|mp4)$"));
    return name.match(file).hasMatch();
}

} // namespace demo_media_detail

DemoMedia::DemoMedia(QString cacheFolder) : cacheFolder_(std::move(cacheFolder)) {}

QString DemoMedia::clipFolder(int clip) const
{
    // "m": the clips with the moving marker (a folder name of its own, so that clips made before
    // it are not taken for them).
    return QDir(cacheFolder_).filePath(QStringLiteral("clip%1m").arg(clip));
}

bool DemoMedia::prepareClips(QString* error)
{
    const auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    if (!QDir().mkpath(cacheFolder_))
        return fail(QStringLiteral("cannot create ") + cacheFolder_);
    for (int clip = 0; clip < kClipCount; ++clip) {
        const QString target = clipFolder(clip);
        // Both files must be there, or the clip is made again. ffmpeg is looked up only after this
        // test, so with a filled cache it need not be installed.
        if (QFileInfo::exists(QDir(target).filePath(QStringLiteral("index.m3u8")))
            && QFileInfo::exists(QDir(target).filePath(QString::fromLatin1(kMp4Name))))
            continue;
        const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
        if (ffmpeg.isEmpty())
            return fail(QStringLiteral("ffmpeg is not installed"));
        // Inside the cache folder, so that the final rename stays on one file system. An early
        // return below lets QTemporaryDir delete the unfinished work.
        QTemporaryDir work(QDir(cacheFolder_).filePath(QStringLiteral("making-XXXXXX")));
        if (!work.isValid())
            return fail(QStringLiteral("cannot create a temporary folder in ") + cacheFolder_);
        const QString seconds = QString::number(kClipSeconds);
        const QStringList patterns{QStringLiteral("testsrc2"), QStringLiteral("smptebars"), QStringLiteral("rgbtestsrc")};
        // Input 0 is the picture, 1 the tone (330, 440 and 550 Hz for clips 0, 1 and 2), 2 the
        // square. The square has 480 - 36 = 444 pixels to go at 160 a second, so it starts over
        // after about 2.8 seconds. A key frame every 25 frames is one a second, which lets the
        // segments be cut at 2 seconds.
        const QStringList args{
            QStringLiteral("-nostdin"), QStringLiteral("-loglevel"), QStringLiteral("error"),
            QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
            QStringLiteral("%1=duration=%2:size=480x270:rate=25").arg(patterns.at(clip % patterns.size()), seconds),
            QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
            QStringLiteral("sine=frequency=%1:duration=%2").arg(330 + 110 * clip).arg(seconds),
            // Every clip moves, the still patterns too: a white square crosses the picture's
            // bottom, so a player that shows a frozen frame is told from one that plays.
            QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
            QStringLiteral("color=c=white:size=36x36:rate=25:duration=%1").arg(seconds),
            QStringLiteral("-filter_complex"),
            QStringLiteral("[0:v][2:v]overlay=x='mod(t*160,W-w)':y=H-h-12:shortest=1[v]"),
            QStringLiteral("-map"), QStringLiteral("[v]"), QStringLiteral("-map"), QStringLiteral("1:a"),
            QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("ultrafast"),
            QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), QStringLiteral("-g"), QStringLiteral("25"),
            QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-shortest"),
            QStringLiteral("-f"), QStringLiteral("hls"), QStringLiteral("-hls_time"), QString::number(kSegmentSeconds),
            QStringLiteral("-hls_list_size"), QStringLiteral("0"), QStringLiteral("-hls_playlist_type"), QStringLiteral("vod"),
            QStringLiteral("-hls_segment_filename"), QDir(work.path()).filePath(QStringLiteral("seg%03d.ts")),
            QDir(work.path()).filePath(QStringLiteral("index.m3u8"))};
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(ffmpeg, args);
        // Also true when ffmpeg could not start or ran into the time limit. The merged channels
        // put its error text into readAll.
        if (!p.waitForFinished(kFfmpegTimeoutMs) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
            return fail(QStringLiteral("ffmpeg failed: ") + QString::fromLocal8Bit(p.readAll()).trimmed());
        // The same clip as one MP4 (its index first), for sources that serve a file.
        const QStringList mp4Args{
            QStringLiteral("-nostdin"), QStringLiteral("-loglevel"), QStringLiteral("error"),
            QStringLiteral("-i"), QDir(work.path()).filePath(QStringLiteral("index.m3u8")),
            QStringLiteral("-c"), QStringLiteral("copy"), QStringLiteral("-bsf:a"), QStringLiteral("aac_adtstoasc"),
            QStringLiteral("-movflags"), QStringLiteral("+faststart"),
            QDir(work.path()).filePath(QString::fromLatin1(kMp4Name))};
        // Repacks the finished playlist without encoding again, so the first run must have ended
        // well. The filter changes the AAC framing from the one MPEG-TS uses to the one MP4 needs.
        p.start(ffmpeg, mp4Args);
        if (!p.waitForFinished(kFfmpegTimeoutMs) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
            return fail(QStringLiteral("ffmpeg failed: ") + QString::fromLocal8Bit(p.readAll()).trimmed());
        // rename does not replace an existing folder, so an incomplete clip is cleared first, and
        // only once both runs have succeeded.
        QDir(target).removeRecursively();
        if (!QDir().rename(work.path(), target))
            return fail(QStringLiteral("cannot move the clip to ") + target);
        work.setAutoRemove(false);
    }
    return true;
}

QByteArray DemoMedia::clipFile(int clip, const QString& file) const
{
    // Clip and name are checked before a path is built from them. A refused name and a missing
    // file both give an empty array, which the media route answers with 404.
    if (clip < 0 || clip >= kClipCount || !demo_media_detail::isClipFileName(file))
        return {};
    QFile f(QDir(clipFolder(clip)).filePath(file));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

QByteArray DemoMedia::clipContentType(const QString& file)
{
    if (file.endsWith(QLatin1String(".mp4")))
        return QByteArray("video/mp4");
    return file.endsWith(QLatin1String(".m3u8")) ? QByteArray("application/vnd.apple.mpegurl") : QByteArray("video/mp2t");
}

QByteArray DemoMedia::poster(const DemoTitle& title)
{
    using namespace demo_media_detail;
    QImage image(kPosterWidth, kPosterHeight, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, kPosterWidth, kPosterHeight);
    g.setColorAt(0, hueColor(title.animeId, 0, 110));
    g.setColorAt(1, hueColor(title.animeId, 140, 45));
    p.fillRect(image.rect(), g);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(hueColor(title.animeId, 60, 170));
    // From 40 to 89 pixels: title 123 gets 40 + 23 = 63.
    const int r = 40 + title.animeId % 50;
    p.drawEllipse(QPoint(kPosterWidth * 2 / 3, kPosterHeight / 3), r, r);
    drawNames(p, image.rect().adjusted(14, 14, -14, -16), title, 20);
    // The painter has to be finished with the image before it is encoded.
    p.end();
    return png(image);
}

// `index` turns the background's hue by 47 degrees a step and moves the left ends of the lines
// down by 7 pixels, while the line colour follows the title alone. So the shots of one title
// differ but belong together.
QByteArray DemoMedia::screenshot(const DemoTitle& title, int index)
{
    using namespace demo_media_detail;
    QImage image(kScreenshotWidth, kScreenshotHeight, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient g(0, kScreenshotHeight, kScreenshotWidth, 0);
    g.setColorAt(0, hueColor(title.animeId + index, 200, 60));
    g.setColorAt(1, hueColor(title.animeId + index, 20, 140));
    p.fillRect(image.rect(), g);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(hueColor(title.animeId, 90, 200), 6));
    for (int i = 0; i < 5; ++i)
        p.drawLine(0, 60 + i * 50 + index * 7, kScreenshotWidth, 20 + i * 60);
    drawNames(p, image.rect().adjusted(20, 20, -20, -20), title, 26);
    p.end();
    return png(image);
}

} // namespace fakeserver
