/*
 * Turns a download job into manifest JSON and back, and answers from its parts how far it has come
 * and whether it can be played. A read goes from bytes through decode() and the two fromJson()
 * functions, then readManifest() moves the paths onto the folder actually read and refuses the job
 * if a part would lie outside it. Writing mirrors this: encode() nests each part's toJson(). Jobs
 * and parts are changed by copying, with copyWith() starting the new job without a cached
 * playability answer. The enum name functions serve both directions, so their texts are part of
 * the stored format.
 */
#include "downloads/models/download_job.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonValue>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <system_error>

#include "downloads/models/download_error.h"
#include "downloads/models/download_json.h"
#include "downloads/models/download_settings.h"
#include "utils/clock.h"
#include "utils/iso8601.h"
#include "utils/json_read.h"

namespace download_job_detail {

constexpr int kIndent = 2;

// Keeps the key in the manifest when the value is absent. An empty string is still written as a
// string, so it stays distinct from null.
QJsonValue textOrNull(const std::optional<QString>& v)
{
    return v ? QJsonValue(*v) : QJsonValue(QJsonValue::Null);
}

// Finds the enumerator by running `name` over `values` and comparing texts, so reading accepts
// exactly what writing produces. Missing or unknown text gives `def`: a status of "paused" is read
// as failed, because the callers pass failed for it.
template <typename E, size_t N>
E enumFrom(const std::optional<QString>& text, const E (&values)[N], QString (*name)(E), E def)
{
    if (!text)
        return def;
    for (E v : values) {
        if (name(v) == *text)
            return v;
    }
    return def;
}

// Each table must list every enumerator of its type. One left out would still be written under its
// name but read back as the default.
constexpr DownloadStatus kStatuses[] = {DownloadStatus::queued, DownloadStatus::downloading, DownloadStatus::failed,
                                        DownloadStatus::completed, DownloadStatus::canceled};
constexpr DownloadJobKind kJobKinds[] = {DownloadJobKind::hls, DownloadJobKind::singleFile};
constexpr DownloadPartKind kPartKinds[] = {DownloadPartKind::segment, DownloadPartKind::resource, DownloadPartKind::media};
constexpr DownloadSourceType kSourceTypes[] = {DownloadSourceType::direct, DownloadSourceType::kodik};

// Halves away from zero, clamped to 0..100.
int percentOf(double value)
{
    const double r = std::round(value);
    // The clamp matters when more bytes were counted than the total announced: 150 of 100 gives
    // 150.0 here and 100 as the result.
    return int(std::clamp(r, 0.0, 100.0));
}

// A zero-length file counts as missing, as does a directory of that name.
bool hasBytes(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() && info.isFile() && info.size() > 0;
}

} // namespace download_job_detail

// Anything but hls is written as "singleFile", so a further kind would need a branch of its own
// here and an entry in kJobKinds.
QString downloadJobKindName(DownloadJobKind v)
{
    return v == DownloadJobKind::hls ? QStringLiteral("hls") : QStringLiteral("singleFile");
}

QString downloadPartKindName(DownloadPartKind v)
{
    switch (v) {
    case DownloadPartKind::segment: return QStringLiteral("segment");
    case DownloadPartKind::resource: return QStringLiteral("resource");
    case DownloadPartKind::media: return QStringLiteral("media");
    }
    return {};
}

// These texts are stored in manifests. Changing one makes enumFrom() miss it in the manifests
// already on disk, which would then read as failed.
QString downloadStatusName(DownloadStatus v)
{
    switch (v) {
    case DownloadStatus::queued: return QStringLiteral("queued");
    case DownloadStatus::downloading: return QStringLiteral("downloading");
    case DownloadStatus::failed: return QStringLiteral("failed");
    case DownloadStatus::completed: return QStringLiteral("completed");
    case DownloadStatus::canceled: return QStringLiteral("canceled");
    }
    // Reached only by a value outside the enumeration; with no default label, compilers can warn
    // when a new status lacks a case.
    return {};
}

QString downloadSourceTypeName(DownloadSourceType v)
{
    return v == DownloadSourceType::direct ? QStringLiteral("direct") : QStringLiteral("kodik");
}

// --- DownloadPart ------------------------------------------------------------------------------

DownloadPart DownloadPart::copyWith(const Changes& c) const
{
    // An unset field in `c` means "keep", not "clear", so copyWith() cannot empty an optional such
    // as etag; the error alone has a flag for that.
    DownloadPart p = *this;
    if (c.path) p.path = *c.path;
    if (c.status) p.status = *c.status;
    if (c.attempts) p.attempts = *c.attempts;
    if (c.bytesDownloaded) p.bytesDownloaded = *c.bytesDownloaded;
    if (c.bytesTotal) p.bytesTotal = *c.bytesTotal;
    if (c.etag) p.etag = *c.etag;
    if (c.lastModified) p.lastModified = *c.lastModified;
    if (c.error) p.error = *c.error;
    // Runs after the assignment above, so clearError wins when both are given.
    if (c.clearError) p.error.reset();
    return p;
}

bool DownloadPart::isAvailableOnDisk() const
{
    // The status is tested first, so an unfinished part costs no disk access and a partly written
    // file is never taken for a whole one.
    if (status != DownloadStatus::completed)
        return false;
    return kind == DownloadPartKind::segment ? isIntactSegmentFile(path) : download_job_detail::hasBytes(path);
}

// Tells a cut segment by its length. 376 bytes is two whole packets and passes at once; 400 bytes
// leaves a remainder of 24, so the first byte decides: 0x47 means a cut transport stream and
// fails, another value means a different format and passes.
bool DownloadPart::isIntactSegmentFile(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile() || info.size() <= 0)
        return false;
    const qint64 size = info.size();
    if (size % kTsPacketBytes == 0)
        return true;
    // Only a transport stream (its first byte the sync byte) is held to whole packets.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    char first = 0;
    if (file.read(&first, 1) != 1)
        return false;
    // The cast keeps the comparison in unsigned values, since plain char may be signed.
    return static_cast<unsigned char>(first) != kTsSyncByte;
}

// Index, path and url are required, the rest have defaults. A bad field does not stop the reading;
// the reader remembers it and the check at the end refuses the whole part.
std::optional<DownloadPart> DownloadPart::fromJson(const QJsonObject& json, QString* error)
{
    using namespace download_job_detail;
    ModelJsonReader r(json, "DownloadPart");
    DownloadPart p;
    p.index = r.reqInt(QStringLiteral("index"));
    p.path = r.reqString(QStringLiteral("path"));
    p.url = r.reqString(QStringLiteral("url"));
    p.duration = r.optDouble(QStringLiteral("duration"));
    p.attempts = r.optInt(QStringLiteral("attempts")).value_or(0);
    p.status = enumFrom(enumText(r, QStringLiteral("status")), kStatuses, downloadStatusName, DownloadStatus::failed);
    p.error = r.optString(QStringLiteral("error"));
    p.kind = enumFrom(enumText(r, QStringLiteral("kind")), kPartKinds, downloadPartKindName, DownloadPartKind::segment);
    p.bytesDownloaded = r.optInt(QStringLiteral("bytesDownloaded")).value_or(0);
    p.bytesTotal = r.optInt(QStringLiteral("bytesTotal"));
    p.etag = r.optString(QStringLiteral("etag"));
    p.lastModified = r.optString(QStringLiteral("lastModified"));
    const QJsonValue headers = json.value(QStringLiteral("headers"));
    if (headers.isObject()) {
        QMap<QString, QString> map;
        const QJsonObject o = headers.toObject();
        for (auto it = o.begin(); it != o.end(); ++it) {
            const QJsonValue v = it.value();
            // A value that is not a string is kept as its JSON text, so that the map holds strings
            // only.
            map.insert(it.key(), v.isString() ? v.toString() : QString::fromUtf8(Json::encode(v)));
        }
        // An empty object gives an empty map, which is not the same as absent headers. Null or a
        // missing key leaves them absent, and any other type refuses the part.
        p.headers = map;
    } else if (!headers.isUndefined() && !headers.isNull()) {
        r.fail(QStringLiteral("headers"), QStringLiteral("is not readable"));
    }
    if (!r.ok()) {
        if (error)
            *error = r.error();
        return std::nullopt;
    }
    return p;
}

QByteArray DownloadPart::toJson(int indent) const
{
    using namespace download_job_detail;
    // The nested object is built first because it goes in as ready-made JSON text; without headers
    // that text is the literal null.
    QByteArray headersJson = "null";
    if (headers) {
        OrderedJsonWriter h;
        for (auto it = headers->cbegin(); it != headers->cend(); ++it)
            h.add(it.key(), it.value());
        headersJson = h.toJson(indent);
    }
    OrderedJsonWriter w;
    w.add(QStringLiteral("index"), index)
        .add(QStringLiteral("path"), path)
        .add(QStringLiteral("url"), url)
        .add(QStringLiteral("duration"), duration ? QJsonValue(*duration) : QJsonValue(QJsonValue::Null))
        .add(QStringLiteral("attempts"), attempts)
        .add(QStringLiteral("status"), downloadStatusName(status))
        .add(QStringLiteral("error"), textOrNull(error))
        .add(QStringLiteral("kind"), downloadPartKindName(kind))
        .add(QStringLiteral("bytesDownloaded"), bytesDownloaded)
        .add(QStringLiteral("bytesTotal"), bytesTotal ? QJsonValue(*bytesTotal) : QJsonValue(QJsonValue::Null))
        .add(QStringLiteral("etag"), textOrNull(etag))
        .add(QStringLiteral("lastModified"), textOrNull(lastModified))
        .addRaw(QStringLiteral("headers"), headersJson);
    return w.toJson(indent);
}

// --- DownloadJob -------------------------------------------------------------------------------

DownloadJob DownloadJob::copyWith(const Changes& c) const
{
    DownloadJob j = *this;
    if (c.sourceLink) j.sourceLink = *c.sourceLink;
    if (c.status) j.status = *c.status;
    if (c.parts) j.parts = *c.parts;
    if (c.outputPath) j.outputPath = *c.outputPath;
    if (c.serverSideIp) j.serverSideIp = *c.serverSideIp;
    if (c.metadata) j.metadata = *c.metadata;
    if (c.directPlaylistUrl) j.directPlaylistUrl = *c.directPlaylistUrl;
    if (c.directPlaylistResolvedAt) j.directPlaylistResolvedAt = *c.directPlaylistResolvedAt;
    if (c.error) j.error = *c.error;
    if (c.clearError) j.error.reset();
    // The status, parts or output path may have changed, so an answer cached for the old job must
    // not carry over.
    j.playableCache_.reset();
    j.playableCachedAtMs_ = 0;
    return j;
}

// Keeps the path from its first match of a known subfolder and puts the new directory in front.
// "C:\old\segments\000003.ts" moved to "/dl/job" becomes "/dl/job/segments/000003.ts". Backslashes
// are turned first so that paths written in Windows style match too.
QString DownloadJob::rebasePartPath(const QString& path, const QString& directory)
{
    QString p = path;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    for (const char* dir : {"/segments/", "/resources/", "/media/"}) {
        const int at = p.indexOf(QLatin1String(dir));
        if (at >= 0)
            return directory + p.mid(at);
    }
    // With no known subfolder in the path, the bare file name is taken to be a segment.
    return directory + QStringLiteral("/segments/") + p.section(QLatin1Char('/'), -1);
}

bool DownloadJob::isPartPathInside(const QString& path, const QString& directory)
{
    for (const char* dir : {"/segments/", "/resources/", "/media/"}) {
        const QString prefix = directory + QLatin1String(dir);
        if (!path.startsWith(prefix))
            continue;
        const QString name = path.mid(prefix.size());
        // At most one of the three prefixes can match, so this answer is final. For
        // "<directory>/segments/../x.ts" the name is "../x.ts", refused for its slash. A NUL is
        // refused because system calls would end the path there.
        return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
               !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0));
    }
    return false;
}

QString DownloadJob::fileNameOf(const QString& path)
{
    // With no separator both searches give -1, so the whole text is returned; a trailing separator
    // gives an empty name.
    const int at = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return path.mid(at + 1);
}

DownloadJob DownloadJob::copyForDirectory(const QString& directory) const
{
    DownloadJob j = *this;
    j.folderName = directory;
    // The folder name and the part paths have to move together: playlistPath() is built from the
    // first, the disk checks of the parts use the second.
    for (DownloadPart& p : j.parts)
        p.path = rebasePartPath(p.path, directory);
    return j;
}

// Problems are gathered in the reader and judged once at the end, so the caller gets either a
// whole job or nothing. Enum fields never cause a refusal by an unknown name; they fall back to
// their defaults.
std::optional<DownloadJob> DownloadJob::fromJson(const QJsonObject& json, QString* error)
{
    using namespace download_job_detail;
    ModelJsonReader r(json, "DownloadJob");
    DownloadJob j;
    j.versionNumber = r.optInt(QStringLiteral("version")).value_or(kCurrentVersion);
    j.id = r.reqString(QStringLiteral("id"));
    j.folderName = r.reqString(QStringLiteral("folderName"));
    j.sourceLink = r.reqString(QStringLiteral("sourceLink"));
    j.sourceType = enumFrom(enumText(r, QStringLiteral("sourceType")), kSourceTypes, downloadSourceTypeName,
                            DownloadSourceType::direct);
    j.kind = enumFrom(enumText(r, QStringLiteral("kind")), kJobKinds, downloadJobKindName, DownloadJobKind::hls);
    // An absent quality keeps the member's default, and an unknown name gives the same value, hd.
    if (const auto q = enumText(r, QStringLiteral("selectedQuality")))
        j.selectedQuality = episodeQualityFromName(*q).value_or(EpisodeQuality::hd);
    j.status = enumFrom(enumText(r, QStringLiteral("status")), kStatuses, downloadStatusName, DownloadStatus::failed);
    j.outputPath = r.optString(QStringLiteral("outputPath"));
    j.serverSideIp = r.optString(QStringLiteral("serverSideIp"));
    j.directPlaylistUrl = r.optString(QStringLiteral("directPlaylistUrl"));
    const QJsonValue resolvedAt = json.value(QStringLiteral("directPlaylistResolvedAt"));
    // A value that is not a string is ignored, unlike bad metadata, which refuses the job.
    if (resolvedAt.isString())
        j.directPlaylistResolvedAt = Iso8601::parse(resolvedAt.toString());
    j.error = r.optString(QStringLiteral("error"));
    const QJsonValue metadata = json.value(QStringLiteral("metadata"));
    if (!metadata.isObject()) {
        r.fail(QStringLiteral("metadata"), QStringLiteral("is not readable"));
    } else if (auto m = DownloadedEpisodeMetadata::fromJson(metadata.toObject())) {
        j.metadata = std::move(*m);
    } else {
        r.fail(QStringLiteral("metadata"), QStringLiteral("is not readable"));
    }
    QJsonValue parts = json.value(QStringLiteral("parts"));
    // The list may also be stored under "segments". That key is consulted only when "parts" is
    // missing or null; an empty "parts" array stands as it is.
    if (parts.isUndefined() || parts.isNull())
        parts = json.value(QStringLiteral("segments"));
    if (parts.isArray()) {
        const QJsonArray items = parts.toArray();
        for (const QJsonValue& item : items) {
            // An item that is not an object is skipped, but an object that cannot be read as a
            // part refuses the whole job. With neither key present the job simply has no parts.
            if (!item.isObject())
                continue;
            auto part = DownloadPart::fromJson(item.toObject());
            if (!part) {
                r.fail(QStringLiteral("parts"), QStringLiteral("is not readable"));
                break;
            }
            j.parts.append(std::move(*part));
        }
    } else if (!parts.isUndefined() && !parts.isNull()) {
        r.fail(QStringLiteral("parts"), QStringLiteral("is not readable"));
    }
    if (!r.ok()) {
        if (error)
            *error = r.error();
        return std::nullopt;
    }
    return j;
}

// `error` is filled by whichever step fails, the JSON parsing or the reading of the fields.
std::optional<DownloadJob> DownloadJob::decode(const QByteArray& bytes, QString* error)
{
    const auto object = Json::parseObject(bytes, error);
    if (!object)
        return std::nullopt;
    return fromJson(*object, error);
}

// The order of the add() calls is the key order in the file. Parts and metadata are encoded with
// the same indent and inserted as raw text, which keeps their own key order.
QByteArray DownloadJob::encode() const
{
    using namespace download_job_detail;
    QList<QByteArray> partItems;
    partItems.reserve(parts.size());
    for (const DownloadPart& p : parts)
        partItems.append(p.toJson(kIndent));
    OrderedJsonWriter w;
    w.add(QStringLiteral("version"), versionNumber)
        .add(QStringLiteral("id"), id)
        .add(QStringLiteral("folderName"), folderName)
        .add(QStringLiteral("sourceLink"), sourceLink)
        .add(QStringLiteral("sourceType"), downloadSourceTypeName(sourceType))
        .add(QStringLiteral("kind"), downloadJobKindName(kind))
        .add(QStringLiteral("selectedQuality"), episodeQualityName(selectedQuality))
        .add(QStringLiteral("status"), downloadStatusName(status))
        .add(QStringLiteral("outputPath"), textOrNull(outputPath))
        .add(QStringLiteral("serverSideIp"), textOrNull(serverSideIp))
        .add(QStringLiteral("directPlaylistUrl"), textOrNull(directPlaylistUrl))
        .add(QStringLiteral("directPlaylistResolvedAt"),
             directPlaylistResolvedAt ? QJsonValue(Iso8601::toIsoString(*directPlaylistResolvedAt))
                                      : QJsonValue(QJsonValue::Null))
        .add(QStringLiteral("error"), textOrNull(error))
        .addRaw(QStringLiteral("metadata"), metadata.toJson(kIndent))
        .addRaw(QStringLiteral("parts"), OrderedJsonWriter::arrayJson(partItems, kIndent));
    return w.toJson(kIndent);
}

std::optional<DownloadJob> DownloadJob::readFromDirectorySync(const QString& directory)
{
    namespace fs = std::filesystem;
    const QString path = directory + QLatin1Char('/') + QLatin1String(kManifestFileName);
    std::error_code ec;
    // Neither the folder nor the manifest may be a link, and the manifest must be a regular file
    // (a link to a device or to a huge file elsewhere is never read).
    const fs::file_status folderStatus = fs::symlink_status(fs::path(directory.toStdU16String()), ec);
    if (ec || !fs::is_directory(folderStatus))
        return std::nullopt;
    const fs::path manifest(path.toStdU16String());
    const fs::file_status st = fs::symlink_status(manifest, ec);
    if (ec || !fs::is_regular_file(st))
        return std::nullopt;
    const std::uintmax_t size = fs::file_size(manifest, ec);
    if (ec || size > std::uintmax_t(kMaxManifestBytes))
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Bounded where the bytes arrive: the file may have grown (or been swapped) since the check.
    // The first read asks for the checked size and one byte more (a read sets aside room for all it
    // asks for, so asking for the cap would take 64 MiB for every manifest); only a file that grew
    // meanwhile is read on, up to one byte past the cap.
    QByteArray bytes = file.read(qint64(size) + 1);
    // For a checked size of 1000 the first read asks for 1001. Getting 1000 means the end was
    // reached; getting 1001 means the file grew, and reading goes on.
    if (bytes.size() > qsizetype(size) && file.error() == QFileDevice::NoError)
        bytes += file.read(kMaxManifestBytes + 1 - bytes.size());
    // A file of exactly the cap is accepted. A longer one is refused rather than cut, since cut
    // JSON would not parse anyway.
    if (file.error() != QFileDevice::NoError || bytes.size() > kMaxManifestBytes)
        return std::nullopt;
    return readManifest(bytes, directory);
}

std::optional<DownloadJob> DownloadJob::readManifest(const QByteArray& bytes, const QString& directory)
{
    auto job = decode(bytes);
    if (!job)
        return std::nullopt;
    // The folder name stored in the manifest is replaced by the folder read, so a job folder that
    // was moved still finds its files.
    DownloadJob rebased = job->copyForDirectory(directory);
    // Checked after the rebase, because rebasing keeps whatever follows the subfolder, including
    // "..". One bad path refuses the whole job.
    for (const DownloadPart& p : rebased.parts) {
        if (!isPartPathInside(p.path, directory))
            return std::nullopt;
    }
    // An HLS job has no output file: a stored path could only point somewhere it should not.
    if (rebased.kind == DownloadJobKind::hls)
        rebased.outputPath.reset();
    return rebased;
}

QString DownloadJob::playbackPath() const
{
    if (kind == DownloadJobKind::hls)
        return playlistPath();
    // A single file without an output path falls back to its job folder.
    return outputPath.value_or(folderName);
}

std::optional<qint64> DownloadJob::bytesDownloaded() const
{
    if (parts.isEmpty())
        return std::nullopt;
    qint64 sum = 0;
    for (const DownloadPart& p : parts)
        sum += p.bytesDownloaded;
    return sum;
}

// One part of unknown or zero size makes the total unknown, because a partial sum would make
// progress() run ahead.
std::optional<qint64> DownloadJob::bytesTotal() const
{
    if (parts.isEmpty())
        return std::nullopt;
    qint64 sum = 0;
    for (const DownloadPart& p : parts) {
        if (!p.bytesTotal || *p.bytesTotal <= 0)
            return std::nullopt;
        sum += *p.bytesTotal;
    }
    return sum;
}

int DownloadJob::progress() const
{
    using namespace download_job_detail;
    if (parts.isEmpty())
        return 0;
    const auto total = bytesTotal();
    if (total && *total > 0) {
        double done = 0;
        // A completed part counts with its full size whatever its byte counter says. With two
        // parts of 1000 bytes, one completed and one at 500, that is 1500 of 2000, so 75.
        for (const DownloadPart& p : parts)
            done += p.status == DownloadStatus::completed ? double(p.bytesTotal.value_or(0)) : double(p.bytesDownloaded);
        return percentOf(done / double(*total) * 100.0);
    }
    // Without a total, progress counts finished parts alone: 2 of 3 gives 67, and a half-loaded
    // part adds nothing.
    int completed = 0;
    for (const DownloadPart& p : parts)
        completed += p.status == DownloadStatus::completed ? 1 : 0;
    return percentOf(double(completed) / double(parts.size()) * 100.0);
}

bool DownloadJob::isPlayableOnDisk() const
{
    using namespace download_job_detail;
    // A monotonic clock, so that setting the system time neither prolongs nor ends the cached
    // answer.
    const qint64 now = Clock::instance().monotonicMs();
    // A negative answer is cached as well, so a file that appears within the window is noticed
    // only after it. The members are written from a const method without a lock, so one job object
    // should not be queried from several threads at once.
    if (playableCache_ && now - playableCachedAtMs_ < DownloadSettings::instance().playableCacheMs)
        return *playableCache_;
    bool playable = false;
    if (kind == DownloadJobKind::hls) {
        // The cheap tests come first, and the loop stops at the first unavailable part. A job
        // without parts is not playable, even with a playlist on disk.
        playable = status == DownloadStatus::completed && download_job_detail::hasBytes(playlistPath()) && !parts.isEmpty();
        for (int i = 0; playable && i < parts.size(); ++i)
            playable = parts[i].isAvailableOnDisk();
    } else {
        // The parts are not consulted here, since the finished file lives at outputPath and no
        // longer in the job folder.
        playable = status == DownloadStatus::completed && outputPath.has_value() && download_job_detail::hasBytes(*outputPath);
    }
    playableCache_ = playable;
    playableCachedAtMs_ = now;
    return playable;
}

// Anime 12, studio 3, episode 45 and the label "Episode 7!" give
// "anime_12_studio_3_episode_45_<quality>_episode7" plus the suffix. The studio comes before the
// episode in the name though it is the last parameter.
QString DownloadJob::buildFolderName(qint64 animeId, qint64 episodeId, EpisodeQuality quality, const QString& label,
                                     qint64 studioId)
{
    static const QRegularExpression notAlnum(QStringLiteral("[^A-Za-z0-9]+"));
    QString cleanLabel = label;
    // Only ASCII letters and digits stay, which keeps separators out of the folder name. A label
    // without any leaves its place empty, and the ids and quality alone then tell folders apart.
    cleanLabel.remove(notAlnum);
    return QStringLiteral("anime_%1_studio_%2_episode_%3_%4_%5")
               .arg(animeId)
               .arg(studioId)
               .arg(episodeId)
               .arg(episodeQualityName(quality), cleanLabel.toLower()) +
           QLatin1String(kFolderSuffix);
}
