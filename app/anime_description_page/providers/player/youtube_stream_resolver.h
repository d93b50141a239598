#pragma once
// The stream manifest of a YouTube video as the trailer player needs it, and the resolver that
// fetches it for a video id and a list of client profiles. The production resolver runs yt-dlp
// (YtDlpStreamResolver); tests use a fake program in its place.
#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

struct YoutubeMuxedStream {
    QString url;
    qint64 bitrate = 0; // bits per second
    QString container;
    QString qualityLabel;
};

struct YoutubeStreamManifest {
    QList<YoutubeMuxedStream> muxed; // audio and video together
    QStringList hls;                 // HLS stream URLs
    QStringList videoOnly;
    QStringList audioOnly;

    // The muxed stream with the highest bitrate (the first of equals), or nothing.
    std::optional<YoutubeMuxedStream> highestBitrateMuxed() const;
};

class YoutubeStreamResolver {
public:
    virtual ~YoutubeStreamResolver() = default;
    // The manifest of `videoId` as seen by the clients named (YouTube client names, such as
    // "ANDROID" and "MWEB"). Throws on any failure.
    virtual QCoro::Task<YoutubeStreamManifest> manifest(QString videoId, QStringList clients) = 0;
    // Stops requests under way; later requests fail.
    virtual void close() = 0;

    // The 11-character video id of a YouTube link ("watch?v=", "youtu.be/", "/embed/", "/shorts/",
    // "/live/") or of a bare id, trimmed; nothing when the text holds no valid id.
    static std::optional<QString> parseVideoId(const QString& text);
};
