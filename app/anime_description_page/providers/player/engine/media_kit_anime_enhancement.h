#pragma once
// Picture enhancement pipelines of the libmpv engine: which of the application's own mpv user
// shaders (GLSL hooks in app/resources/shaders/) and which mpv scaling and debanding settings a
// preset uses for a video height, and the extraction of those shaders to disk for mpv.
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <optional>

struct AnimeEnhancementPipeline {
    QString name;
    QStringList shaderAssets;                         // resource paths, applied in this order
    QList<QPair<QString, QString>> mpvProperties;     // in the order they are set

    static constexpr int k1080Height = 1080;
    static constexpr int k720Height = 700;
    static constexpr int kUnknownHeight = 720;

    // The pipeline of a (normalised) preset id for a video height; none counts as 720.
    static AnimeEnhancementPipeline resolve(const QString& presetId, std::optional<int> videoHeight);

    // Resource paths of the shaders, by role.
    static const char* const kClampHighlights;
    static const char* const kRestoreM;
    static const char* const kRestoreSoftS;
    static const char* const kRestoreS;
    static const char* const kUpscaleX2M;
    static const char* const kUpscaleX2S;
    static const char* const kFinal;
};

// Extracted shader files of one engine: asset path to file path. A file is (re)written, atomically,
// when the cache has no entry for it or the file has gone. Throws std::runtime_error when the
// asset is missing or the folder or file cannot be written.
class MediaKitShaderCache {
public:
    // The folder: the application's data location + "/shaders".
    static QString shaderFolder();
    QString ensure(const QString& assetPath);
    int writes() const { return writes_; }

private:
    QHash<QString, QString> paths_;
    int writes_ = 0;
};
