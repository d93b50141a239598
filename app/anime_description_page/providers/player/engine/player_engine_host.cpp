#include "anime_description_page/providers/player/engine/player_engine_host.h"

#include "anime_description_page/providers/player/engine/player_engine_factory.h"

PlayerEngineHost::PlayerEngineHost(Listener bindListeners, Listener unbindListeners)
    : bind_(std::move(bindListeners)), unbind_(std::move(unbindListeners))
{
    // The first engine of every host is the libmpv engine, whatever the policy says.
    engine_ = PlayerEngineFactory::create(PlayerEngineKind::mediaKit);
    if (bind_)
        bind_(*engine_);
}

PlayerEngineHost::~PlayerEngineHost()
{
    state_->hostGone = true;
}

QCoro::Task<void> PlayerEngineHost::disposeQuietly(std::shared_ptr<PlayerEngine> engine)
{
    try {
        co_await engine->dispose();
    } catch (...) {
        // A failing disposal must never stop a replacement or the host's own disposal.
    }
}

QCoro::Task<bool> PlayerEngineHost::switchTo(Callback after, Callback before)
{
    if (state_->disposed || engine_->kind() == PlayerEngineKind::mediaKit)
        co_return false;
    co_await replaceWith(PlayerEngineKind::mediaKit, std::move(after), std::move(before));
    co_return true;
}

QCoro::Task<void> PlayerEngineHost::recreate(Callback after, Callback before)
{
    co_await replaceWith(engine_->kind(), std::move(after), std::move(before));
}

QCoro::Task<void> PlayerEngineHost::replaceWith(PlayerEngineKind kind, Callback after, Callback before)
{
    if (state_->disposed)
        co_return;
    auto state = state_;
    auto old = engine_;
    if (before)
        co_await before(*old);
    if (state->disposed || state->hostGone)
        co_return;
    if (unbind_)
        unbind_(*old);
    co_await disposeQuietly(old);
    // The old engine's disposal may take its time: the host (and its owner) may be gone or
    // disposed by then, and nothing may be made or bound for it.
    if (state->disposed || state->hostGone)
        co_return;
    engine_ = PlayerEngineFactory::create(kind);
    if (bind_)
        bind_(*engine_);
    if (after)
        co_await after(*engine_);
}

QCoro::Task<void> PlayerEngineHost::dispose()
{
    if (state_->disposed)
        co_return;
    state_->disposed = true;
    auto engine = engine_;
    try {
        if (unbind_)
            unbind_(*engine);
    } catch (...) {
    }
    co_await disposeQuietly(std::move(engine));
}
