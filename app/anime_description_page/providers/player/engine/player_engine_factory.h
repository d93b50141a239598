#pragma once
// Creates player engines. On this desktop build every kind gives the libmpv engine; the phone
// engines are never created. The engine itself is supplied through a creator hook: the libmpv
// engine installs its creator at start-up, tests install a scripted engine. Creating an engine
// while no creator is installed throws std::logic_error.
#include <functional>
#include <memory>

#include "anime_description_page/providers/player/engine/player_engine.h"

class PlayerEngineFactory {
public:
    using Creator = std::function<std::shared_ptr<PlayerEngine>(PlayerEngineKind)>;

    // Prints "PlayerEngineFactory create <kind>" and returns a new engine for `kind`.
    static std::shared_ptr<PlayerEngine> create(PlayerEngineKind kind);
    // The kind actually built for a requested kind (mediaKit unless a platform registered it).
    static PlayerEngineKind builtKind(PlayerEngineKind requested);

    // Installs the creator of libmpv engines (an empty function removes it).
    static void setCreator(Creator creator);
    // A phone platform registers the creator of its own engine kind (texture, iosNative); until
    // then (always on this build) that kind is built as the libmpv engine.
    static void setPlatformCreator(PlayerEngineKind kind, Creator creator);
    static bool hasCreator();
};

// Which engine kind a player type wants. On this desktop build: mediaKit for every type.
enum class PlayerType;
class PlayerEnginePolicy {
public:
    static PlayerEngineKind resolve(PlayerType type);
    // Writes true under "use_new_player_key" (not awaited); called after a codec failure forced
    // the switch to the libmpv engine.
    static void rememberMediaKitPreference();
};
