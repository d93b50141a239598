/*
 * Turns a video id into stream URLs by running an external program once per request and reading
 * the JSON it prints. manifest() checks the id, starts the process and suspends until the finish,
 * failed-start or time-limit handler completes its future, then cleans up and passes the bytes to
 * readManifest(). The closed flag and the list of running processes sit in a block that each
 * request co-owns, because the resolver may be destroyed while a request is suspended; after the
 * co_await only that block, locals and static members are used.
 */
#include "anime_description_page/providers/player/yt_dlp_stream_resolver.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QProcess>
#include <stdexcept>

#include "utils/async.h"
#include "utils/build_settings.h"
#include "utils/clock.h"

namespace yt_dlp_stream_resolver_detail {
// Until a handler fills it in, exitCode stays at -1, so a run that never reported an exit code
// cannot pass for a success.
struct RunResult {
    bool started = true;
    bool timedOut = false;
    int exitCode = -1;
    bool crashed = false;
    QByteArray output;
};
} // namespace yt_dlp_stream_resolver_detail

using yt_dlp_stream_resolver_detail::RunResult;

// Entries are QPointers, which turn null when a process is deleted, so close() can skip them.
struct YtDlpStreamResolver::Shared {
    bool closed = false;
    QList<QPointer<QProcess>> running;
};

YtDlpStreamResolver::YtDlpStreamResolver(QString program)
    : program_(program.isEmpty() ? BuildSettings::instance().ytDlpProgram : std::move(program)),
      shared_(std::make_shared<Shared>())
{
    if (program_.isEmpty())
        program_ = QStringLiteral("yt-dlp");
}

YtDlpStreamResolver::~YtDlpStreamResolver()
{
    close();
}

// Does not wait: the kill makes each process finish, which wakes its request, and the request then
// finds the closed flag and throws. Closing is permanent, as nothing sets the flag back.
void YtDlpStreamResolver::close()
{
    shared_->closed = true;
    for (const auto& process : shared_->running)
        if (process)
            process->kill();
}

QStringList YtDlpStreamResolver::arguments(const QString& videoId, const QStringList& clients)
{
    QStringList lower;
    for (const QString& c : clients)
        lower << c.toLower();
    // Clients "ANDROID" and "Web" become youtube:player_client=android,web. The "--" ends the
    // options, so an id that starts with a dash is not read as one.
    return {QStringLiteral("--extractor-args"), QStringLiteral("youtube:player_client=") + lower.join(QLatin1Char(',')),
            QStringLiteral("-J"), QStringLiteral("--no-playlist"), QStringLiteral("--no-exec"), QStringLiteral("--"),
            videoId};
}

// Entries that are not objects or lack an http(s) URL are skipped, so a well-formed answer can
// give an empty manifest, which still counts as success.
std::optional<YoutubeStreamManifest> YtDlpStreamResolver::readManifest(const QByteArray& json, QString* error)
{
    QJsonParseError parse;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parse);
    const auto fail = [error](const QString& why) -> std::optional<YoutubeStreamManifest> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    if (parse.error != QJsonParseError::NoError || !doc.isObject())
        return fail(QStringLiteral("not a JSON object"));
    const QJsonValue formats = doc.object().value(QStringLiteral("formats"));
    if (!formats.isArray())
        return fail(QStringLiteral("no formats list"));
    YoutubeStreamManifest m;
    for (const QJsonValue& v : formats.toArray()) {
        if (!v.isObject())
            continue;
        const QJsonObject f = v.toObject();
        const QString url = f.value(QStringLiteral("url")).toString();
        if (!url.startsWith(QLatin1String("https://")) && !url.startsWith(QLatin1String("http://")))
            continue;
        const QString protocol = f.value(QStringLiteral("protocol")).toString();
        // A missing or non-string codec falls back to "none", so it is treated like a track
        // declared absent.
        const QString vcodec = f.value(QStringLiteral("vcodec")).toString(QStringLiteral("none"));
        const QString acodec = f.value(QStringLiteral("acodec")).toString(QStringLiteral("none"));
        const bool hasVideo = !vcodec.isEmpty() && vcodec != QLatin1String("none");
        const bool hasAudio = !acodec.isEmpty() && acodec != QLatin1String("none");
        // Tested before the codecs, so an HLS entry goes to the hls list whatever tracks it has.
        // The prefix also matches m3u8_native.
        if (protocol.startsWith(QLatin1String("m3u8"))) {
            m.hls << url;
        } else if (hasVideo && hasAudio) {
            YoutubeMuxedStream s;
            s.url = url;
            // tbr is in kbit/s: 696.5 becomes 696500 bit/s, and a missing value becomes 0.
            s.bitrate = qint64(f.value(QStringLiteral("tbr")).toDouble() * 1000.0);
            s.container = f.value(QStringLiteral("ext")).toString();
            s.qualityLabel = f.value(QStringLiteral("format_note")).toString();
            m.muxed << s;
        } else if (hasVideo) {
            m.videoOnly << url;
        } else if (hasAudio) {
            m.audioOnly << url;
        }
    }
    return m;
}

QCoro::Task<YoutubeStreamManifest> YtDlpStreamResolver::manifest(QString videoId, QStringList clients)
{
    if (shared_->closed)
        throw std::runtime_error("YouTube resolver closed");
    // The parsed id must equal the input, so text that merely contains an id is refused and a bare
    // id is what reaches the command line.
    if (!YoutubeStreamResolver::parseVideoId(videoId) || *YoutubeStreamResolver::parseVideoId(videoId) != videoId)
        throw std::invalid_argument("not a YouTube video id");

    auto shared = shared_;
    auto* process = new QProcess();
    process->setProgram(program_);
    process->setArguments(arguments(videoId, clients));
    process->setProcessChannelMode(QProcess::SeparateChannels);
    // With the null device as input the program reads end of file at once instead of waiting for
    // an answer.
    process->setStandardInputFile(QProcess::nullDevice());
    shared->running << QPointer<QProcess>(process);

    Completer<RunResult> done;
    auto result = std::make_shared<RunResult>();
    QObject::connect(process, &QProcess::readyReadStandardOutput, process, [process, result] {
        result->output += process->readAllStandardOutput();
        // Past 16777216 bytes the run is killed; finished then completes the request, and the size
        // test further down rejects it.
        if (result->output.size() > kMaxOutputBytes)
            process->kill();
    });
    QObject::connect(process, &QProcess::errorOccurred, process, [done, result](QProcess::ProcessError e) mutable {
        // QProcess emits no finished signal after a failed start, so this case must complete the
        // request itself. A crash is left to the finished handler.
        if (e == QProcess::FailedToStart) {
            result->started = false;
            done.complete(*result);
        }
    });
    QObject::connect(process, &QProcess::finished, process, [process, done, result](int code, QProcess::ExitStatus status) mutable {
        result->output += process->readAllStandardOutput();
        result->exitCode = code;
        result->crashed = status == QProcess::CrashExit;
        done.complete(*result);
    });
    // The timeout is recorded and handed over before the kill, so the request reports a timeout
    // and not the crash exit that the kill causes.
    ClockTimerHandle limit = Clock::instance().schedule(kRunTimeoutMs, process, [process, done, result]() mutable {
        result->timedOut = true;
        done.complete(*result);
        process->kill();
    });
    // Started last, because a failed start can be reported from inside start(), before a later
    // connect would take effect.
    process->start();

    const RunResult run = co_await done.future();
    limit->cancel();
    shared->running.removeAll(QPointer<QProcess>(process));
    // Must come before the connect below, which it would otherwise remove. A process still running
    // is deleted only after it finishes, since the QProcess destructor would block waiting for it.
    process->disconnect();
    if (process->state() != QProcess::NotRunning) {
        process->kill();
        QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
    } else {
        process->deleteLater();
    }

    // Checked first because a run killed by close() also looks crashed and would be reported as a
    // yt-dlp failure.
    if (shared->closed)
        throw std::runtime_error("YouTube resolver closed");
    if (!run.started)
        throw std::runtime_error("yt-dlp could not be started");
    if (run.timedOut)
        throw std::runtime_error("TimeoutException: yt-dlp did not answer in 30s");
    if (run.crashed || run.exitCode != 0 || run.output.size() > kMaxOutputBytes)
        throw std::runtime_error(QStringLiteral("yt-dlp failed with exit code %1").arg(run.exitCode).toStdString());
    QString error;
    auto parsed = readManifest(run.output, &error);
    if (!parsed)
        throw std::runtime_error(("FormatException: yt-dlp answer is " + error).toStdString());
    co_return *parsed;
}
