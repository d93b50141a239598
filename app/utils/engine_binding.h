#pragma once
// The application's link to the runner: the host's messenger (window channels) and the view that
// shows the root widget. Without a runner (tests, tools) the binding keeps a local messenger whose
// other end tests can answer through setMessengerForTests().
//
// Objects bound to the messenger (channels) learn of a change just before it happens, while the
// old messenger still exists, so they can let go of it (see addMessengerChangeListener).
#include <functional>

#include "embedder/binary_messenger.h"

class QWidget;
namespace embedder { class EngineHost; }

class EngineBinding {
public:
    // Binds the runner's host (may be nullptr for a host-less run). Idempotent for one host.
    static void ensureInitialized(embedder::EngineHost* host);
    static embedder::EngineHost* host();
    // The messenger towards the runner: the host's, the test override, or one that answers every
    // call with an empty reply (so channel calls come back "not implemented").
    static embedder::BinaryMessenger& messenger();
    static void setMessengerForTests(embedder::BinaryMessenger* messenger);
    // Runs `listener` just before messenger() starts giving another messenger (the old one still
    // exists then). Gives the id to remove it with.
    static int addMessengerChangeListener(std::function<void()> listener);
    static void removeMessengerChangeListener(int id);
    // Shows `root` in the runner's view; without a host the widget is shown as its own window.
    static void setRootWidget(QWidget* root);
};
