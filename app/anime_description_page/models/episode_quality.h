#pragma once
// Quality tiers and the ways an episode is played; shared by the title page, playback and
// downloads.
#include <QString>
#include <optional>

enum class EpisodeQuality { unsupported, microSd, sd, hd, fhd };

// "EpisodeQuality." followed by the value's name.
QString episodeQualityToString(EpisodeQuality quality);
// The value's name alone ("sd").
QString episodeQualityName(EpisodeQuality quality);

enum class PlayerType {
    internal,        // the built-in player on the episode's own sd/hd/fhd link (AniLibria, AnimeVost)
    internalKodik,   // the built-in player on Kodik stream links
    externalKodik,   // the Kodik web player in an embedded web view
    internalYoutube, // a trailer in the built-in player
    localFile,       // a downloaded file
};

// The types the app plays itself (internal, internal Kodik, internal YouTube, local file); the
// web player and no type are not.
bool isInAppPlayerType(std::optional<PlayerType> type);

// "PlayerType." followed by the value's name.
QString playerTypeToString(PlayerType type);
// The value's name alone ("internalKodik").
QString playerTypeName(PlayerType type);
