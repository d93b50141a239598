#pragma once
// Test media made with ffmpeg, once per test process, in a temp folder that lives until exit:
//   - hls320:  32 s HLS VOD at 320x240 (1 s segments, "index.m3u8" + "segNNN.ts"), with audio
//   - hls720:  2 s HLS VOD at 1280x720
//   - hls20s:  20 s HLS VOD at 320x240 (2 s segments): short enough to look suspicious to the engine
//   - hls40s:  40 s HLS VOD at 320x240 (2 s segments)
//   - mp4:     3 s MP4 at 320x240 with audio
// Each HLS entry is a folder; the MP4 entry is a file path. Fails the test process when ffmpeg
// is missing or fails.
#include <QString>

namespace testsupport {

struct GeneratedStreams {
    QString root;
    QString hls320;
    QString hls720;
    QString hls20s;
    QString hls40s;
    QString mp4;
};

const GeneratedStreams& generatedStreams();

} // namespace testsupport
