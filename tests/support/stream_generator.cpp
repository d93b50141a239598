/*
 * Produces the media fixtures with ffmpeg the first time a test asks for them and keeps them for
 * the rest of the process. Synthetic clips are encoded once, then repackaged as HLS without
 * re-encoding. The download set is cut from a clip of the base set and lives in the same temporary
 * folder, so asking for it generates the base set first. A failing ffmpeg or ffprobe run ends the
 * process through qFatal, so callers have no error result to check.
 */
#include "support/stream_generator.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QtGlobal>

namespace testsupport {

namespace stream_generator_detail {

// Blocks for up to two minutes a run. Standard error is merged into the output so that the fatal
// message carries ffmpeg's own words, and `-y` overwrites instead of waiting for an answer.
void ffmpeg(const QStringList& args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("ffmpeg"), QStringList{"-hide_banner", "-loglevel", "error", "-y"} + args);
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        qFatal("stream generator: ffmpeg failed: %s", p.readAll().constData());
}

void makeClip(const QString& out, int seconds, const QString& size, bool audio)
{
    QStringList args = {"-f", "lavfi", "-i", QStringLiteral("testsrc=duration=%1:size=%2:rate=25").arg(seconds).arg(size)};
    if (audio)
        args += {"-f", "lavfi", "-i", QStringLiteral("sine=frequency=440:duration=%1").arg(seconds)};
    // At 25 frames a second, `-g 25` puts keyframes at most one second apart, which lets makeHls
    // cut one-second segments.
    args += {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-g", "25"};
    if (audio)
        args += {"-c:a", "aac", "-shortest"};
    args << out;
    ffmpeg(args);
}

// Stream copy can cut only at keyframes, so `segmentSeconds` works only as finely as the clip's
// keyframe spacing. List size 0 keeps every segment in the playlist instead of just the latest
// ones.
void makeHls(const QString& clip, const QString& folder, int segmentSeconds)
{
    QDir().mkpath(folder);
    ffmpeg({"-i", clip, "-c", "copy", "-f", "hls", "-hls_time", QString::number(segmentSeconds), "-hls_list_size", "0",
            "-hls_playlist_type", "vod", "-hls_segment_filename", folder + "/seg%03d.ts", folder + "/index.m3u8"});
}

// Byte offset of the video packet `index` of `file` (ffprobe's "pos").
qint64 packetOffset(const QString& file, int index)
{
    QProcess p;
    // Reads only the first index + 1 packets: index 2 asks for `%+#3` and takes the third line of
    // the answer.
    p.start(QStringLiteral("ffprobe"), {"-v", "error", "-select_streams", "v:0", "-show_entries", "packet=pos", "-of", "csv=p=0",
                                        "-read_intervals", "%+#" + QString::number(index + 1), file});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        qFatal("stream generator: ffprobe failed");
    const QList<QByteArray> lines = p.readAllStandardOutput().trimmed().split('\n');
    bool ok = false;
    const qint64 pos = lines.size() > index ? lines.at(index).trimmed().toLongLong(&ok) : 0;
    // Offset 0 counts as failure too, since a container header precedes the first packet.
    if (!ok || pos <= 0)
        qFatal("stream generator: no packet %d in %s", index, qPrintable(file));
    return pos;
}

GeneratedStreams generate()
{
    // Static, because the returned paths must stay valid after this function ends.
    static QTemporaryDir dir; // removed at exit
    if (!dir.isValid())
        qFatal("stream generator: no temp folder");
    GeneratedStreams s;
    s.root = dir.path();
    s.mp4 = s.root + "/clip320.mp4";
    makeClip(s.mp4, 3, "320x240", true);
    // Streaming fixtures are longer than 30 s: the engine reopens shorter HLS once.
    const QString clip32 = s.root + "/clip32.mp4";
    makeClip(clip32, 32, "320x240", true);
    s.hls320 = s.root + "/hls320";
    makeHls(clip32, s.hls320, 1);
    const QString clip720 = s.root + "/clip720.mp4";
    makeClip(clip720, 2, "1280x720", true);
    s.hls720 = s.root + "/hls720";
    makeHls(clip720, s.hls720, 1);
    const QString clip20 = s.root + "/clip20.mp4";
    makeClip(clip20, 20, "320x240", true);
    s.hls20s = s.root + "/hls20s";
    makeHls(clip20, s.hls20s, 2);
    const QString clip40 = s.root + "/clip40.mp4";
    makeClip(clip40, 40, "320x240", true);
    s.hls40s = s.root + "/hls40s";
    makeHls(clip40, s.hls40s, 2);
    s.still = s.root + "/still.mp4";
    // MJPEG frames decode independently, and `+faststart` puts the index ahead of the frames, so
    // the beginning of the file is playable without the rest.
    ffmpeg({"-f", "lavfi", "-i", "testsrc=duration=20:size=320x240:rate=5", "-c:v", "mjpeg", "-q:v", "8", "-movflags",
            "+faststart", s.still});
    // The third packet's offset equals the number of bytes before it: the header plus two whole
    // frames, or 0.4 s at 5 frames a second.
    s.stillTwoFramesBytes = packetOffset(s.still, 2);
    return s;
}

DownloadStreams generateDownloadStreams(const GeneratedStreams& base)
{
    DownloadStreams d;
    d.master = base.root + "/dlmaster";
    const QString v1080 = d.master + "/v1080";
    const QString v720 = d.master + "/v720";
    const QString v480 = d.master + "/v480";
    // All three variants repackage the same 320x240 clip; the resolutions in the master playlist
    // are only declared. They differ in packaging: plain TS, encrypted TS and fragmented MP4.
    makeHls(base.mp4, v1080, 1);
    QDir().mkpath(v720);
    d.aesKey = QByteArray::fromHex("009e604a6e419cd6a010ed980eea3d8a");
    QFile key(v720 + "/key.bin");
    QFile info(base.root + "/dl_keyinfo");
    // HLS AES-128 needs a key of exactly 16 bytes, hence the check on the written length.
    if (!key.open(QIODevice::WriteOnly) || key.write(d.aesKey) != 16 || !info.open(QIODevice::WriteOnly))
        qFatal("stream generator: cannot write the key");
    // Both files are closed before ffmpeg starts, because QFile may still hold the written bytes
    // in its buffer.
    key.close();
    // The first line is the key URI put into the playlist, relative to it; the second is the path
    // from which ffmpeg reads the key.
    info.write("key.bin\n" + (v720 + "/key.bin").toUtf8() + "\n");
    info.close();
    ffmpeg({"-i", base.mp4, "-c", "copy", "-f", "hls", "-hls_time", "1", "-hls_list_size", "0", "-hls_playlist_type", "vod",
            "-hls_key_info_file", base.root + "/dl_keyinfo", "-hls_segment_filename", v720 + "/seg%03d.ts",
            v720 + "/index.m3u8"});
    QDir().mkpath(v480);
    ffmpeg({"-i", base.mp4, "-c", "copy", "-f", "hls", "-hls_time", "1", "-hls_list_size", "0", "-hls_playlist_type", "vod",
            "-hls_segment_type", "fmp4", "-hls_fmp4_init_filename", "init.mp4", "-hls_segment_filename",
            v480 + "/seg%03d.m4s", v480 + "/index.m3u8"});
    QFile master(d.master + "/master.m3u8");
    if (!master.open(QIODevice::WriteOnly))
        qFatal("stream generator: cannot write the master playlist");
    master.write("#EXTM3U\n"
                 "#EXT-X-STREAM-INF:BANDWIDTH=3000000,RESOLUTION=1920x1080\nv1080/index.m3u8\n"
                 "#EXT-X-STREAM-INF:BANDWIDTH=1500000,RESOLUTION=1280x720\nv720/index.m3u8\n"
                 "#EXT-X-STREAM-INF:BANDWIDTH=800000,RESOLUTION=854x480\nv480/index.m3u8\n");
    return d;
}

} // namespace stream_generator_detail

const DownloadStreams& downloadStreams()
{
    // The nested call completes the base set first; both statics are initialised once, so later
    // calls return the same object.
    static const DownloadStreams s = stream_generator_detail::generateDownloadStreams(generatedStreams());
    return s;
}

const GeneratedStreams& generatedStreams()
{
    static const GeneratedStreams s = stream_generator_detail::generate();
    return s;
}

} // namespace testsupport
