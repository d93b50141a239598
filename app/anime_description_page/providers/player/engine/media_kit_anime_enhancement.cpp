/*
 * Chooses the mpv shader chain and the scaling settings for a preset and a video height, and
 * copies shader resources to disk so that mpv can load them as files. The choice depends on its
 * two arguments alone and yields resource paths. The cache then turns one such path at a time into
 * a file path and remembers what it has extracted.
 */
#include "anime_description_page/providers/player/engine/media_kit_anime_enhancement.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <stdexcept>

#include "anime_description_page/providers/player/engine/anime_enhancement.h"
#include "utils/atomic_file.h"

const char* const AnimeEnhancementPipeline::kClampHighlights = ":/shaders/clamp_highlights.glsl";
const char* const AnimeEnhancementPipeline::kRestoreM = ":/shaders/restore_m.glsl";
const char* const AnimeEnhancementPipeline::kRestoreSoftS = ":/shaders/restore_soft_s.glsl";
const char* const AnimeEnhancementPipeline::kRestoreS = ":/shaders/restore_s.glsl";
const char* const AnimeEnhancementPipeline::kUpscaleX2M = ":/shaders/upscale_x2_m.glsl";
const char* const AnimeEnhancementPipeline::kUpscaleX2S = ":/shaders/upscale_x2_s.glsl";
const char* const AnimeEnhancementPipeline::kFinal = ":/shaders/anime_enhancement_mpv.glsl";

AnimeEnhancementPipeline AnimeEnhancementPipeline::resolve(const QString& presetId, std::optional<int> videoHeight)
{
    // With no height, 720 is used, which falls in the "720p" tier because that tier starts at 700.
    // A 704-line video is in it too, while 480 is "sd".
    const int h = videoHeight.value_or(kUnknownHeight);
    const bool maximum = AnimeEnhancementPreset::normalizeId(presetId) == QLatin1String(AnimeEnhancementPreset::kMaximumId);
    const QString tier = h >= k1080Height ? QStringLiteral("1080p") : h >= k720Height ? QStringLiteral("720p") : QStringLiteral("sd");
    AnimeEnhancementPipeline p;
    p.name = QStringLiteral("anime4k-%1-desktop-%2").arg(maximum ? "maximum" : "balanced", tier);
    // Only the balanced preset changes its restore shader with the height: soft from 700 up, the
    // plain one below.
    const QString restore = maximum ? kRestoreM : (h >= k720Height ? kRestoreSoftS : kRestoreS);
    p.shaderAssets << kClampHighlights << restore;
    // From 1080 up the chain has three shaders; below that an upscaler goes in between restore and
    // final.
    if (h < k1080Height)
        p.shaderAssets << QString::fromLatin1(maximum ? kUpscaleX2M : kUpscaleX2S);
    p.shaderAssets << kFinal;
    const bool big = h >= k1080Height;
    p.mpvProperties = {
        {QStringLiteral("scale"), QStringLiteral("ewa_lanczossharp")},
        {QStringLiteral("cscale"), QStringLiteral("ewa_lanczossoft")},
        {QStringLiteral("dscale"), QStringLiteral("mitchell")},
        {QStringLiteral("correct-downscaling"), QStringLiteral("yes")},
        {QStringLiteral("linear-downscaling"), QStringLiteral("no")},
        {QStringLiteral("sigmoid-upscaling"), QStringLiteral("yes")},
        {QStringLiteral("deband"), QStringLiteral("yes")},
        {QStringLiteral("deband-iterations"), QStringLiteral("1")},
        {QStringLiteral("deband-threshold"), big ? QStringLiteral("28") : QStringLiteral("35")},
        {QStringLiteral("deband-range"), big ? QStringLiteral("12") : QStringLiteral("16")},
    };
    return p;
}

QString MediaKitShaderCache::shaderFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/shaders");
}

QString MediaKitShaderCache::ensure(const QString& assetPath)
{
    // A hit checks only that the file exists, not what it contains.
    if (auto it = paths_.constFind(assetPath); it != paths_.constEnd() && QFileInfo::exists(*it))
        return *it;
    QFile asset(assetPath);
    if (!asset.open(QIODevice::ReadOnly))
        throw std::runtime_error("Shader asset not found: " + assetPath.toStdString());
    const QByteArray bytes = asset.readAll();
    const QString folder = shaderFolder();
    if (!QDir().mkpath(folder))
        throw std::runtime_error("Cannot create the shader folder: " + folder.toStdString());
    // ":/shaders/restore_m.glsl" becomes "restore_m.glsl" in the folder, so assets must differ in
    // their last path part.
    const QString path = folder + '/' + assetPath.section('/', -1);
    if (!AtomicFile::write(path, bytes))
        throw std::runtime_error("Cannot write the shader file: " + path.toStdString());
    // Recorded only after a successful write, so a failed extraction is tried again on the next
    // call.
    paths_.insert(assetPath, path);
    ++writes_;
    return path;
}
