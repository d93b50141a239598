#pragma once
// Pictures and video of the demo backend.
//
// Posters and screenshots are drawn on request (a gradient from the title's id, its names on top)
// and encoded as PNG; the same title always gives the same picture. Episodes play a few short HLS
// clips made once with ffmpeg and kept in a cache folder (the build tree): a later start finds
// them and spends no time. A clip is made in a temporary folder and renamed into place, so a
// broken run never leaves a half clip behind.
//
// Drawing text needs a QGuiApplication.
#include <QByteArray>
#include <QString>

namespace fakeserver {

struct DemoTitle;

class DemoMedia {
public:
    static constexpr int kClipCount = 3;
    static constexpr int kClipSeconds = 4;
    static constexpr int kSegmentSeconds = 2;
    static constexpr int kPosterWidth = 225;
    static constexpr int kPosterHeight = 320;
    static constexpr int kScreenshotWidth = 640;
    static constexpr int kScreenshotHeight = 360;
    static constexpr int kFfmpegTimeoutMs = 60000;
    // The clip as one MP4 file, beside its playlist.
    static constexpr const char* kMp4Name = "clip.mp4";

    explicit DemoMedia(QString cacheFolder);

    // Makes the missing clips. False, with the reason in `error`, when ffmpeg is missing or fails.
    bool prepareClips(QString* error = nullptr);
    // Folder of clip `clip` (0 <= clip < kClipCount): index.m3u8 and its segments, and kMp4Name.
    QString clipFolder(int clip) const;
    // Bytes of `file` of clip `clip`; empty when the clip or the file does not exist or the name is
    // not a plain playlist or segment name (nothing outside the clip folder is ever read).
    QByteArray clipFile(int clip, const QString& file) const;
    // Content type for a clip file name.
    static QByteArray clipContentType(const QString& file);

    static QByteArray poster(const DemoTitle& title);
    static QByteArray screenshot(const DemoTitle& title, int index);

private:
    QString cacheFolder_;
};

} // namespace fakeserver
