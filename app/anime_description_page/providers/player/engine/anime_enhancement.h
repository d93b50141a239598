#pragma once
// Picture enhancement records every engine speaks: the presets an engine offers and the status
// record it publishes while applying them. The shader pipelines themselves belong to the libmpv
// engine.
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

struct AnimeEnhancementPreset {
    QString id;
    QString label;
    QString description;

    static constexpr const char* kBalancedId = "anime-balanced";
    static constexpr const char* kMaximumId = "anime-maximum";
    // "anime-maximum" stays; any other text (or none) becomes "anime-balanced".
    static QString normalizeId(const std::optional<QString>& id);
    // The two presets of an engine that enhances, balanced first.
    static QList<AnimeEnhancementPreset> builtIn();

    bool operator==(const AnimeEnhancementPreset&) const = default;
};

// The enhancement status shown in the enhancement panel. Immutable; engines replace it.
struct AnimeEnhancementDebugInfo {
    bool enabled = false;
    QString engine;
    QString presetId;
    QString presetLabel;
    QString status; // "not applied", "waiting for player", "disabled", "applied", "failed", "unsupported"
    std::optional<QString> lastError;
    std::optional<QString> pipelineName;
    QStringList shaderPaths;
    bool supported = false;
    bool mayNeedRestart = false;
    std::optional<QDateTime> lastAppliedAt;
    std::optional<int> sourceWidth;
    std::optional<int> sourceHeight;

    // The record of an engine without enhancement.
    static AnimeEnhancementDebugInfo unsupported(const QString& engineLabel);

    bool operator==(const AnimeEnhancementDebugInfo&) const = default;
};
