#pragma once
// Owns the engine of one video player state and swaps it. The engine is held by shared_ptr so a
// disposal spawned by a state that is going away keeps the engine alive until it has ended.
//
// While the host is active its engine is always present and bound to the owner's tick listener.
// Failures of an old engine's disposal are swallowed; errors of the factory and of the before/after
// callbacks propagate to the caller of switchTo/recreate. After dispose(), switchTo answers false
// and recreate and a second dispose do nothing; a replacement whose old engine's disposal ends after
// the host was disposed or destroyed makes no new engine. The engine reference stays in place after disposal.
#include <QCoroTask>
#include <functional>
#include <memory>

#include "anime_description_page/providers/player/engine/player_engine.h"

class PlayerEngineHost {
public:
    using Listener = std::function<void(PlayerEngine&)>;
    using Callback = std::function<QCoro::Task<void>(PlayerEngine&)>;

    // Creates a libmpv engine through the factory and binds it.
    PlayerEngineHost(Listener bindListeners, Listener unbindListeners);
    // A replacement still waiting on an old engine's disposal ends without touching the host.
    ~PlayerEngineHost();
    PlayerEngineHost(const PlayerEngineHost&) = delete;
    PlayerEngineHost& operator=(const PlayerEngineHost&) = delete;

    const std::shared_ptr<PlayerEngine>& engine() const { return engine_; }
    bool isDisposed() const { return state_->disposed; }

    // Replaces the engine by a libmpv engine. False, doing nothing, when disposed or the current
    // engine already is one; true after a replacement.
    QCoro::Task<bool> switchTo(Callback after = {}, Callback before = {});
    // Replaces the engine by a fresh one of the current kind; nothing when disposed.
    QCoro::Task<void> recreate(Callback after = {}, Callback before = {});
    // Unbinds and disposes the engine (errors swallowed). May outlive the host: it holds the engine
    // and the host's state itself.
    QCoro::Task<void> dispose();

private:
    struct State {
        bool disposed = false;
        bool hostGone = false;
    };
    QCoro::Task<void> replaceWith(PlayerEngineKind kind, Callback after, Callback before);
    static QCoro::Task<void> disposeQuietly(std::shared_ptr<PlayerEngine> engine);

    Listener bind_;
    Listener unbind_;
    std::shared_ptr<PlayerEngine> engine_;
    std::shared_ptr<State> state_ = std::make_shared<State>();
};
