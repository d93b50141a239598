/*
 * Names the engine kinds for diagnostics and gives engines one shared way to return their media
 * notifiers to the empty state.
 */
#include "anime_description_page/providers/player/engine/player_engine.h"

QString playerEngineKindName(PlayerEngineKind kind)
{
    switch (kind) {
    case PlayerEngineKind::mediaKit:
        return QStringLiteral("mediaKit");
    case PlayerEngineKind::iosNative:
        return QStringLiteral("iosNative");
    case PlayerEngineKind::texture:
        return QStringLiteral("texture");
    }
    return QStringLiteral("mediaKit");
}

PlayerEngine::PlayerEngine() = default;
PlayerEngine::~PlayerEngine() = default;

// Leaves the aspect ratio, the native picture-in-picture notifiers and the enhancement info as
// they were.
void PlayerEngine::resetNotifiers()
{
    initialized.setValue(false);
    playing.setValue(false);
    position.setValue(Duration{0});
    duration.setValue(std::nullopt);
    bufferedFraction.setValue(0.0);
    volume.setValue(1.0);
}
