/*
 * Supplies the preset choices and the fallback status record for picture enhancement, as plain
 * values with no shared state. An id from outside goes through normalizeId first, so what comes
 * back is one of the two ids that builtIn lists.
 */
#include "anime_description_page/providers/player/engine/anime_enhancement.h"

QString AnimeEnhancementPreset::normalizeId(const std::optional<QString>& id)
{
    // The match is exact and case-sensitive: "Anime-Maximum" falls through to the balanced id, as
    // does a missing one.
    if (id && *id == QLatin1String(kMaximumId))
        return QString::fromLatin1(kMaximumId);
    return QString::fromLatin1(kBalancedId);
}

QList<AnimeEnhancementPreset> AnimeEnhancementPreset::builtIn()
{
    return {
        {QString::fromLatin1(kBalancedId), QStringLiteral("Сбалансированное"),
         QStringLiteral("Оптимальное улучшение под текущее устройство и качество видео.")},
        {QString::fromLatin1(kMaximumId), QStringLiteral("Максимальное"),
         QStringLiteral("Более сильное улучшение, если устройство справляется с нагрузкой.")},
    };
}

AnimeEnhancementDebugInfo AnimeEnhancementDebugInfo::unsupported(const QString& engineLabel)
{
    // Fields not set here keep their defaults, so lastError, pipelineName and the source size stay
    // empty.
    AnimeEnhancementDebugInfo info;
    info.enabled = false;
    info.engine = engineLabel;
    info.presetId = QStringLiteral("none");
    info.presetLabel = QStringLiteral("None");
    info.status = QStringLiteral("unsupported");
    info.supported = false;
    info.mayNeedRestart = true;
    return info;
}
