#pragma once
// Test media made with ffmpeg, once per test process, in a temp folder that lives until exit:
//   - hls320:  32 s HLS VOD at 320x240 (1 s segments, "index.m3u8" + "segNNN.ts"), with audio
//   - hls720:  2 s HLS VOD at 1280x720
//   - hls20s:  20 s HLS VOD at 320x240 (2 s segments): short enough to look suspicious to the engine
//   - hls40s:  40 s HLS VOD at 320x240 (2 s segments)
//   - mp4:     3 s MP4 at 320x240 with audio
//   - still:   20 s MP4 at 320x240, video only, index first, 5 frames a second, every frame a
//              picture of its own (MJPEG); `stillTwoFramesBytes` is where its third frame starts:
//              the bytes before it let a player show the first picture (it needs the next frame to
//              show one) and never move on
// Each HLS entry is a folder; the MP4 entry is a file path. Fails the test process when ffmpeg
// is missing or fails.
#include <QByteArray>
#include <QString>

namespace testsupport {

struct GeneratedStreams {
    QString root;
    QString hls320;
    QString hls720;
    QString hls20s;
    QString hls40s;
    QString mp4;
    QString still;
    qint64 stillTwoFramesBytes = 0;
};

const GeneratedStreams& generatedStreams();

// HLS for the download engine, made on first use (3 s clip, 1 s segments):
//   - master: "master.m3u8" with three variants, in this order:
//       1920x1080 "v1080/index.m3u8" (MPEG-TS),
//       1280x720  "v720/index.m3u8"  (MPEG-TS, AES-128: #EXT-X-KEY URI="key.bin", key in v720/key.bin),
//       854x480   "v480/index.m3u8"  (fMP4: #EXT-X-MAP URI="init.mp4", segments "segNNN.m4s");
//   - aesKey: the 16 key bytes of v720.
struct DownloadStreams {
    QString master;
    QByteArray aesKey;
};

const DownloadStreams& downloadStreams();

} // namespace testsupport
