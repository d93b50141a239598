/*
 * Gives the quality and player enums their texts and sorts player types into those the app plays
 * itself and the rest. The two ToString functions build on the Name functions, so a renamed value
 * changes both forms.
 */
#include "anime_description_page/models/episode_quality.h"

QString episodeQualityName(EpisodeQuality quality)
{
    // There is no default branch, so a compiler can warn when a new enumerator is left out. A
    // value outside the enum falls through to an empty name, and episodeQualityToString then gives
    // just its prefix.
    switch (quality) {
    case EpisodeQuality::unsupported: return QStringLiteral("unsupported");
    case EpisodeQuality::microSd: return QStringLiteral("microSd");
    case EpisodeQuality::sd: return QStringLiteral("sd");
    case EpisodeQuality::hd: return QStringLiteral("hd");
    case EpisodeQuality::fhd: return QStringLiteral("fhd");
    }
    return QString();
}

QString episodeQualityToString(EpisodeQuality quality)
{
    return QStringLiteral("EpisodeQuality.") + episodeQualityName(quality);
}

QString playerTypeName(PlayerType type)
{
    switch (type) {
    case PlayerType::internal: return QStringLiteral("internal");
    case PlayerType::internalKodik: return QStringLiteral("internalKodik");
    case PlayerType::externalKodik: return QStringLiteral("externalKodik");
    case PlayerType::internalYoutube: return QStringLiteral("internalYoutube");
    case PlayerType::localFile: return QStringLiteral("localFile");
    }
    return QString();
}

QString playerTypeToString(PlayerType type)
{
    return QStringLiteral("PlayerType.") + playerTypeName(type);
}

bool isInAppPlayerType(std::optional<PlayerType> type)
{
    // An empty optional must be turned away before it is dereferenced below.
    if (!type)
        return false;
    switch (*type) {
    case PlayerType::internal:
    case PlayerType::internalKodik:
    case PlayerType::internalYoutube:
    case PlayerType::localFile:
        return true;
    case PlayerType::externalKodik:
        return false;
    }
    return false;
}
