/*
 * Builds engines through replaceable creator functions held in function-local statics: one slot
 * for mediaKit and one each for texture and iosNative. `create` maps the requested kind to a
 * buildable one, falling back to mediaKit when the kind's own slot is empty, then calls that
 * slot's creator. A creator therefore has to be installed before the first engine is requested.
 */
#include "anime_description_page/providers/player/engine/player_engine_factory.h"

#include <QDebug>
#include <stdexcept>

#include "anime_description_page/models/episode_quality.h"
#include "utils/async.h"
#include "utils/shared_prefs.h"

namespace player_engine_factory_detail {
PlayerEngineFactory::Creator& creator()
{
    // Constructed on first use, so a creator can be installed even from another file's static
    // initialiser.
    static PlayerEngineFactory::Creator c;
    return c;
}
// The phone engines' creators, by kind (texture, iosNative); registered only by a phone platform.
PlayerEngineFactory::Creator& platformCreator(PlayerEngineKind kind)
{
    static PlayerEngineFactory::Creator texture;
    static PlayerEngineFactory::Creator iosNative;
    static PlayerEngineFactory::Creator none;
    switch (kind) {
    case PlayerEngineKind::texture:
        return texture;
    case PlayerEngineKind::iosNative:
        return iosNative;
    case PlayerEngineKind::mediaKit:
        break;
    }
    // mediaKit has no slot here; emptying the shared fallback on each call keeps an assignment
    // made through an earlier reference from surviving.
    none = {};
    return none;
}
} // namespace player_engine_factory_detail

PlayerEngineKind PlayerEngineFactory::builtKind(PlayerEngineKind requested)
{
    // The texture and native AV engines exist only where a phone platform registered its side.
    if (requested != PlayerEngineKind::mediaKit && player_engine_factory_detail::platformCreator(requested))
        return requested;
    return PlayerEngineKind::mediaKit;
}

void PlayerEngineFactory::setPlatformCreator(PlayerEngineKind kind, Creator creator)
{
    // A mediaKit creator is ignored here, since that kind has its own slot behind `setCreator`.
    if (kind != PlayerEngineKind::mediaKit)
        player_engine_factory_detail::platformCreator(kind) = std::move(creator);
}

std::shared_ptr<PlayerEngine> PlayerEngineFactory::create(PlayerEngineKind kind)
{
    qDebug().noquote() << "PlayerEngineFactory create " + playerEngineKindName(kind);
    const PlayerEngineKind built = builtKind(kind);
    if (built != PlayerEngineKind::mediaKit) {
        // `builtKind` returns a phone kind only when its slot is filled, so this never calls an
        // empty function.
        auto engine = player_engine_factory_detail::platformCreator(built)(built);
        if (!engine)
            throw std::logic_error("PlayerEngineFactory: the platform creator gave no engine");
        return engine;
    }
    const auto& make = player_engine_factory_detail::creator();
    if (!make)
        throw std::logic_error("PlayerEngineFactory: no libmpv engine creator installed");
    auto engine = make(built);
    if (!engine)
        throw std::logic_error("PlayerEngineFactory: the engine creator gave no engine");
    return engine;
}

void PlayerEngineFactory::setCreator(Creator creator)
{
    player_engine_factory_detail::creator() = std::move(creator);
}

bool PlayerEngineFactory::hasCreator()
{
    return static_cast<bool>(player_engine_factory_detail::creator());
}

PlayerEngineKind PlayerEnginePolicy::resolve(PlayerType)
{
    return PlayerEngineKind::mediaKit;
}

void PlayerEnginePolicy::rememberMediaKitPreference()
{
    spawn(SharedPrefs::instance().setUseNewPlayer());
}
