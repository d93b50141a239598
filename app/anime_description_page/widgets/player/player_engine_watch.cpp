/*
 * Compares the player state's current engine with the bound one on each notification and calls
 * `bind_` again when it differs.
 */
#include "anime_description_page/widgets/player/player_engine_watch.h"

#include "anime_description_page/providers/player/video_player_provider.h"

PlayerEngineWatch::PlayerEngineWatch(VideoPlayerProvider* player, QObject* owner, Bind bind)
    : QObject(owner), player_(player), bind_(std::move(bind))
{
    if (player_)
        connect(player_, &ChangeNotifier::changed, this, [this] { rebindIfReplaced(); });
    rebindIfReplaced();
}

void PlayerEngineWatch::rebindIfReplaced()
{
    PlayerEngine* current = player_ ? player_->engineHost().engine().get() : nullptr;
    if (current == engine_)
        return;
    // Deleting the context drops the connections made with it, before the new engine is bound.
    delete context_;
    context_ = nullptr;
    engine_ = current;
    if (!engine_)
        return;
    context_ = new QObject(this);
    if (bind_)
        bind_(*engine_, context_);
}
