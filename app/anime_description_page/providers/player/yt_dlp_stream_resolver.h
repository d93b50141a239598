#pragma once
// The production trailer stream resolver: runs yt-dlp (the program named by the build setting
// `ytDlpProgram`, "yt-dlp" from PATH by default) once per manifest request, with an argument list
// (never a shell):
//   --extractor-args "youtube:player_client=<clients, lower-case, comma-separated>"
//   -J --no-playlist --no-exec -- <video id>
// and maps the formats of its JSON answer to muxed, HLS, video-only and audio-only streams.
// A run that cannot start (no program), exits with an error, outlives its 30 s limit (it is
// killed) or prints something that is not the expected JSON fails the request.
#include <QString>
#include <memory>

#include "anime_description_page/providers/player/youtube_stream_resolver.h"

class YtDlpStreamResolver final : public YoutubeStreamResolver {
public:
    static constexpr qint64 kRunTimeoutMs = 30'000;
    static constexpr qsizetype kMaxOutputBytes = 16 * 1024 * 1024;

    // Over BuildSettings::instance().ytDlpProgram, unless a program is given.
    explicit YtDlpStreamResolver(QString program = QString());
    ~YtDlpStreamResolver() override;

    QCoro::Task<YoutubeStreamManifest> manifest(QString videoId, QStringList clients) override;
    void close() override;

    // The argument list of one run.
    static QStringList arguments(const QString& videoId, const QStringList& clients);
    // The manifest in yt-dlp's JSON answer; nothing (and `error` set) when it is not the expected
    // JSON. Never throws.
    static std::optional<YoutubeStreamManifest> readManifest(const QByteArray& json, QString* error = nullptr);

private:
    struct Shared;
    QString program_;
    std::shared_ptr<Shared> shared_;
};
