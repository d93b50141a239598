#include "anime_description_page/providers/player/engine/player_engine_factory.h"

#include <QDebug>
#include <stdexcept>

#include "anime_description_page/models/episode_quality.h"
#include "utils/async.h"
#include "utils/shared_prefs.h"

namespace player_engine_factory_detail {
PlayerEngineFactory::Creator& creator()
{
    static PlayerEngineFactory::Creator c;
    return c;
}
} // namespace player_engine_factory_detail

PlayerEngineKind PlayerEngineFactory::builtKind(PlayerEngineKind)
{
    // The texture and native AV engines exist only on phones.
    return PlayerEngineKind::mediaKit;
}

std::shared_ptr<PlayerEngine> PlayerEngineFactory::create(PlayerEngineKind kind)
{
    qDebug().noquote() << "PlayerEngineFactory create " + playerEngineKindName(kind);
    const auto& make = player_engine_factory_detail::creator();
    if (!make)
        throw std::logic_error("PlayerEngineFactory: no libmpv engine creator installed");
    auto engine = make(builtKind(kind));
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
