#pragma once
// The page's three player holders as the controls over the video receive them, and a watch over
// the engine of the page's video player state.
//
// Controls that follow fast engine values (position, buffered fraction, volume) connect to the
// engine's notifiers directly, so a tick repaints only them. The player state may replace its
// engine; the watch notices that on the state's next notification and binds again. Connections
// made in `bind` must use the given context as receiver: it is deleted when the engine changes.
#include <QObject>
#include <QPointer>
#include <functional>

class DubsProvider;
class PlayerEngine;
class PlayerInterfaceProvider;
class VideoPlayerProvider;

struct PlayerHolders {
    QPointer<VideoPlayerProvider> player;
    QPointer<PlayerInterfaceProvider> ui;
    QPointer<DubsProvider> dubs;
};

class PlayerEngineWatch : public QObject {
public:
    using Bind = std::function<void(PlayerEngine& engine, QObject* context)>;

    // Binds at once when the player has an engine. `owner` is the parent of the watch.
    PlayerEngineWatch(VideoPlayerProvider* player, QObject* owner, Bind bind);

    // The engine bound last (null when none).
    PlayerEngine* engine() const { return engine_; }

private:
    void rebindIfReplaced();

    QPointer<VideoPlayerProvider> player_;
    Bind bind_;
    PlayerEngine* engine_ = nullptr;
    QObject* context_ = nullptr;
};
